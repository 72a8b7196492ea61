#pragma once
// Read-only rich edits whose web addresses are links: the licence and "Apps" texts, the message
// windows.
// clang-format off
#include <windows.h>
#include <richedit.h>  // needs <windows.h> first
// clang-format on

#include <string>

namespace corvane::platform::win32 {

// The window class of the newest rich edit (msftedit.dll, loaded once for the process: its
// windows may live until the process ends). A system without it gets the plain edit class, which
// shows the same text without links.
const wchar_t* RichEditClass();

// Turns on link detection and the link notices of a rich edit (nothing for a plain edit).
void EnableLinks(HWND edit);

// The address under a link notice when the notice is a click (left button released); empty for
// every other notice.
std::wstring ClickedLink(const ENLINK& notice);

}  // namespace corvane::platform::win32
