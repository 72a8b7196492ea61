#pragma once
// The network interface window: every property of one adapter as "Property" / "Value" rows, with
// "Copy to Clipboard" and "OK". Modal over the settings window while it is open.
#include <windows.h>

#include <cstddef>

#include "platform/NetworkInfo.h"
#include "ui/SystemDialogs.win32.h"

namespace corvane::settings {

inline constexpr const wchar_t* kNetworkDialogTitle = L"Network Interface";
inline constexpr int kNetworkListId = 300, kCopyToClipboardId = 301;

// Shows the adapter at `index` of a fresh reading of the adapters (the about page's order); its
// information and error boxes stand over `owner` too. Returns when the user closes the window.
void ShowNetworkDialog(HWND owner, const platform::NetworkInfo& network, std::size_t index,
                       ui::SystemDialogs& dialogs);

}  // namespace corvane::settings
