/*
 * Turns readings of the network adapters into display strings, without touching a window or
 * querying the system itself. Small formatters for sizes, hardware addresses, masks and status
 * codes are the base. InterfaceListRows and InterfaceDialogRows combine them into one row per
 * adapter and one row per property, so a change to a formatter shows in both places.
 * TrafficCellTexts works from counters handed in by the caller and supplies the two cells the list
 * rows leave blank. The functions keep no state between calls, so their order does not matter.
 */
#include "settings/NetworkText.h"

#include <algorithm>
#include <charconv>

namespace corvane::settings {
namespace {

using platform::AdminStatus;
using platform::NetworkAdapter;
using platform::OperStatus;

// The comma depends on whether text has been written yet, not on the position: {"", "a"} gives
// "a", while {"a", "b"} gives "a,b". An empty list gives an empty string.
std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ',';
    text += item;
  }
  return text;
}

std::string JoinAddresses(const std::vector<platform::UnicastAddress>& addresses) {
  std::vector<std::string> texts;
  for (const auto& a : addresses) texts.push_back(a.address);
  return Join(texts);
}

// Walks the addresses in the same order as JoinAddresses, so the second mask in the cell belongs
// to the second address. Equal masks are repeated to keep that pairing.
std::string JoinMasks(const std::vector<platform::UnicastAddress>& addresses) {
  std::vector<std::string> texts;
  for (const auto& a : addresses) texts.push_back(Ipv4MaskText(a.prefixLength));
  return Join(texts);
}

// The faster direction counts, and the integer division drops the fraction: 1,500,000 bits per
// second gives 1, and anything under a million gives 0.
std::uint64_t LinkSpeedMbps(const NetworkAdapter& adapter) {
  return std::max(adapter.transmitBitsPerSecond, adapter.receiveBitsPerSecond) / 1'000'000;
}

}  // namespace

std::string FormatByteCount(std::uint64_t count, std::string_view decimalSeparator) {
  // Zero has to leave here: it reaches none of the unit sizes, so the search below would return
  // the end of the table and dereference it.
  if (count == 0) return "0 B";
  struct Unit {
    double size;
    const char* name;
  };
  // Sorted from large to small, because the search takes the first size that fits. The 1.0 entry
  // catches whatever is left, down to a count of 1.
  static constexpr Unit kUnits[] = {
      {1073741824.0, "GB"}, {1048576.0, "MB"}, {1024.0, "KB"}, {1.0, "B"}};
  // 1536 misses GB and MB, matches KB and becomes 1536 / 1024 = 1.5, written "1.50 KB". The unit
  // is chosen before rounding, so 1048575 stays in KB and reads "1024.00 KB".
  const double value = static_cast<double>(count);
  const Unit& unit = *std::find_if(std::begin(kUnits), std::end(kUnits),
                                   [&](const Unit& u) { return value >= u.size; });
  // to_chars, unlike printf, ignores the C locale; the separator is the user's, put in by hand.
  char digits[64];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value / unit.size, std::chars_format::fixed, 2)
          .ptr;
  std::string text(digits, end);
  // With exactly two decimals the point is the third character from the end: index 1 in "1.50".
  // The separator may be longer than one character.
  text.replace(text.size() - 3, 1, decimalSeparator);
  return text + ' ' + unit.name;
}

std::string MacAddressText(const std::vector<std::uint8_t>& address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : address) {
    if (!text.empty()) text += '-';
    // High half first: 0x1A gives '1' from the shift and 'A' from the mask, so a byte takes two
    // digits even below 16.
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string Ipv4MaskText(std::uint8_t prefixLength) {
  const unsigned bits = std::min<unsigned>(prefixLength, 32);
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((mask >> shift) & 255);
  }
  return text;
}

std::string AdapterTypeName(std::uint32_t ifType) {
  switch (ifType) {
    case 1:
      return "Other";
    case 6:
      return "Ethernet";
    case 9:
      return "Token Ring";
    case 15:
      return "FDDI";
    case 23:
      return "PPP";
    case 24:
      return "Loopback";
    case 28:
      return "SLIP";
    case 37:
      return "ATM";
    case 71:
      return "Wireless";
    case 131:
      return "Tunnel";
    case 144:
      return "IEEE 1394";
    case 243:
    case 244:
      return "Mobile Broadband";
    default:
      // An unlisted type keeps its number in the text, so 53 reads "Unknown (53)" and can still be
      // looked up.
      return "Unknown (" + std::to_string(ifType) + ")";
  }
}

std::string AdminStatusName(AdminStatus status) {
  switch (status) {
    case AdminStatus::Up:
      return "Up";
    case AdminStatus::Down:
      return "Down";
    case AdminStatus::Testing:
      return "Testing";
  }
  // Reached when the value matches no enumerator. Without a default label, a compiler that warns
  // about unhandled enumerators can point here when one is added.
  return {};
}

