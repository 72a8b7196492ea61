#pragma once
// Service notifications told by the test: Tell() calls the callback as the watcher's thread
// would, but only for a name that is subscribed now, so a caller that forgets to drop or renew
// its subscription shows. Tell() may run on any thread, as the real callback does.
#include <mutex>
#include <string>
#include <vector>

#include "platform/ServiceNotifications.h"

namespace corvane::testing {

class FakeServiceNotifications : public platform::ServiceNotifications {
 public:
  void Subscribe(const std::vector<std::string>& names,
                 platform::ServiceChangeCallback onChange) override;
  void UnsubscribeAll() override;

  // False (and nothing called) when `name` is not watched now.
  bool Tell(const std::string& name, const platform::ServiceStatus& status);

  std::vector<std::string> Watched() const;
  int Subscriptions() const;  // calls of Subscribe so far
  int Unsubscriptions() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  platform::ServiceChangeCallback onChange_;
  int subscriptions_ = 0;
  int unsubscriptions_ = 0;
};

}  // namespace corvane::testing
