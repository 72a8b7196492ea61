// The host has no certificate store.
#include "platform/CertificateStore.h"

namespace corvane::platform {

namespace {

class HostCertificateStore : public CertificateStore {
 public:
  std::unique_ptr<OpenedPfx> OpenPfx(std::string_view, const std::string&,
                                     PfxImportResult& failure) override {
    failure = {PfxImportStatus::Failed, {}, {}, "There is no certificate store on this system."};
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<CertificateStore> CreateSystemCertificateStore() {
  return std::make_unique<HostCertificateStore>();
}

}  // namespace corvane::platform
