// The host has no certificate store.
#include "platform/CertificateStore.h"

namespace corvane::platform {

namespace {

class HostCertificateStore : public CertificateStore {
 public:
  PfxImportResult ImportPfx(std::string_view, const std::string&) override {
    return {PfxImportStatus::Failed, {}, {}, "There is no certificate store on this system."};
  }
};

}  // namespace

std::unique_ptr<CertificateStore> CreateSystemCertificateStore() {
  return std::make_unique<HostCertificateStore>();
}

}  // namespace corvane::platform
