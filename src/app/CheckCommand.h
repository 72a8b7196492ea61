#pragma once
// corvane-check: reads a menu script the way Corvane's configuration load does and reports the
// first fault as "SCRIPT:LINE: [Class] message", or with --dump prints what the script builds.
// The operating system comes in through the seams so the whole command runs over fakes too.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemSeams.h"

namespace corvane::check {

inline constexpr int kExitClean = 0;        // the script reads without fault
inline constexpr int kExitScriptError = 1;  // the read stopped at a fault of the script
inline constexpr int kExitUsage = 2;        // bad command line, or the file could not be read

// The environment is the real process's: its variables answer ENVIRONMENT variables. Its
// arguments and executable path are not used; the checker's command line decides those.
struct CheckSystem : platform::SystemSeams {
  std::string fileVersion;  // %CorvaneVersionBuild%
};

std::string_view CheckUsageLine();

// `arguments` are the command line after the program name. Returns the exit code.
int RunCheck(const std::vector<std::string>& arguments, const CheckSystem& system,
             std::ostream& out, std::ostream& err);

}  // namespace corvane::check
