#include "ui/MessageLoop.win32.h"

#include <utility>

namespace corvane::ui {

MessageLoop::Entry MessageLoop::AddDialog(HWND dialog) {
  return platform::win32::AddMessageFilter(
      dialog, [dialog](MSG& message) { return IsDialogMessageW(dialog, &message) != FALSE; });
}

MessageLoop::Entry MessageLoop::AddFilter(HWND window, Filter filter, bool dialogKeys) {
  return platform::win32::AddMessageFilter(
      window, [window, filter = std::move(filter), dialogKeys](MSG& message) {
        if (filter(message)) return true;
        return dialogKeys && IsDialogMessageW(window, &message) != FALSE;
      });
}

int MessageLoop::Run(const std::function<bool()>& done, const std::function<void()>& after) {
  MSG message{};
  while (!(done && done())) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return -1;
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (after) after();
  }
  return 0;
}

void MessageLoop::RunModal(HWND window, HWND owner, const std::function<bool()>& done) {
  // Only an owner that was enabled is enabled again: a nested modal run leaves its outer one's
  // owner as that one left it.
  const bool disabled = owner && IsWindowEnabled(owner) && EnableWindow(owner, FALSE) == FALSE;
  MSG message{};
  while (IsWindow(window) && !(done && done())) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got == -1) break;
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (disabled) {
    EnableWindow(owner, TRUE);
    // Activated before the modal window goes, so that the system does not give the activation
    // to another program's window.
    SetActiveWindow(owner);
  }
}

}  // namespace corvane::ui
