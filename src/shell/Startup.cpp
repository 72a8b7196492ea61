/*
 * Turns command-line switches into start-up decisions: whether to quit, which running instance is
 * meant and which menu script to load. The functions keep no state; CloseRunningInstance acts on
 * the identity that QuitIdentity extracts.
 */
#include "shell/Startup.h"

#include "core/CommandLine.h"
#include "core/IniFile.h"
#include "script/ScriptText.h"
#include "shell/TrayProtocol.h"

namespace corvane {

bool HasQuitSwitch(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments)
    if (script::SameText(argument, "-quit")) return true;
  return false;
}

std::string QuitIdentity(const std::vector<std::string>& arguments) {
  return GetSwitchValue(arguments, "-id=", "");
}

std::string ResolveScriptPath(const platform::Environment& environment) {
  const std::string value = GetSwitchValue(environment.Arguments(), "-scriptfile=", "");
  const std::string exePath = environment.ExecutablePath();
  // A missing switch and an empty one both arrive as an empty string, so both lead to the program
  // INI file.
  if (value.empty()) return ProgramIniPath(exePath);
  // The long UNC form ("\\?\UNC\server\share\...") names a file as surely as "\\server" does;
  // joined to the program's folder it would name nothing.
  if (value.size() > 8 && value.starts_with("\\\\?\\") &&
      script::SameText(value.substr(4, 4), "UNC\\"))
    return value;
  return script::ResolveScriptPath(script::FolderOfPath(exePath), value);
}

platform::QuitOutcome CloseRunningInstance(const std::string& id,
                                           std::chrono::milliseconds answerTimeout,
                                           std::chrono::milliseconds endTimeout) {
  // Returns before a title is built, since an empty id would otherwise search for a window titled
  // with the bare prefix and "]".
  if (id.empty()) return platform::QuitOutcome::NoInstance;
  return platform::CloseInstanceWindow(shell::kMainWindowClassName,
                                       std::string(shell::kTitlePrefix) + id + "]", answerTimeout,
                                       endTimeout);
}

}  // namespace corvane
