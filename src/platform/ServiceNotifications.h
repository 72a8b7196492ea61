#pragma once
// Word from the Service Control Manager when a watched service changes state, so that a status
// pass can run at once instead of at the next tick of a timer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ServiceControlManager.h"

namespace corvane::platform {

// `name` is the name as it was subscribed; `status` the state the service entered, with the exit
// codes it set when it stopped.
using ServiceChangeCallback =
    std::function<void(const std::string& name, const ServiceStatus& status)>;

class ServiceNotifications {
 public:
  // Drops every subscription as UnsubscribeAll does.
  virtual ~ServiceNotifications() = default;

  // Watches `names` in place of any set watched before. `onChange` runs on a thread of the
  // watcher's own, one call at a time, never on the caller's thread: hand the news on (post a
  // message), do not do the work there, and do not call back into this object from it. A
  // service that cannot be opened now (not installed, being deleted) is tried again now and
  // then and reported once it can be; the first call for a service may just tell its current
  // state. Failures to set the watch up are not thrown: the caller's timer still runs.
  virtual void Subscribe(const std::vector<std::string>& names, ServiceChangeCallback onChange) = 0;

  // Ends every subscription. On return no callback runs or will run any more.
  virtual void UnsubscribeAll() = 0;
};

// Win32: NotifyServiceStatusChangeW on an owned thread that waits alertably; `retryInterval`
// spaces the attempts to open a service that is missing or marked for deletion. Host: a watcher
// that never calls, as no service exists there.
std::unique_ptr<ServiceNotifications> CreateSystemServiceNotifications(
    std::chrono::milliseconds retryInterval = std::chrono::seconds(2));

}  // namespace corvane::platform
