#pragma once
// The texts the settings dialog shows for network adapters: the about page's interface list
// with its traffic cells, and the interface dialog's property rows and their clipboard form.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NetworkInfo.h"

namespace corvane::settings {

// "1.50 KB": two decimals of the largest unit the count reaches (1024-based), with the user's
// decimal separator; exactly 0 is "0 B".
std::string FormatByteCount(std::uint64_t count, std::string_view decimalSeparator = ".");

// "00-1A-2B-3C-4D-5E", as Windows writes hardware addresses; empty for none.
std::string MacAddressText(const std::vector<std::uint8_t>& address);
// The IPv4 mask of an on-link prefix length: 24 gives "255.255.255.0".
std::string Ipv4MaskText(std::uint8_t prefixLength);

std::string AdapterTypeName(std::uint32_t ifType);
std::string AdminStatusName(platform::AdminStatus status);
std::string OperStatusName(platform::OperStatus status);
// The device's name where the system gives one, else what the user calls the adapter.
std::string AdapterName(const platform::NetworkAdapter& adapter);

// The interface list's columns, in order.
struct ListColumn {
  const char* caption;
  int width;  // pixels; 0 leaves the list's default
  bool rightAligned;
};
constexpr std::size_t kInterfaceColumnCount = 12;
extern const std::array<ListColumn, kInterfaceColumnCount> kInterfaceColumns;

struct InterfaceListRow {
  std::array<std::string, kInterfaceColumnCount> cells;
  bool defaultRoute = false;  // marked with the icon and drawn bold
};
// One row per adapter, in the snapshot's order. Download and Upload start empty; the traffic
// refresh fills them.
std::vector<InterfaceListRow> InterfaceListRows(const platform::NetworkSnapshot& snapshot);
constexpr std::size_t kDownloadColumn = 1, kUploadColumn = 2;

// The Download and Upload cells for the one-second refresh: empty for an adapter that is not up
// and for a count of 0.
struct TrafficCells {
  std::string download, upload;
};
TrafficCells TrafficCellTexts(platform::OperStatus status,
                              const platform::TrafficCounters& counters,
                              std::string_view decimalSeparator = ".");

// The interface dialog.
struct PropertyRow {
  std::string property, value;
};
constexpr std::size_t kInterfaceRowCount = 21;
std::vector<PropertyRow> InterfaceDialogRows(const platform::NetworkAdapter& adapter);
// "Property : Value" per row, the rows separated by CR LF so the text pastes as lines anywhere.
std::string InterfaceDialogClipboardText(const std::vector<PropertyRow>& rows);

}  // namespace corvane::settings
