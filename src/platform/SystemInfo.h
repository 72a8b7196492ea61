#pragma once
// What the program asks of the system about itself and the machine: its own file version, the
// Windows version, and the window of another running instance.
#include <chrono>
#include <cstdint>
#include <string>

namespace corvane::platform {

struct OsVersion {
  std::uint32_t major = 0, minor = 0, build = 0;
  bool is64Bit = true;
};

// The FileVersion text of the running executable's version resource; empty without one.
std::string ExecutableFileVersion();
// Its ProductVersion text: the release's name ("1.2.0", or "1.2.0-g0123456789" for a build that
// is not from the release's tag); empty without one.
std::string ExecutableProductVersion();
// The version the kernel reports, whatever the manifest claims to support. Host: all zero.
OsVersion RunningOsVersion();

enum class QuitOutcome { NoInstance, Closed, NotClosed };

// Asks the top-level window of class `windowClass` titled exactly `title` (letter case counts)
// to close, and waits, within the given times, for it to answer and then for its process to end.
// NotClosed when it did not answer in time, or neither its process nor its window went before the
// deadline. Host: there are no windows, NoInstance.
QuitOutcome CloseInstanceWindow(const std::string& windowClass, const std::string& title,
                                std::chrono::milliseconds answerTimeout,
                                std::chrono::milliseconds endTimeout);

}  // namespace corvane::platform
