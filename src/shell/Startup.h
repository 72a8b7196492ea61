#pragma once
// Start-up helpers that need no window: the quit switch and where the menu script is.
#include <string>
#include <vector>

#include "platform/Environment.h"

namespace corvane {

// "-quit" in any letter case, as a whole argument ("/quit" or "-quitnow" start normally).
bool HasQuitSwitch(const std::vector<std::string>& arguments);
// The identity named by "-id=" (any case, first match); empty when not given.
std::string QuitIdentity(const std::vector<std::string>& arguments);

// The menu script's path: the "-scriptfile=" value as it stands when absolute (drive letter,
// ":" and a backslash, optionally after "\\?\", or a UNC path), joined to the executable's
// folder with one backslash when relative, and the program INI file when the switch is
// missing or empty.
std::string ResolveScriptPath(const platform::Environment& environment);

}  // namespace corvane
