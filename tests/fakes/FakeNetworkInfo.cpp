/*
 * Answers traffic queries from a map and sends change notices when the test asks. A subscription
 * puts a pointer to its own callback into a list shared with the fake and takes it out when
 * destroyed. Nothing locks that list, so subscribing, notifying and destroying must not overlap
 * between threads.
 */
#include "fakes/FakeNetworkInfo.h"

#include <algorithm>

namespace corvane::testing {

class FakeNetworkInfo::Subscription : public platform::NetworkChangeSubscription {
 public:
  Subscription(std::shared_ptr<std::vector<std::function<void()>*>> list,
               std::function<void()> onChange)
      : list_(std::move(list)), onChange_(std::move(onChange)) {
    // The member's address is stored, not the parameter's: it stays fixed for the object's life,
    // and the destructor erases by it.
    list_->push_back(&onChange_);
  }
  ~Subscription() override { std::erase(*list_, &onChange_); }

 private:
  // Shared ownership keeps the list alive when a subscription outlives the fake, so the destructor
  // still has a list to erase from.
  std::shared_ptr<std::vector<std::function<void()>*>> list_;
  std::function<void()> onChange_;
};

std::optional<platform::TrafficCounters> FakeNetworkInfo::Traffic(std::uint64_t luid) const {
  const auto found = traffic.find(luid);
  if (found == traffic.end()) return std::nullopt;
  return found->second;
}

std::unique_ptr<platform::NetworkChangeSubscription> FakeNetworkInfo::WatchChanges(
    std::function<void()> onChange) {
  return std::make_unique<Subscription>(subscribers_, std::move(onChange));
}

void FakeNetworkInfo::NotifyChange() const {
  // Loops over a copy, so a callback may add a subscription without invalidating the iteration.
  // The new one is first called at the next notice.
  for (auto* callback : std::vector(*subscribers_)) (*callback)();
}

std::size_t FakeNetworkInfo::Subscribers() const { return subscribers_->size(); }

platform::NetworkAdapter EthernetAdapter() {
  platform::NetworkAdapter a;
  a.luid = 0x0006000001000000;
  a.ifIndex = 7;
  a.id = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
  a.description = "Intel(R) Ethernet Connection I219-V";
  a.alias = "Ethernet";
  a.type = 6;
  a.physicalAddress = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xe5};
  a.ipv4 = {{"192.168.1.20", 24}};
  a.ipv6 = {{"fe80::1c2d:3e4f:5a6b:7c8d", 64}};
  a.ipv4Servers = {{"192.168.1.1"}, {"192.168.1.1", "9.9.9.9"}, {}, {"192.168.1.1"}};
  a.ipv6Servers = {{"fe80::1"}, {"2620:fe::fe"}, {}, {}};
  a.dnsSuffix = "home.arpa";
  a.dhcpEnabled = true;
  a.mtu = 1500;
  a.transmitBitsPerSecond = a.receiveBitsPerSecond = 1'000'000'000;
  a.adminStatus = platform::AdminStatus::Up;
  a.operStatus = platform::OperStatus::Up;
  return a;
}

}  // namespace corvane::testing
