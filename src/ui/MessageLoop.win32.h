#pragma once
// The thread's message loop, and the one pre-translate step of every loop of the program: a
// modeless window is listed here once, and gets its dialog keys (Tab, arrows, mnemonics, Enter,
// Esc) or its own accelerators from whichever loop of ours runs, the main one, a modal one or a
// wait that serves messages (platform::win32::PreTranslate is the same step).
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>

#include "platform/win32/MessageFilters.win32.h"

namespace corvane::ui {

class MessageLoop {
 public:
  // Takes a message for the window or its children before it is translated; true when taken.
  using Filter = platform::win32::MessageFilter;
  // While it lives, the window's messages go through the step; it goes with its window.
  using Entry = platform::win32::MessageFilterEntry;

  // A modeless dialog (or a window with WS_EX_CONTROLPARENT children): its messages go through
  // the dialog manager.
  [[nodiscard]] static Entry AddDialog(HWND dialog);
  // A window that translates some keys itself first (a browser control's accelerators); what
  // it does not take goes on to the dialog manager when `dialogKeys` is set.
  [[nodiscard]] static Entry AddFilter(HWND window, Filter filter, bool dialogKeys = false);
  // The step itself: true when a listed window took the message.
  static bool PreTranslate(MSG& message) { return platform::win32::PreTranslate(message); }

  // Serves the thread's messages until WM_QUIT (its exit code is returned) or until `done`
  // says so after a message; `after` runs after each message that was dispatched.
  static int Run(const std::function<bool()>& done = {}, const std::function<void()>& after = {});
  // Runs `window` modally: `owner` is disabled until `done` says so or the window has gone, and
  // enabled again (and activated) before this returns. A WM_QUIT seen meanwhile is posted again
  // for the outer loop, and the modal loop ends.
  static void RunModal(HWND window, HWND owner, const std::function<bool()>& done = {});
};

}  // namespace corvane::ui
