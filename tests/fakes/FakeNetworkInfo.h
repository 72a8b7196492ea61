#pragma once
// Adapters set up by the test; a change notice is sent by the test through NotifyChange().
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/NetworkInfo.h"

namespace corvane::testing {

class FakeNetworkInfo : public platform::NetworkInfo {
 public:
  platform::NetworkSnapshot snapshot;
  std::map<std::uint64_t, platform::TrafficCounters> traffic;  // by luid

  platform::NetworkSnapshot Adapters() const override { return snapshot; }
  std::optional<platform::TrafficCounters> Traffic(std::uint64_t luid) const override;
  std::unique_ptr<platform::NetworkChangeSubscription> WatchChanges(
      std::function<void()> onChange) override;

  // Calls every live subscription's callback, as the system would after a change.
  void NotifyChange() const;
  std::size_t Subscribers() const;

 private:
  class Subscription;
  std::shared_ptr<std::vector<std::function<void()>*>> subscribers_ =
      std::make_shared<std::vector<std::function<void()>*>>();
};

// A plausible wired adapter with IPv4 and IPv6, for tests to change field by field.
platform::NetworkAdapter EthernetAdapter();

}  // namespace corvane::testing
