#pragma once
// "Auto Start Application On / Off": a scheduled task that starts Corvane itself at logon, with
// two markers in the Custom key (the user's choice, and whether the task was registered). The
// markers follow what the scheduler really did.
//
// A logon task with the highest privileges can only be registered from an elevated process. When
// the program runs without elevation (a user under User Account Control), it starts itself
// elevated with one of the switches below, which does that one thing and ends with a status.
// The elevated copy takes nothing else from its command line: the task's name is fixed, the
// program is its own executable, and the task is for the user of the session it runs in (see
// TaskScheduler::RegisterLogonTask), not for an administrator whose password was typed in.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Elevation.h"
#include "platform/Registry.h"
#include "platform/TaskScheduler.h"

namespace corvane::autostart {

inline constexpr const char* kTaskName = "AutoStartZeffoSQ";
inline constexpr const char* kTask32Name = "AutoStartZeffoTD";
inline constexpr const char* kRegistered = "AutoTestZeffo";

enum class Choice { Create, Keep, Closed };

// What the elevated copy does, each named by its switch alone.
enum class TaskOperation {
  Register,              // "-autostart-register": registers the task
  Replace32AndRegister,  // "-autostart-replace32": deletes the 32-bit edition's task, registers
  Delete,                // "-autostart-delete": deletes the task
};
const char* SwitchOf(TaskOperation operation);

// The elevated copy's exit codes besides 0 (done, and the scheduler shows it) and the system's
// error codes of a failed call.
inline constexpr std::uint32_t kSwitchRefused = 160;  // ERROR_BAD_ARGUMENTS
inline constexpr std::uint32_t kTaskNotListed = 0x20000001;
inline constexpr std::uint32_t kTaskStillListed = 0x20000002;
inline constexpr std::uint32_t kTaskFailed = 0x20000003;  // an error without a system code

// Whether the command line is an auto-start run: any argument starting "-autostart" or
// "/autostart". The program then does that and nothing else.
bool HasAutoStartSwitch(const std::vector<std::string>& arguments);
// The elevated copy's work: the arguments must be exactly one switch of TaskOperation, anything
// else is refused (kSwitchRefused) and touches nothing. `ownProgram` is the running executable.
std::uint32_t RunAutoStartSwitch(const std::vector<std::string>& arguments,
                                 platform::TaskScheduler& scheduler, const std::string& ownProgram);

struct AutoStartSeams {
  platform::Registry* registry = nullptr;
  std::string customKey;  // Software\<exe base name>64\Custom
  platform::TaskScheduler* scheduler = nullptr;
  std::string program;  // the full path of corvane.exe
  // Null or elevated: the scheduler is asked directly. Otherwise `program` is started elevated
  // with a switch to register or delete the task, and its exit code tells how it went.
  platform::Elevation* elevation = nullptr;
  // The 32-bit edition's task is there: replace it ("Create") or keep it.
  std::function<Choice(const std::string& text)> ask32;
  // An information box (title "Information", caption "Scheduler"); `error` for a failure.
  std::function<void(const std::string& text, bool error)> message;
};

// When the settings window opens: a task that is gone resets the markers. Returns whether the
// box starts ticked.
bool AutoStartAtOpen(const AutoStartSeams& seams);

// A click that left the box in `checked`. Returns the state the box must show afterwards (a
// registration that failed or was declined leaves it unticked).
bool AutoStartClicked(const AutoStartSeams& seams, bool checked);

}  // namespace corvane::autostart
