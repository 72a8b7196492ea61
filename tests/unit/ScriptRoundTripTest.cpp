// The program rewrites its INI file before every read, and that file is the default menu script:
// the read after the rewrite must build what the read before it built.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/AsciiText.h"
#include "fakes/ScriptRoundTrip.h"

namespace corvane::testing {
namespace {

void Furnish(ScriptHarness& h) {
  h.serviceManager.Add("Web", "Web Server");
  h.serviceManager.Add("CorvaneDemoWeb", "Demo Web");
  h.serviceManager.Add("CorvaneDemoDb", "Demo Database");
  h.images.files["C:\\Program Files\\Corvane\\demo-icons.bmp"] = {96, 16};
}

// A small script that reads cleanly; `{TAG}` stands for the form of the [Config] tag under test
// and `{EXTRA}` for the tag of a submenu section.
constexpr const char* kScript =
    "{TAG}\n"
    "ID=rt\n"
    "TrayIconAllRunning = 0\n"
    "TrayIconSomeRunning=1\n"
    "TrayIconNoneRunning=2\n"
    "[Services]\n"
    "Name: Web\n"
    "Name: Db; Log: \"%CorvanePath%logs\\db; main.log\"; Restart: yes\n"
    "[Menu.Right]\n"
    "; a comment the rewrite drops\n"
    "Type: item; Caption: \"Mode = dev\"; Action: run; FileName: a.exe\n"
    "Type: item; Caption: tabbed\t; Action: run; FileName: b.exe\n"
    "Type: submenu; Caption: More; SubMenu: Menu.Extra\n"
    "{EXTRA}\n"
    "\t  Type: item; Caption: Inside; Action: exit\n";

std::string Script(std::string tag, std::string extra) {
  std::string text = kScript;
  text.replace(text.find("{TAG}"), 5, tag);
  text.replace(text.find("{EXTRA}"), 7, extra);
  return text;
}

TEST(ScriptRoundTripTest, TheRewriteKeepsWhatTheReaderReads) {
  struct Case {
    const char* name;
    std::string script;
    bool readsCleanly;
  } cases[] = {
      {"notes after both tags", Script("[Config] ; main settings", "[Menu.Extra] ; my notes"),
       true},
      {"second closing bracket", Script("[Config]]", "[Menu.Extra]"), true},
      {"tabs around the tags", Script("\t[Config]\t", "\t[Menu.Extra]\t; x"), true},
      {"blanks inside the brackets", Script("[Config]", "[ Menu.Extra ]"), true},
      {"no closing bracket", Script("[Config", "[Menu.Extra]"), false},
      {"nothing between the brackets", Script("[Config]", "[]"), false},
      {"tag on the last line without a line end",
       Script("[Config]", "[Menu.Extra]\nType: item; Caption: x; Action: exit\n[Menu.Left] ; end"),
       true},
      {"notes and text before the first section",
       "! my tray\n" + Script("[Config]", "[Menu.Extra]"), true},
      {"text before the first section stays a fault",
       "stray\n" + Script("[Config]", "[Menu.Extra]"), false},
      {"repeated sections stay where they were",
       Script("[Config]", "[Menu.Extra]") +
           "[menu.right]\nType: item; Caption: Later; Action: exit\n",
       true},
      {"end tags", Script("[Config]", "[/Menu.Right]\n[Menu.Extra]") + "[/Menu.Extra]\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = text::SplitLines(c.script);
    const std::string before = ScriptOutcome(lines, Furnish);
    EXPECT_EQ(before.starts_with("[EParseError]"), !c.readsCleanly) << before;
    const std::vector<std::string> rewritten = RewriteAsTheProgramDoes(lines);
    EXPECT_EQ(ScriptOutcome(rewritten, Furnish), before);
    // A second start rewrites what the first one left: nothing changes any more.
    EXPECT_EQ(RewriteAsTheProgramDoes(rewritten), rewritten);
  }
}

TEST(ScriptRoundTripTest, TheDemoScriptSurvivesTheRewrite) {
  std::ifstream file(std::string(CORVANE_TEST_DATA) + "/../../demo/demo.ini", std::ios::binary);
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<std::string> lines = text::SplitLines(text.str());
  const std::string before = ScriptOutcome(lines, Furnish);
  ASSERT_FALSE(before.starts_with("[EParseError]")) << before;
  EXPECT_EQ(ScriptOutcome(RewriteAsTheProgramDoes(lines), Furnish), before);
}

}  // namespace
}  // namespace corvane::testing
