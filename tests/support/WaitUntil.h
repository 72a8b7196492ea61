#pragma once
// The one way a Windows test waits: for a condition, with a deadline, never for a length of time.
// clang-format off
#include <windows.h>
// clang-format on

#include <chrono>
#include <functional>

namespace corvane::testing {

// Checks `done` until it holds or `timeout` has passed; true when it held. In between, this
// thread's messages are handled, so that a window of the test's own thread goes on answering
// (and painting) while the test waits for it, and the thread sleeps until a message arrives or
// `interval` has passed: never a busy loop. `filter` sees each message first and may take it
// (a modeless dialog's IsDialogMessage, say).
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20),
                      std::chrono::milliseconds interval = std::chrono::milliseconds(10),
                      const std::function<bool(MSG&)>& filter = {}) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (filter && filter(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(interval.count()),
                              QS_ALLINPUT);
  }
}

}  // namespace corvane::testing
