#pragma once
// Start-up helpers that need no window: the quit switch and where the menu script is.
#include <chrono>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/SystemInfo.h"

namespace corvane {

// "-quit" in any letter case, as a whole argument ("/quit" or "-quitnow" start normally).
bool HasQuitSwitch(const std::vector<std::string>& arguments);
// The identity named by "-id=" (any case, first match); empty when not given.
std::string QuitIdentity(const std::vector<std::string>& arguments);

// Asks the running instance of that identity (our main window titled "Corvane[" + id + "]") to
// close and waits for it to answer, then for its process to end. An empty identity finds none.
platform::QuitOutcome CloseRunningInstance(
    const std::string& id, std::chrono::milliseconds answerTimeout = std::chrono::seconds(8),
    std::chrono::milliseconds endTimeout = std::chrono::seconds(10));

// The menu script's path: the "-scriptfile=" value as it stands when absolute (drive letter,
// ":" and a backslash, optionally after "\\?\", or a UNC path), joined to the executable's
// folder with one backslash when relative, and the program INI file when the switch is
// missing or empty.
std::string ResolveScriptPath(const platform::Environment& environment);

}  // namespace corvane
