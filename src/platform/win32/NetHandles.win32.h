#pragma once
// Owning types for the network APIs' handles: WinHTTP sessions, connections and requests, the
// IP Helper API's change subscriptions and the tables it allocates.
// clang-format off
#include "platform/win32/Win32Util.win32.h"  // <windows.h> first
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <winhttp.h>
// clang-format on

namespace corvane::platform::win32 {

struct HInternetTraits {
  using pointer = HINTERNET;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer handle) noexcept { WinHttpCloseHandle(handle); }
};
// Closing waits for a callback that is running to return.
struct MibNotificationTraits {
  using pointer = HANDLE;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer handle) noexcept { CancelMibChangeNotify2(handle); }
};
// GetIfTable2, GetIpForwardTable2 … results.
template <typename Table>
struct MibTableTraits {
  using pointer = Table*;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer table) noexcept { FreeMibTable(table); }
};

using unique_hinternet = UniqueHandle<HInternetTraits>;
using unique_mib_notification = UniqueHandle<MibNotificationTraits>;
template <typename Table>
using unique_mib_table = UniqueHandle<MibTableTraits<Table>>;

}  // namespace corvane::platform::win32
