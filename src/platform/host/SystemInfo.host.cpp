// The host has no version resource, no Windows version and no windows to close.
#include "platform/SystemInfo.h"

namespace corvane::platform {

std::string ExecutableFileVersion() { return {}; }
std::string ExecutableProductVersion() { return {}; }

OsVersion RunningOsVersion() { return {}; }

QuitOutcome CloseInstanceWindow(const std::string&, const std::string&, std::chrono::milliseconds,
                                std::chrono::milliseconds) {
  return QuitOutcome::NoInstance;
}

}  // namespace corvane::platform
