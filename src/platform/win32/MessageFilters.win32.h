#pragma once
// The thread's list of windows that take some of their messages before they are translated and
// dispatched (modeless dialogs for the dialog manager, a browser for its accelerators). Every
// loop that serves the thread's messages asks PreTranslate first, also the waits below the
// window layer; ui::MessageLoop is the way windows use it.
#include "platform/win32/Win32Util.win32.h"

#include <functional>
#include <utility>

namespace corvane::platform::win32 {

using MessageFilter = std::function<bool(MSG&)>;

// Listed while it lives; move-only. Destroy it on the thread that made it.
class MessageFilterEntry {
 public:
  MessageFilterEntry() = default;
  explicit MessageFilterEntry(unsigned long long id) noexcept : id_(id) {}
  MessageFilterEntry(MessageFilterEntry&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  MessageFilterEntry& operator=(MessageFilterEntry&& other) noexcept;
  MessageFilterEntry(const MessageFilterEntry&) = delete;
  MessageFilterEntry& operator=(const MessageFilterEntry&) = delete;
  ~MessageFilterEntry();

 private:
  unsigned long long id_ = 0;
};

// Lists `filter` for messages to `window` or its children, on this thread; a null window: for
// every message of the thread (a set of windows that sorts its messages out itself).
[[nodiscard]] MessageFilterEntry AddMessageFilter(HWND window, MessageFilter filter);
// Offers the message to the listed windows, newest first; true when one took it.
bool PreTranslate(MSG& message);

}  // namespace corvane::platform::win32
