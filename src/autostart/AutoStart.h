#pragma once
// "Auto Start Application On / Off": a scheduled task that starts Corvane itself at logon, with
// two markers in the Custom key (the user's choice, and whether the task was registered). The
// markers follow what the scheduler really did.
#include <functional>
#include <string>

#include "platform/Registry.h"
#include "platform/TaskScheduler.h"

namespace corvane::autostart {

inline constexpr const char* kTaskName = "AutoStartZeffoSQ";
inline constexpr const char* kTask32Name = "AutoStartZeffoTD";
inline constexpr const char* kRegistered = "AutoTestZeffo";

enum class Choice { Create, Keep, Closed };

struct AutoStartSeams {
  platform::Registry* registry = nullptr;
  std::string customKey;  // Software\<exe base name>64\Custom
  platform::TaskScheduler* scheduler = nullptr;
  std::string program;  // the full path of corvane.exe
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
