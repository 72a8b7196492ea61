#include "platform/win32/MessageFilters.win32.h"

#include <utility>
#include <vector>

namespace corvane::platform::win32 {

namespace {

struct Listed {
  unsigned long long id;
  HWND window;
  MessageFilter filter;
};

// Per thread: a window's messages come to the thread that made it.
thread_local std::vector<Listed> listed;
thread_local unsigned long long nextId = 1;

void Remove(unsigned long long id) noexcept {
  for (auto it = listed.begin(); it != listed.end(); ++it) {
    if (it->id == id) {
      listed.erase(it);
      return;
    }
  }
}

}  // namespace

MessageFilterEntry& MessageFilterEntry::operator=(MessageFilterEntry&& other) noexcept {
  if (this != &other) {
    if (id_) Remove(id_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

MessageFilterEntry::~MessageFilterEntry() {
  if (id_) Remove(id_);
}

MessageFilterEntry AddMessageFilter(HWND window, MessageFilter filter) {
  const unsigned long long id = nextId++;
  listed.push_back({id, window, std::move(filter)});
  return MessageFilterEntry(id);
}

bool PreTranslate(MSG& message) {
  if (message.hwnd == nullptr || listed.empty()) return false;
  // A filter may close its window (Esc) and so change the list: ask a copy, newest first, and
  // skip what has left the list meanwhile.
  const std::vector<Listed> snapshot = listed;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    bool still = false;
    for (const auto& entry : listed) still = still || entry.id == it->id;
    if (!still) continue;
    if (it->window != nullptr) {
      if (!IsWindow(it->window)) continue;
      if (message.hwnd != it->window && !IsChild(it->window, message.hwnd)) continue;
    }
    if (it->filter(message)) return true;
  }
  return false;
}

}  // namespace corvane::platform::win32
