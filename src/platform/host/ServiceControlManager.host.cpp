// The host has no Service Control Manager: no service is installed.
#include "platform/ServiceControlManager.h"

#include "core/Exceptions.h"

namespace corvane::platform {

namespace {

class HostServiceControlManager : public ServiceControlManager {
 public:
  std::unique_ptr<ServiceHandle> OpenService(const std::string&, std::uint32_t) override {
    throw EOSError(1060, "The specified service does not exist as an installed service.");
  }
};

}  // namespace

std::unique_ptr<ServiceControlManager> CreateSystemServiceControlManager() {
  return std::make_unique<HostServiceControlManager>();
}

}  // namespace corvane::platform