// Users read "Connected" where the interface is up and passes traffic.
std::string OperStatusName(OperStatus status) {
  switch (status) {
    case OperStatus::Up:
      return "Connected";
    case OperStatus::Down:
      return "Disconnected";
    case OperStatus::Testing:
      return "Testing";
    case OperStatus::Unknown:
      return "Unknown";
    case OperStatus::Dormant:
      return "Dormant";
    case OperStatus::NotPresent:
      return "Not present";
    case OperStatus::LowerLayerDown:
      return "Lower layer down";
  }
  return {};
}

std::string AdapterName(const NetworkAdapter& adapter) {
  return adapter.description.empty() ? adapter.alias : adapter.description;
}

// The order is shared by position with the cells in InterfaceListRows and with kDownloadColumn and
// kUploadColumn, so moving a column means changing all of them together.
const std::array<ListColumn, kInterfaceColumnCount> kInterfaceColumns = {{
    {"Interface", 300, false},
    {"Download", 75, true},
    {"Upload", 75, true},
    {"IPv4", 100, false},
    {"IPv6", 100, false},
    {"Mask", 100, false},
    {"MAC Address", 120, false},
    {"Type", 150, false},
    {"Operational", 100, false},
    {"Admin", 0, false},
    {"Speed [Mbps]", 80, true},
    {"MTU [B]", 0, true},
}};

std::vector<InterfaceListRow> InterfaceListRows(const platform::NetworkSnapshot& snapshot) {
  std::vector<InterfaceListRow> rows;
  for (const auto& a : snapshot.adapters) {
    InterfaceListRow row;
    row.cells = {AdapterName(a),
                 "",
                 "",
                 JoinAddresses(a.ipv4),
                 JoinAddresses(a.ipv6),
                 JoinMasks(a.ipv4),
                 MacAddressText(a.physicalAddress),
                 AdapterTypeName(a.type),
                 OperStatusName(a.operStatus),
                 AdminStatusName(a.adminStatus),
                 std::to_string(LinkSpeedMbps(a)),
                 std::to_string(a.mtu)};
    row.defaultRoute = snapshot.defaultRouteIfIndex == a.ifIndex;
    rows.push_back(std::move(row));
  }
  return rows;
}

TrafficCells TrafficCellTexts(OperStatus status, const platform::TrafficCounters& counters,
                              std::string_view decimalSeparator) {
  // An adapter that is not up gets two empty cells whatever its counters say, so old totals do not
  // linger in the list.
  if (status != OperStatus::Up) return {};
  // Zero is caught before FormatByteCount, which would write "0 B" into the cell.
  const auto cell = [&](std::uint64_t count) {
    return count == 0 ? std::string() : FormatByteCount(count, decimalSeparator);
  };
  return {cell(counters.bytesReceived), cell(counters.bytesSent)};
}

// An empty list or name leaves its value blank but keeps the row, so the row count is the same for
// any adapter. Several addresses share one value, joined by commas.
std::vector<PropertyRow> InterfaceDialogRows(const NetworkAdapter& a) {
  return {
      {"Interface", AdapterName(a)},
      {"Alias", a.alias},
      {"MAC Address", MacAddressText(a.physicalAddress)},
      {"MTU", std::to_string(a.mtu)},
      {"Link speed", std::to_string(LinkSpeedMbps(a)) + " Mbps"},
      {"Type", AdapterTypeName(a.type)},
      {"DNS connection suffix", a.dnsSuffix},
      {"DHCP Enabled", a.dhcpEnabled ? "True" : "False"},
      {"IPv4 Mask", JoinMasks(a.ipv4)},
      {"IPv4 Adress", JoinAddresses(a.ipv4)},
      {"IPv4 DHCP Servers", Join(a.ipv4Servers.dhcpServers)},
      {"IPv4 Default Gateway", Join(a.ipv4Servers.gateways)},
      {"IPv4 DNS Servers", Join(a.ipv4Servers.dnsServers)},
      {"IPv4 WINS Servers", Join(a.ipv4Servers.winsServers)},
      {"IPv6", JoinAddresses(a.ipv6)},
      {"IPv6 DHCP Servers", Join(a.ipv6Servers.dhcpServers)},
      {"IPv6 Default Gateway", Join(a.ipv6Servers.gateways)},
      {"IPv6 DNS Servers", Join(a.ipv6Servers.dnsServers)},
      {"IPv6 WINS Servers", Join(a.ipv6Servers.winsServers)},
      {"Admin Status", AdminStatusName(a.adminStatus)},
      {"Oper Status", OperStatusName(a.operStatus)},
  };
}

std::string InterfaceDialogClipboardText(const std::vector<PropertyRow>& rows) {
  std::string text;
  for (const auto& row : rows) {
    if (!text.empty()) text += "\r\n";
    text += row.property + " : " + row.value;
  }
  return text;
}

}  // namespace corvane::settings
