/*
 * Builds the text of an error box from the exception that escaped a message handler, or a general
 * sentence when there is none, and shows it over the window's top-level window.
 */
#include "ui/WindowProcedure.win32.h"

#include <string>

#include "core/Exceptions.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::ui {

void ReportHandlerError(HWND window, const std::exception* error) noexcept {
  try {
    std::string text = "Corvane could not complete the action (internal error).";
    if (error != nullptr) text += "\r\n[" + std::string(ClassNameOf(*error)) + "] " + error->what();
    // Without a window the box has no owner.
    HWND owner = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    MessageBoxW(owner, platform::win32::Utf8ToWide(text).c_str(), L"Corvane",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

}  // namespace corvane::ui
