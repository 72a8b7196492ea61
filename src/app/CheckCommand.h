#pragma once
// corvane-check: reads a menu script the way Corvane's configuration load does and reports the
// first fault as "SCRIPT:LINE: [Class] message", or with --dump prints what the script builds.
// The operating system comes in through the seams so the whole command runs over fakes too.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"

namespace corvane::check {

inline constexpr int kExitClean = 0;        // the script reads without fault
inline constexpr int kExitScriptError = 1;  // the read stopped at a fault of the script
inline constexpr int kExitUsage = 2;        // bad command line, or the file could not be read

struct CheckSystem {
  platform::Registry* registry = nullptr;
  // The real process: its variables answer ENVIRONMENT variables. Its arguments and executable
  // path are not used; the checker's command line decides those.
  const platform::Environment* environment = nullptr;
  platform::ServiceControlManager* serviceManager = nullptr;
  platform::ImageLoader* images = nullptr;
  const platform::KnownFolders* folders = nullptr;
  std::string fileVersion;  // %CorvaneVersionBuild%
};

std::string_view CheckUsageLine();

// `arguments` are the command line after the program name. Returns the exit code.
int RunCheck(const std::vector<std::string>& arguments, const CheckSystem& system,
             std::ostream& out, std::ostream& err);

}  // namespace corvane::check
