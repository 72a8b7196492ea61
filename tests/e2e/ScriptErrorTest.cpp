// A script that cannot be used: the error box names the fault (and its line), and the program
// ends once the box is dismissed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/Harness.h"

namespace corvane::testing::e2e {
namespace {

// Waits for the error box, checks its caption, presses OK and waits for the program's end
// (which comes after the start-up pause). Returns the box text.
std::string DismissErrorAndWaitForExit(CorvaneProcess& corvane) {
  const auto box = corvane.WaitForMessageBox();
  if (!box) {
    ADD_FAILURE() << "no message box; the program " << (corvane.Running() ? "runs" : "ended");
    return {};
  }
  EXPECT_EQ(box->caption, "Corvane");
  Dismiss(*box);
  EXPECT_TRUE(corvane.WaitForExit(40s).has_value()) << "still running after the box";
  return box->text;
}

struct SyntaxCase {
  const char* name;
  std::vector<std::string> lines;  // "{id}" stands for the test's identity
  int line;
  std::string message;
  std::string scriptFile = {};  // empty: the script is the program INI file
};

TEST(ScriptError, BoxNamesTheLineAndTheFaultThenTheProgramEnds) {
  const std::string config[] = {"[Config]", "ID={id}", "TrayIconAllRunning=0",
                                "TrayIconSomeRunning=1", "TrayIconNoneRunning=2"};
  const std::vector<SyntaxCase> cases = {
      {"unknown menu item type",
       {config[0], config[1], config[2], config[3], config[4], "", "[Menu.Right]",
        "Type: item; Caption: Fine; Action: exit", "Type: bogus; Caption: Broken", "",
        "[Menu.Left]", "Type: separator"},
       9,
       "Unknown menu item type \"BOGUS\""},  // the word is quoted in capitals
      {"unknown [Config] directive",
       {"! a comment counts as a line", config[0], config[1], "Colour=clRed", config[2], config[3],
        config[4]},
       4,
       "Unrecognized [Config] section directive \"Colour\""},
      {"no tray icon directive: reported at the last line",
       {config[0], config[1], "ServiceCheckInterval=2", "", "[Messages]", "AllRunningHint=up", "",
        "[Menu.Right]", "Type: separator"},
       9,
       "No tray icon was specified. Please assign a tray icon by using one of the TrayIcon* "
       "directives in the [Config] section"},
      {"script named by a relative -scriptfile=",
       {config[0], config[1], config[2], config[3], config[4], "[Services]", "Name:"},
       7,
       "Parameter \"Name\" is empty",
       "faulty.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder;
    const std::string id = UniqueId("Syntax");
    std::vector<std::string> lines = c.lines;
    for (auto& line : lines)
      if (line == "ID={id}") line = "ID=" + id;
    std::vector<std::string> arguments;
    if (c.scriptFile.empty()) {
      folder.WriteScript(Lines(lines));
    } else {
      folder.WriteFile(c.scriptFile, Lines(lines));
      arguments.push_back("-scriptfile=" + c.scriptFile);
    }
    CorvaneProcess corvane(folder, arguments);
    EXPECT_EQ(DismissErrorAndWaitForExit(corvane),
              "The configuration file contains a syntax error on line " + std::to_string(c.line) +
                  ":\r\n[EParseError] " + c.message);
    EXPECT_TRUE(WindowsTitled(MainWindowTitle(id)).empty());
  }
}

TEST(ScriptError, UnreadableScriptSaysItCouldNotLoadThenTheProgramEnds) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"no program INI file", {}},
      {"relative -scriptfile= naming a missing file", {"-scriptfile=missing.ini"}},
      {"absolute -scriptfile= naming a missing file",
       {"-scriptfile=C:\\corvane-e2e-nowhere\\missing.ini"}},
  };
  for (const auto& [name, arguments] : cases) {
    SCOPED_TRACE(name);
    ProgramFolder folder;
    CorvaneProcess corvane(folder, arguments);
    const std::string text = DismissErrorAndWaitForExit(corvane);
    const std::string head = "Could not load configuration file\r\n[";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
  }
}

}  // namespace
}  // namespace corvane::testing::e2e
