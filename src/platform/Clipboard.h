#pragma once
// The system clipboard, for error reports users can paste.
#include <memory>
#include <string>

namespace corvane::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content by `text` (Unicode text). False when the clipboard could
  // not be opened, emptied or given the text; it is then left as it was or empty.
  virtual bool SetText(const std::string& text) = 0;
};

// Win32: the shared clipboard. Host: refuses every text.
std::unique_ptr<Clipboard> CreateSystemClipboard();

}  // namespace corvane::platform
