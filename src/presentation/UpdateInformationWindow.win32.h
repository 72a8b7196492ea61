#pragma once
// The update's information window: the update page in the browser control above a band with
// OK and Cancel, modal to its owner's window.
#include <windows.h>

#include <string>

namespace corvane::presentation {

inline constexpr wchar_t kUpdateInfoWindowClass[] = L"CorvaneUpdateInformation";

// Shows the page modally to `owner`'s top-level window. The control is given `bytes` (the page
// as the update check read it over verified https), never the page's address, and runs and
// fetches nothing of it; links are not followed inside it (an https one opens in the default
// browser). Without a browser engine it names the https `address` and offers it to the default
// browser instead. True only when closed with OK: the update goes on then.
bool ShowUpdateInformation(HWND owner, const std::string& address, const std::string& bytes,
                           const std::string& caption);

}  // namespace corvane::presentation
