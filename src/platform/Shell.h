#pragma once
// The shell's "perform a verb on a file" (open a document, a folder, a URL).
#include <cstdint>
#include <memory>
#include <string>

#include "core/Outcome.h"

namespace corvane::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // An empty verb selects the file's default verb; an empty folder means none; no owner window.
  // Returns the shell's value: greater than 32 is success, otherwise it is the error code
  // (2 for a missing file, 31 for a verb the document type does not have, …).
  virtual std::uint32_t Execute(const std::string& verb, const std::string& file,
                                const std::string& parameters, const std::string& folder,
                                std::uint8_t showCmd) = 0;
  // The system's error code (GetLastError) that the last failed Execute left, 0 when unknown.
  // It is more precise than the shell's value: "cancelled by the user" at an elevation prompt
  // comes back from the shell as "access denied".
  virtual std::uint32_t LastError() const { return 0; }
};

// Win32: ShellExecute. Host: every request fails with 2 (file not found).
std::unique_ptr<Shell> CreateSystemShell();

// Opens `file` with the verb "open" in a normal window, as a button that opens a console or a
// document does. Done (with no text), or failed with the system's message for the error (never
// empty), for the caller to show.
Outcome OpenWithShell(Shell& shell, const std::string& file);

}  // namespace corvane::platform
