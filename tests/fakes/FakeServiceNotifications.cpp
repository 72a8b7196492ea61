/*
 * Holds a single subscription, names and callback together, under one mutex; Tell fires it on the
 * calling thread, and two counters record the calls that set and clear it.
 */
#include "fakes/FakeServiceNotifications.h"

#include <algorithm>

namespace corvane::testing {

void FakeServiceNotifications::Subscribe(const std::vector<std::string>& names,
                                         platform::ServiceChangeCallback onChange) {
  std::lock_guard lock(mutex_);
  // Replaces the earlier list, never adds: after subscribing to A, then B, Tell for A returns
  // false.
  names_ = names;
  onChange_ = std::move(onChange);
  ++subscriptions_;
}

void FakeServiceNotifications::UnsubscribeAll() {
  std::lock_guard lock(mutex_);
  names_.clear();
  onChange_ = nullptr;
  // Counts even when nothing was subscribed.
  ++unsubscriptions_;
}

bool FakeServiceNotifications::Tell(const std::string& name, const platform::ServiceStatus& status) {
  platform::ServiceChangeCallback callback;
  {
    std::lock_guard lock(mutex_);
    if (std::find(names_.begin(), names_.end(), name) == names_.end() || !onChange_) return false;
    // Copied so the call runs unlocked: a callback that subscribes again would otherwise lock the
    // mutex twice on one thread.
    callback = onChange_;
  }
  callback(name, status);
  return true;
}

std::vector<std::string> FakeServiceNotifications::Watched() const {
  std::lock_guard lock(mutex_);
  return names_;
}

int FakeServiceNotifications::Subscriptions() const {
  std::lock_guard lock(mutex_);
  return subscriptions_;
}

int FakeServiceNotifications::Unsubscriptions() const {
  std::lock_guard lock(mutex_);
  return unsubscriptions_;
}

}  // namespace corvane::testing
