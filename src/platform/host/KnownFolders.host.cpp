// Host stand-in: answers shaped like a default Windows installation, so that scripts that
// build paths from the built-in variables read the same as on Windows.
#include <cstdlib>

#include "platform/KnownFolders.h"

namespace corvane::platform {

namespace {
class HostKnownFolders : public KnownFolders {
 public:
  std::string WindowsFolder() const override { return "C:\\Windows"; }
  std::string SystemFolder() const override { return "C:\\Windows\\system32"; }
  std::string SystemDrive() const override { return "C:"; }
  std::string ProgramFilesFolder() const override { return "C:\\Program Files"; }
  std::string CommonFilesFolder() const override { return "C:\\Program Files\\Common Files"; }
  std::string CommandInterpreter() const override { return "C:\\Windows\\system32\\cmd.exe"; }
  std::string TempFolder() const override {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = (dir && *dir) ? dir : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
  }
};
}  // namespace

std::unique_ptr<KnownFolders> CreateSystemKnownFolders() {
  return std::make_unique<HostKnownFolders>();
}

}  // namespace corvane::platform
