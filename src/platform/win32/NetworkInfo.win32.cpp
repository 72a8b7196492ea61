/*
 * Builds a snapshot of the machine's network adapters by joining several IP Helper lists, and
 * reports changes to them through a callback. The adapter address list is the backbone: a failure
 * there throws, while a failure in the interface table, the DHCP leases or the route table just
 * leaves the matching fields at their fallbacks. Leases are joined by adapter name, and the
 * administrative state and traffic by LUID. Change subscriptions are independent of the snapshots
 * and carry no details, so a listener has to ask for the adapters again.
 */
#include "platform/NetworkInfo.h"

#include <cstddef>
#include <limits>
#include <map>

#include "platform/win32/NetHandles.win32.h"

namespace corvane::platform {
namespace {

using namespace win32;

// Gives the numeric text of an IPv4 or IPv6 address, without port. A null pointer, another address
// family or a failed conversion gives empty text.
std::string AddressText(const SOCKADDR* address) {
  if (address == nullptr) return {};
  // Sized for the longer IPv6 form, so the same buffer also fits an IPv4 address.
  wchar_t text[INET6_ADDRSTRLEN] = {};
  const void* bytes = nullptr;
  if (address->sa_family == AF_INET)
    bytes = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
  else if (address->sa_family == AF_INET6)
    bytes = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (bytes == nullptr || InetNtopW(address->sa_family, bytes, text, INET6_ADDRSTRLEN) == nullptr)
    return {};
  return WideToUtf8(text);
}

// Gateways, DNS and WINS servers come in one list per adapter, both protocols mixed.
template <typename Entry>
void SplitByFamily(const Entry* first, std::vector<std::string> ServerAddresses::*list,
                   NetworkAdapter& adapter) {
  // The member pointer picks which list to fill, gateways for instance, and the address family
  // picks the IPv4 or IPv6 set it belongs to. System order is kept within each family, and entries
  // of other families are dropped.
  for (const Entry* e = first; e != nullptr; e = e->Next) {
    const SOCKADDR* address = e->Address.lpSockaddr;
    if (address == nullptr) continue;
    if (address->sa_family == AF_INET) (adapter.ipv4Servers.*list).push_back(AddressText(address));
    if (address->sa_family == AF_INET6) (adapter.ipv6Servers.*list).push_back(AddressText(address));
  }
}

// The system's "unknown" link speed is all ones.
std::uint64_t KnownSpeed(ULONG64 bitsPerSecond) {
  // Unknown becomes 0, so callers cannot tell it from a reported speed of zero.
  return bitsPerSecond == std::numeric_limits<ULONG64>::max() ? 0 : bitsPerSecond;
}

OperStatus ToOperStatus(IF_OPER_STATUS status) {
  switch (status) {
    case IfOperStatusUp:
      return OperStatus::Up;
    case IfOperStatusDown:
      return OperStatus::Down;
    case IfOperStatusTesting:
      return OperStatus::Testing;
    case IfOperStatusDormant:
      return OperStatus::Dormant;
    case IfOperStatusNotPresent:
      return OperStatus::NotPresent;
    case IfOperStatusLowerLayerDown:
      return OperStatus::LowerLayerDown;
    // Takes in the system's own unknown state as well as values not listed above.
    default:
      return OperStatus::Unknown;
  }
}

AdminStatus ToAdminStatus(NET_IF_ADMIN_STATUS status) {
  switch (status) {
    case NET_IF_ADMIN_STATUS_UP:
      return AdminStatus::Up;
    case NET_IF_ADMIN_STATUS_TESTING:
      return AdminStatus::Testing;
    // A state that is neither up nor testing counts as down.
    default:
      return AdminStatus::Down;
  }
}

// Returns the raw buffer holding the linked adapter list. Its entries point into the same memory,
// so the buffer must outlive each pointer taken from it; returning the vector hands over that
// memory without relocating it. Empty means the system has no adapters to report.
std::vector<ULONGLONG> AdapterAddresses() {
  constexpr ULONG kFlags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_INCLUDE_WINS_INFO |
                           GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST;
  ULONG size = 16 * 1024;
  // The list can grow between the call that sizes it and the one that fills it.
  for (int attempt = 0;; ++attempt) {
    // ULONGLONG elements give the structures their 8-byte alignment. The extra element covers the
    // remainder of the division: 16384 bytes become 2049 elements, and a size of 20001 becomes
    // 2501, which is 20008 bytes.
    std::vector<ULONGLONG> buffer(size / sizeof(ULONGLONG) + 1);
    const ULONG result = GetAdaptersAddresses(
        AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (result == NO_ERROR) return buffer;
    if (result == ERROR_NO_DATA) return {};
    // On overflow the call has stored the size it needs in size, and the next round allocates that
    // much. After the fourth try, attempt 3, the overflow is thrown like any other error.
    if (result != ERROR_BUFFER_OVERFLOW || attempt == 3) ThrowWin32Error(result);
  }
}

// The DHCP lease times live only in the older adapter list, keyed by the adapter's name.
struct Lease {
  std::chrono::system_clock::time_point obtained, expires;
};
// Maps adapter names to their lease times. A failure gives an empty map, so the snapshot is still
// built, only without lease times.
std::map<std::string, Lease> DhcpLeases() {
  std::map<std::string, Lease> leases;
  ULONG size = 0;
  // With no buffer the call can only report the size it needs, so overflow is the expected answer
  // here; anything else, such as no adapters, means there is nothing to read.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return leases;
  std::vector<ULONGLONG> buffer(size / sizeof(ULONGLONG) + 1);
  auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (GetAdaptersInfo(first, &size) != NO_ERROR) return leases;
  for (const IP_ADAPTER_INFO* info = first; info != nullptr; info = info->Next) {
    // A time of 0 means there is no lease; storing it would show up as a lease from 1970.
    if (info->DhcpEnabled && info->LeaseObtained != 0 && info->LeaseExpires != 0)
      leases[info->AdapterName] = {std::chrono::system_clock::from_time_t(info->LeaseObtained),
                                   std::chrono::system_clock::from_time_t(info->LeaseExpires)};
  }
  return leases;
}

// Finds the interface of the IPv4 default route with the lowest metric. No such route and an
// unreadable table both give nullopt.
std::optional<std::uint32_t> DefaultRouteInterface() {
  unique_mib_table<MIB_IPFORWARD_TABLE2> routes;
  if (GetIpForwardTable2(AF_INET, routes.put()) != NO_ERROR) return std::nullopt;
  std::optional<std::uint32_t> best;
  ULONG bestMetric = std::numeric_limits<ULONG>::max();
  for (ULONG i = 0; i < routes.get()->NumEntries; ++i) {
    const MIB_IPFORWARD_ROW2& route = routes.get()->Table[i];
    // A prefix length of 0 matches any destination, which is what makes a route the default. The
    // comparison is strict, so of equal metrics the first wins: with 25, 10 and 10 the second row
    // is kept.
    if (route.DestinationPrefix.PrefixLength == 0 && route.Metric < bestMetric) {
      best = route.InterfaceIndex;
      bestMetric = route.Metric;
    }
  }
  return best;
}

// Registers for interface and address changes and runs one callback for both. The system holds
// this object's address as the context, so it must stay where it was built. It must not be
// destroyed from inside its own callback, because cancelling waits for running callbacks to
// return.
class Subscription : public NetworkChangeSubscription {
 public:
  explicit Subscription(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    // FALSE asks for no initial notification, so subscribing alone does not trigger the callback.
    // If the second registration throws, the members already built are destroyed and the first
    // registration is cancelled with them.
    ThrowIfWin32Error(static_cast<LSTATUS>(
        NotifyIpInterfaceChange(AF_UNSPEC, &OnInterface, this, FALSE, interfaces_.put())));
    ThrowIfWin32Error(static_cast<LSTATUS>(
        NotifyUnicastIpAddressChange(AF_UNSPEC, &OnAddress, this, FALSE, addresses_.put())));
  }

 private:
  static void WINAPI OnInterface(void* context, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) {
    static_cast<Subscription*>(context)->Changed();
  }
  static void WINAPI OnAddress(void* context, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE) {
    static_cast<Subscription*>(context)->Changed();
  }
  // Nothing may unwind into the system's thread.
  void Changed() noexcept {
    try {
      onChange_();
    } catch (...) {
    }
  }

  // Runs on a system thread, not on the one that subscribed, so whatever it touches needs its own
  // synchronisation.
  std::function<void()> onChange_;
  // Declared after the callback so that they are cancelled, and running calls finished, first.
  unique_mib_notification interfaces_, addresses_;
};

class SystemNetworkInfo : public NetworkInfo {
 public:
  NetworkSnapshot Adapters() const override {
    const std::vector<ULONGLONG> buffer = AdapterAddresses();
    unique_mib_table<MIB_IF_TABLE2> interfaces;
    // The table only adds the administrative state and traffic, so its absence is tolerated: the
    // empty handle makes the row loop below stop at once.
    if (GetIfTable2(interfaces.put()) != NO_ERROR) interfaces.reset();
    const auto leases = DhcpLeases();

    NetworkSnapshot snapshot;
    snapshot.defaultRouteIfIndex = DefaultRouteInterface();
    const auto* first =
        buffer.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
    for (const IP_ADAPTER_ADDRESSES* aa = first; aa != nullptr; aa = aa->Next) {
      NetworkAdapter a;
      a.luid = aa->Luid.Value;
      // IfIndex is 0 when IPv4 is not available on the adapter; the IPv6 index then stands in.
      a.ifIndex = aa->IfIndex != 0 ? aa->IfIndex : aa->Ipv6IfIndex;
      a.id = aa->AdapterName != nullptr ? aa->AdapterName : "";
      a.description = aa->Description != nullptr ? WideToUtf8(aa->Description) : "";
      a.alias = aa->FriendlyName != nullptr ? WideToUtf8(aa->FriendlyName) : "";
      a.dnsSuffix = aa->DnsSuffix != nullptr ? WideToUtf8(aa->DnsSuffix) : "";
      a.type = aa->IfType;
      a.physicalAddress.assign(aa->PhysicalAddress,
                               aa->PhysicalAddress + aa->PhysicalAddressLength);
      for (const auto* u = aa->FirstUnicastAddress; u != nullptr; u = u->Next) {
        const SOCKADDR* address = u->Address.lpSockaddr;
        if (address == nullptr) continue;
        UnicastAddress entry{AddressText(address), u->OnLinkPrefixLength};
        (address->sa_family == AF_INET ? a.ipv4 : a.ipv6).push_back(std::move(entry));
      }
      SplitByFamily(aa->FirstGatewayAddress, &ServerAddresses::gateways, a);
      SplitByFamily(aa->FirstDnsServerAddress, &ServerAddresses::dnsServers, a);
      SplitByFamily(aa->FirstWinsServerAddress, &ServerAddresses::winsServers, a);
      a.dhcpEnabled = (aa->Flags & IP_ADAPTER_DHCP_ENABLED) != 0;
      // The IPv4 server is taken only while DHCP is enabled for the adapter; the IPv6 one below
      // depends on its address alone.
      if (a.dhcpEnabled && aa->Dhcpv4Server.lpSockaddr != nullptr)
        a.ipv4Servers.dhcpServers.push_back(AddressText(aa->Dhcpv4Server.lpSockaddr));
      if (aa->Dhcpv6Server.lpSockaddr != nullptr)
        a.ipv6Servers.dhcpServers.push_back(AddressText(aa->Dhcpv6Server.lpSockaddr));
      // The id is the AdapterName of the newer list, the same text the older list uses as its key.
      // Adapters without a lease keep the default lease fields.
      if (const auto lease = leases.find(a.id); lease != leases.end()) {
        a.leaseObtained = lease->second.obtained;
        a.leaseExpires = lease->second.expires;
      }
      a.mtu = aa->Mtu;
      a.transmitBitsPerSecond = KnownSpeed(aa->TransmitLinkSpeed);
      a.receiveBitsPerSecond = KnownSpeed(aa->ReceiveLinkSpeed);
      a.operStatus = ToOperStatus(aa->OperStatus);
      // A provisional guess from the operational state, used when the interface table is absent or
      // has no row for this adapter. A matching row replaces it, so an enabled adapter with its
      // cable unplugged shows as administratively up.
      a.adminStatus = a.operStatus == OperStatus::Up ? AdminStatus::Up : AdminStatus::Down;
      for (ULONG i = 0; interfaces && i < interfaces.get()->NumEntries; ++i) {
        const MIB_IF_ROW2& row = interfaces.get()->Table[i];
        if (row.InterfaceLuid.Value != a.luid) continue;
        a.adminStatus = ToAdminStatus(row.AdminStatus);
        a.traffic = {row.InOctets, row.OutOctets};
      }
      snapshot.adapters.push_back(std::move(a));
    }
    return snapshot;
  }

  // Reads the counters of one interface without building a snapshot. With the rest of the row
  // zeroed, the lookup goes by LUID; an interface that has gone gives nullopt.
  std::optional<TrafficCounters> Traffic(std::uint64_t luid) const override {
    MIB_IF_ROW2 row{};
    row.InterfaceLuid.Value = luid;
    if (GetIfEntry2(&row) != NO_ERROR) return std::nullopt;
    return TrafficCounters{row.InOctets, row.OutOctets};
  }

  std::unique_ptr<NetworkChangeSubscription> WatchChanges(std::function<void()> onChange) override {
    return std::make_unique<Subscription>(std::move(onChange));
  }
};

}  // namespace

std::unique_ptr<NetworkInfo> CreateSystemNetworkInfo() {
  return std::make_unique<SystemNetworkInfo>();
}

}  // namespace corvane::platform
