#pragma once
// The system folders the built-in script variables name. Every lookup answers a text and never
// throws: a lookup that fails gives an empty text or the fallback its comment names.
#include <memory>
#include <string>

namespace corvane::platform {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  virtual std::string WindowsFolder() const = 0;       // without trailing backslash
  virtual std::string SystemFolder() const = 0;        // without trailing backslash
  virtual std::string SystemDrive() const = 0;         // "C:" when nothing better is known
  virtual std::string ProgramFilesFolder() const = 0;  // empty when unknown
  virtual std::string CommonFilesFolder() const = 0;   // empty when unknown
  virtual std::string CommandInterpreter() const = 0;  // full path of cmd.exe
  virtual std::string TempFolder() const = 0;          // ends with a backslash
};

// Win32: the machine's folders. Host: fixed Windows-like answers, the temporary folder taken
// from TMPDIR (or /tmp/).
std::unique_ptr<KnownFolders> CreateSystemKnownFolders();

}  // namespace corvane::platform
