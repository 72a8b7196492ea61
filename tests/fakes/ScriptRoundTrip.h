#pragma once
// The program rewrites its INI file, which is also the default menu script, at every load. That
// is only safe while the reader builds the same model from the file after the rewrite as before
// it, the sections the program writes itself aside. These helpers run both reads on lines in
// memory and give each outcome as text: the model as corvane-check dumps it, or the error's class
// and message (line numbers may move: the rewrite drops comments and adds empty lines).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ScriptDump.h"
#include "core/Abort.h"
#include "core/AsciiText.h"
#include "core/IniFile.h"
#include "fakes/ScriptHarness.h"
#include "presentation/StyleSections.h"
#include "script/EParseError.h"

namespace corvane::testing {

// The sections that the configuration load writes into the program INI file, now or with the
// menu appearance: a script that uses one of these names for its own section is changed by design.
inline constexpr std::string_view kProgramIniSections[] = {"ScreenWaitMessage",
                                                           "Timer",
                                                           "Options",
                                                           "BigMenu",
                                                           "TextMenu",
                                                           "TextMenuColor",
                                                           "LeftSeparatorMenuColor",
                                                           "RightSeparatorMenuColor",
                                                           "PromptCustom",
                                                           "AboutText"};

inline bool MentionsProgramIniSection(std::string_view script) {
  const std::string upper = text::UpperCase(script);
  for (std::string_view name : kProgramIniSections)
    if (upper.find(text::UpperCase(name)) != std::string::npos) return true;
  return false;
}

// What the configuration load does to the file before the read and after it: the missing
// defaults (the style sections' by the program's own code), the start counter, [Options]
// written anew, then the tidy pass.
inline std::vector<std::string> RewriteAsTheProgramDoes(const std::vector<std::string>& lines) {
  IniFile ini = IniFile::FromLines(lines);
  presentation::WriteStyleSectionDefaults(ini);
  const char* waitKeys[] = {"TitleApplication",      "ServicesStatus1", "ServicesStatus2",
                            "WaitMessage1",          "WaitMessage2",    "WaitMessage3",
                            "WaitRestartReadConfig", "LongProcessing",  "LongProcessingScreen"};
  for (const char* key : waitKeys)
    if (!ini.ValueExists("ScreenWaitMessage", key)) ini.WriteString("ScreenWaitMessage", key, "0");
  if (!ini.ValueExists("Timer", "NumberStart")) ini.WriteString("Timer", "NumberStart", "3");
  ini.WriteString("Timer", "CountStart", "1");
  ini.EraseSection("Options");
  ini.WriteString("Options", "Corvane Build", "Release");
  ini.WriteString("Options", "Windows Version", "Windows 11 [Version: 23H2] 64 Bits Edition");
  return TidyIniLines(ini.Lines());
}

// Reads the lines into a fresh harness that `furnish` sets up.
inline std::string ScriptOutcome(const std::vector<std::string>& lines,
                                 const std::function<void(ScriptHarness&)>& furnish,
                                 const PromptHandler& prompt = {}) {
  ScriptHarness h;
  if (furnish) furnish(h);
  ScriptSeams seams = h.Seams();
  seams.prompt = prompt;
  try {
    ReadScript(lines, seams, h.model);
    return check::DumpScriptModel(h.model);
  } catch (const EParseError& e) {
    return std::string("[EParseError] ") + e.what();
  } catch (const EAbort&) {
    return "[EAbort]";
  }
}

}  // namespace corvane::testing
