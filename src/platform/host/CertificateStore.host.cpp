// The host has no certificate store.
#include "platform/CertificateStore.h"

namespace corvane::platform {

namespace {

// Answers each certificate operation with a failed result and the same reason, so callers meet
// neither an exception nor a seemingly empty store.
class HostCertificateStore : public CertificateStore {
 public:
  std::unique_ptr<OpenedPfx> OpenPfx(std::string_view, const std::string&,
                                     PfxImportResult& failure) override {
    // Filled in because the null returned next carries no reason; the braces assign by position
    // and depend on the member order of PfxImportResult.
    failure = {PfxImportStatus::Failed, {}, {}, "There is no certificate store on this system."};
    return nullptr;
  }
  RootStoreResult AddRoot(std::string_view, const std::string&,
                          const std::vector<std::string>&) override {
    return NoStore();
  }
  RootStoreResult RemoveRoot(const std::string&) override { return NoStore(); }
  // The list stays untouched; Failed tells this from a store without roots.
  RootStoreResult ListRoots(std::vector<RootCertificate>&) override { return NoStore(); }

 private:
  static RootStoreResult NoStore() {
    return {RootStoreStatus::Failed, "There is no certificate store on this system."};
  }
};

}  // namespace

std::unique_ptr<CertificateStore> CreateSystemCertificateStore() {
  return std::make_unique<HostCertificateStore>();
}

}  // namespace corvane::platform
