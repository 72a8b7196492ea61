#pragma once
// How the notification-area icon talks to the hidden main window. Other processes use the same
// values (the demo and the end-to-end tests post the callback message to open a menu), so they
// live in one place.
#include <cstdint>

namespace corvane::shell {

// The icon's callback message (WM_APP + 1). The icon is used with the classic callback form:
// wParam is the icon id, lParam the mouse message (WM_LBUTTONDOWN, WM_RBUTTONUP, ...).
// A button press runs that button's click action list; its release opens the attached menu.
inline constexpr std::uint32_t kTrayCallbackMessage = 0x8000 + 1;
inline constexpr std::uint32_t kTrayIconId = 1;

// The main window's class name and the title prefix; the title is "Corvane[" + ID + "]".
inline constexpr const wchar_t* kMainWindowClass = L"CorvaneMainWindow";
inline constexpr const char* kMainWindowClassName = "CorvaneMainWindow";
inline constexpr const char* kTitlePrefix = "Corvane[";

}  // namespace corvane::shell
