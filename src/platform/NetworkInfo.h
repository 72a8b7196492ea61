#pragma once
// The machine's network adapters as the about page and the interface dialog show them: their
// names, addresses, servers, link and traffic, and a notice when any of it changes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// Address texts in the system's own notation ("192.168.1.20", "fe80::1"); IPv6 texts carry no
// zone ("%12"), which the list and the dialog have no use for.
struct UnicastAddress {
  std::string address;
  std::uint8_t prefixLength = 0;  // the on-link prefix; for IPv4 it gives the mask
};

// The servers an adapter knows for one protocol.
struct ServerAddresses {
  std::vector<std::string> gateways, dnsServers, winsServers, dhcpServers;
};

enum class AdminStatus { Up, Down, Testing };
// The interface's operational state (RFC 2863 ifOperStatus); traffic is counted while it is Up.
enum class OperStatus { Up, Down, Testing, Unknown, Dormant, NotPresent, LowerLayerDown };

struct TrafficCounters {
  std::uint64_t bytesReceived = 0, bytesSent = 0;
};

struct NetworkAdapter {
  std::uint64_t luid = 0;     // identifies the interface for Traffic(), across refreshes
  std::uint32_t ifIndex = 0;  // the interface index routes name
  std::string id;             // the adapter's own name, "{GUID}" on Windows
  std::string description;    // the device, "Intel(R) Ethernet Connection I219-V"
  std::string alias;          // what the user calls it, "Ethernet"
  std::uint32_t type = 0;     // IANA ifType: 6 Ethernet, 24 loopback, 71 IEEE 802.11 …
  std::vector<std::uint8_t> physicalAddress;  // empty when the adapter has none
  std::vector<UnicastAddress> ipv4, ipv6;
  ServerAddresses ipv4Servers, ipv6Servers;
  std::string dnsSuffix;
  bool dhcpEnabled = false;  // DHCP for IPv4
  // The IPv4 lease, when DHCP gave one and the system keeps its times.
  std::optional<std::chrono::system_clock::time_point> leaseObtained, leaseExpires;
  std::uint32_t mtu = 0;
  std::uint64_t transmitBitsPerSecond = 0, receiveBitsPerSecond = 0;  // 0: not known
  AdminStatus adminStatus = AdminStatus::Down;
  OperStatus operStatus = OperStatus::Unknown;
  TrafficCounters traffic;  // as of the snapshot
};

struct NetworkSnapshot {
  std::vector<NetworkAdapter> adapters;  // in the system's order
  // The interface index of the IPv4 default route, when there is one.
  std::optional<std::uint32_t> defaultRouteIfIndex;
};

// Ends a change subscription when destroyed; after its destructor returns the callback is not
// running and will not be called again.
class NetworkChangeSubscription {
 public:
  virtual ~NetworkChangeSubscription() = default;
};

class NetworkInfo {
 public:
  virtual ~NetworkInfo() = default;
  // Every adapter the system lists, loopback included. Throws EOSError when it cannot list them.
  virtual NetworkSnapshot Adapters() const = 0;
  // The byte counters of one interface now; none when it has gone. Cheap enough for a timer.
  virtual std::optional<TrafficCounters> Traffic(std::uint64_t luid) const = 0;

  // Calls `onChange` whenever an interface or an address comes, goes or changes, often several
  // times for one change a user would notice. The call comes on a thread of the system, not the
  // caller's, so the seam needs no window: a dialog's callback posts its window a message
  // (PostMessage; SendMessage could deadlock with the subscription's destructor, which waits for a
  // running callback) and re-reads Adapters() when the message arrives. Throws EOSError when the
  // system refuses the subscription.
  virtual std::unique_ptr<NetworkChangeSubscription> WatchChanges(
      std::function<void()> onChange) = 0;
};

// Win32: the IP Helper API. There is no host implementation; host code uses a fake.
std::unique_ptr<NetworkInfo> CreateSystemNetworkInfo();

}  // namespace corvane::platform
