#include "platform/ServiceNotifications.h"

namespace corvane::platform {

namespace {

// No service exists on the host, so none ever changes.
class HostServiceNotifications : public ServiceNotifications {
 public:
  void Subscribe(const std::vector<std::string>&, ServiceChangeCallback) override {}
  void UnsubscribeAll() override {}
};

}  // namespace

std::unique_ptr<ServiceNotifications> CreateSystemServiceNotifications(std::chrono::milliseconds) {
  return std::make_unique<HostServiceNotifications>();
}

}  // namespace corvane::platform
