// What a successful read builds: services, [Config] results, action lists, menus and settings.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "actions/Service.h"
#include "fakes/ScriptHarness.h"

namespace corvane::testing {
namespace {

// The framework builds a new fixture for each test, so every test starts with an empty model. A
// test passes its script to h.Read and then inspects h.model, which keeps its contents between
// reads on the same harness.
class ScriptModelTest : public ::testing::Test {
 protected:
  ScriptHarness h;
  void SetUp() override {
    h.images.files["C:\\Program Files\\Corvane\\tray.ico"] = {};
    // The size matters: a strip 64 wide and 16 high is cut into four square glyphs, the image
    // count that the first test expects.
    h.images.files["C:\\Program Files\\Corvane\\img\\glyphs.bmp"] = {64, 16};
    // An absolute path, so the reader has to use it as written instead of joining it to the
    // program folder.
    h.images.files["D:\\pics\\bar.bmp"] = {20, 200};
    h.serviceManager.Add("ZeffoHttp", "Zeffo Web Server");
  }
};

// The three TrayIcon*Running indexes stand in for TrayIcon, so this script is complete without
// one. Index 0 is a valid choice and must not be taken for "not set".
TEST_F(ScriptModelTest, ConfigServicesAndMessages) {
  h.Read(
      "[Services]\nName: ZeffoHttp\nName: NotInstalled\n"
      "[Config]\n"
      "ImageList = %CorvanePath%img\\glyphs.bmp\n"
      "ServiceCheckInterval=5\n"
      "TrayIconAllRunning=0\nTrayIconSomeRunning=$1\nTrayIconNoneRunning=2\n"
      "ServiceGlyphRunning=3\nServiceGlyphPaused=4\nServiceGlyphStopped=5\n"
      "ID=zeffo\nAboutVersion=1.0\n"
      "[Messages]\nSomeRunningHint=%n/%t up\n");
  ASSERT_EQ(h.model.services.size(), 2u);
  EXPECT_TRUE(h.model.services[0]->Active());
  // Watching needs query rights only; controls open a handle of their own.
  EXPECT_EQ(h.serviceManager.Find("ZeffoHttp")->lastAccess,
            platform::service_access::kQueryStatus | platform::service_access::kQueryConfig);
  EXPECT_FALSE(h.model.services[1]->Active());  // not installed: still listed, closed
  EXPECT_EQ(h.model.imageList.Count(), 4);
  // The script gives seconds and the timer takes milliseconds, so 5 becomes 5000.
  EXPECT_EQ(h.model.checkServicesTimer.IntervalMs, 5000u);
  const ReaderOutputs& o = h.model.outputs;
  EXPECT_EQ(std::tie(o.TrayIconAllRunning, o.TrayIconSomeRunning, o.TrayIconNoneRunning),
            std::make_tuple(0, 1, 2));
  EXPECT_EQ(std::tie(o.ServiceGlyphRunning, o.ServiceGlyphPaused, o.ServiceGlyphStopped),
            std::make_tuple(3, 4, 5));
  EXPECT_EQ(o.ID, "zeffo");
  EXPECT_EQ(o.SomeRunningHint, "%n/%t up");
  // The script leaves this hint out, so the default text has to remain.
  EXPECT_EQ(o.AllRunningHint, "All services running");
  EXPECT_EQ(h.model.configDirectiveLines[csdServiceCheckInterval], 6);
  EXPECT_EQ(h.model.configDirectiveLines[csdTrayIcon], 0);
}

// The log path stays as written (it is expanded when a stop is reported); Restart takes yes or
// no in any case, and a line without either keeps the defaults.
TEST_F(ScriptModelTest, ServiceLogAndRestartRule) {
  h.Read(
      "[Services]\n"
      "Name: ZeffoHttp; Log: \"%CorvanePath%logs\\web; error.log\"; Restart: YES\n"
      "Restart: no; Name: NotInstalled; Log: D:\\db.log\n"
      "Name: Plain\n"
      "[Config]\nTrayIcon=tray.ico\n");
  ASSERT_EQ(h.model.services.size(), 3u);
  const auto& s = h.model.services;
  EXPECT_EQ(std::tie(s[0]->ServiceName, s[0]->LogFile, s[0]->RestartOnStop),
            std::make_tuple(std::string("ZeffoHttp"),
                            std::string("%CorvanePath%logs\\web; error.log"), true));
  EXPECT_EQ(std::tie(s[1]->ServiceName, s[1]->LogFile, s[1]->RestartOnStop),
            std::make_tuple(std::string("NotInstalled"), std::string("D:\\db.log"), false));
  EXPECT_EQ(std::tie(s[2]->LogFile, s[2]->RestartOnStop), std::make_tuple(std::string(), false));
  EXPECT_TRUE(s[0]->Active());
}

// Service names match in any case and without the trailing space, so "zeffohttp " finds ZeffoHttp.
// The section "Nowhere" does not exist, which is no error: the MULTI action is simply empty.
TEST_F(ScriptModelTest, ClickActionsAndHtmlActions) {
  h.Read(
      "[Services]\nName: ZeffoHttp\n"
      "[Config]\nTrayIcon=tray.ico\nHtmlActions=start  Alpha start\n"
      "[StartupAction]\n"
      "Action: RUN; FileName: %CorvanePath%a.exe; Flags: waituntilterminated ignoreerrors; ShowCmd: hidden\n"
      "Action: eXiT\n"
      "Action: MULTI; Actions: Nowhere\n"
      "[LeftClickAction]\nAction: SERVICE; Service: zeffohttp ; ServiceAction: restart; Flags: waituntilidle\n"
      "[start]\nAction: SHELLEXECUTE; FileName: x.html; Verb: edit\n"
      "[DoubleClickAction]\nAction: HTMLWINDOW; Src: p.html; Height: 300; HtmlWindowFlags: noheader  alwaysontop\n");
  auto& startup = h.model.startupAction;
  ASSERT_EQ(startup.Count(), 3);
  // A cast to a reference throws when the type is wrong, so a wrong action class fails the test
  // here instead of being used.
  auto& run = dynamic_cast<TCvRunAction&>(startup.GetItems(0));
  EXPECT_EQ(run.FileName, "%CorvanePath%a.exe");  // expanded when it runs
  EXPECT_EQ(run.Flags, afWaitUntilTerminated | afIgnoreErrors);
  EXPECT_EQ(run.FShowCmd, 0);
  // The action keeps a pointer to the model's variables, which it needs because FileName is
  // expanded only at run time. The variables must therefore outlive it.
  EXPECT_EQ(run.Variables, &h.model.variables);
  EXPECT_EQ(dynamic_cast<TCvBuiltInAction&>(startup.GetItems(1)).BuiltInAction, TBuiltInAction::biaExit);
  EXPECT_EQ(dynamic_cast<TCvMultiAction&>(startup.GetItems(2)).Count(), 0);
  auto& service = dynamic_cast<TCvServiceAction&>(h.model.leftClickAction.GetItems(0));
  EXPECT_EQ(service.Service, h.model.services[0].get());
  EXPECT_EQ(service.Action, TServiceAction::saRestart);
  auto& html = dynamic_cast<TCvHtmlWindowAction&>(h.model.doubleClickAction.GetItems(0));
  EXPECT_EQ(html.HtmlWindowFlags, hwfNoHeader | hwfAlwaysOnTop);
  EXPECT_EQ(html.Height, 300);
  EXPECT_EQ(html.HtmlActions, &h.model.htmlActions);
  EXPECT_EQ(h.model.rightClickAction.Count(), 0);
  // Sorted, any case, each name once; two spaces give an empty name.
  ASSERT_EQ(h.model.htmlActions.Count(), 3);
  EXPECT_EQ(h.model.htmlActions.Name(0), "");
  EXPECT_EQ(h.model.htmlActions.Name(1), "Alpha");
  EXPECT_EQ(h.model.htmlActions.Name(2), "start");
  EXPECT_EQ(h.model.htmlActions.Find("START")->Count(), 1);
  // Alpha has no section of its own, so it is listed with no actions.
  EXPECT_EQ(h.model.htmlActions.Find("alpha")->Count(), 0);
}

// Submenus may refer to sections further down, and a missing one such as "Empty" gives an empty
// submenu. The item order in the script is the order in the menu, which the indexes below rely on.
TEST_F(ScriptModelTest, MenuItemsOfEveryKind) {
  h.Read(
      "[Services]\nName: ZeffoHttp\n"
      "[Config]\nTrayIcon=tray.ico\n"
      "[Menu.Left]\n"
      "Type: ITEM; Caption: \"Web; site\"; Glyph: 2; Action: SHELLEXECUTE; FileName: http://localhost/\n"
      "Type: SEPARATOR; Caption: Tools\n"
      "Caption: lost; Type: SEPARATOR\n"
      "Type: SUBMENU; Caption: More; SubMenu: More\n"
      "Type: SERVICESUBMENU; Service: ZEFFOHTTP; SubMenu: Empty\n"
      "Type: SERVICESUBMENU; Service: ZeffoHttp; SubMenu: Ctl\n"
      "Type: ITEM; Caption: Both; Action: MULTI; Actions: Two\n"
      "[More]\nType: ITEM; Caption: Quit; Action: Exit\n"
      "[Ctl]\nType: ITEM; Caption: Stop; Action: SERVICE; Service: ZeffoHttp; ServiceAction: STOP\n"
      "[Two]\nAction: None\nAction: ReadConfig\n"
      "[Menu.Right]\nType: ITEM; Caption: Options; Action: options\n");
  const auto& items = h.model.leftMenu.Items();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0]->Kind, MenuItemKind::Item);
  EXPECT_EQ(items[0]->Caption, "Web; site");
  EXPECT_EQ(items[0]->ImageIndex, 2);
  EXPECT_TRUE(items[0]->OnClick);
  EXPECT_EQ(items[0]->Action()->Kind(), ActionKind::ShellExecute);
  // A separator's Caption is always "-", and the text from the script moves to Hint.
  EXPECT_EQ(std::tie(items[1]->Kind, items[1]->Caption, items[1]->Hint),
            std::make_tuple(MenuItemKind::Separator, std::string("-"), std::string("Tools")));
  // Here Caption came before Type, so its text is lost and Hint stays empty.
  EXPECT_EQ(std::tie(items[2]->Caption, items[2]->Hint), std::make_tuple(std::string("-"), std::string()));
  ASSERT_EQ(items[3]->Children.size(), 1u);
  EXPECT_EQ(items[3]->Children[0]->Caption, "Quit");
  EXPECT_EQ(items[3]->Action(), nullptr);
  // A service submenu without items stays a service submenu and never carries an action.
  EXPECT_EQ(items[4]->Kind, MenuItemKind::ServiceSubMenu);
  EXPECT_TRUE(items[4]->Children.empty());
  EXPECT_EQ(items[4]->Service(), h.model.services[0].get());
  EXPECT_EQ(items[4]->Action(), nullptr);
  EXPECT_EQ(items[4]->Caption, "");
  auto* stop = dynamic_cast<TCvServiceAction*>(items[5]->Children.at(0)->Action());
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->Service, h.model.services[0].get());
  EXPECT_EQ(dynamic_cast<TCvMultiAction*>(items[6]->Action())->Count(), 2);
  ASSERT_EQ(h.model.rightMenu.Items().size(), 1u);
}

// Both reads go to the same harness, because the point is what a second read keeps and what it
// resets.
TEST_F(ScriptModelTest, MenuSettingsApplyAndStayAcrossReads) {
  h.Read(
      "[Config]\nTrayIcon=tray.ico\n"
      "[Menu.Left.Settings]\n"
      "BarVisible=yes\nBarGradientStyle=diagonalrighttoleft\nBarBorder=clBtnFace\n"
      "BarCaptionCaption=Zeffo stack\nMenuFont=Verdana,10\nSeparatorsFont=Arial,9,$000080,bold underline,extra\n"
      "BarPicturePicture=D:\\pics\\bar.bmp\nBarWidth=$20\n");
  const MenuSettings& s = h.model.leftMenu.Settings;
  EXPECT_TRUE(s.BarVisible);
  EXPECT_EQ(s.BarGradientStyle, 3);
  EXPECT_EQ(s.BarBorder.Value, 0xFF00000Fu);
  // The script never sets this flag; giving a caption text turns it on. MenuFont likewise switches
  // the system font off, and loading a picture makes it visible.
  EXPECT_TRUE(s.BarCaptionVisible);
  EXPECT_EQ(s.BarCaptionCaption, "Zeffo stack");
  // Colour and styles are optional in a font value; without them the styles are 0.
  EXPECT_EQ(std::tie(s.MenuFont.Name, s.MenuFont.Size, s.MenuFont.Styles),
            std::make_tuple(std::string("Verdana"), 10, std::uint8_t{0}));
  EXPECT_FALSE(s.MenuUseSystemFont);
  EXPECT_EQ(s.SeparatorsFont.Color, 0x000080u);
  // The fifth field, "extra", is ignored and does not make the font invalid.
  EXPECT_EQ(s.SeparatorsFont.Styles, fsBold | fsUnderline);
  EXPECT_TRUE(s.BarPicturePicture.Visible);
  EXPECT_EQ(s.BarPicturePicture.Image->Height(), 200);
  // Hex input: $20 is 32.
  EXPECT_EQ(s.BarWidth, 32);
  EXPECT_EQ(s.SetAtLine[29], 4);  // BarVisible
  EXPECT_EQ(s.SetAtLine[0], 0);
  EXPECT_EQ(h.model.rightMenu.Settings.BarVisible, false);

  h.Read("[Config]\nTrayIcon=tray.ico\n[Menu.Left.Settings]\nBarWidth=40\n");
  EXPECT_TRUE(h.model.leftMenu.Settings.BarVisible);  // left out: keeps its value
  EXPECT_EQ(h.model.leftMenu.Settings.BarWidth, 40);
  // The value survives the second read but its line does not: SetAtLine describes the latest
  // script alone.
  EXPECT_EQ(h.model.leftMenu.Settings.SetAtLine[29], 0);
  EXPECT_EQ(h.model.leftMenu.DrawBufferResets, 2);
}

// The lines after [/Config] are in no section, yet comments starting with ; or ! are accepted
// there. Spaces inside the brackets are part of the name, so [ Config ] is a different section and
// its text is not read as a directive. The later [config] continues the first one: TrayIcon comes
// from one part and ID from the other.
TEST_F(ScriptModelTest, SectionRulesOfTheScan) {
  h.Read(
      "  [Config]  trailing words\n"
      "TrayIcon=tray.ico\n"
      "[/Config]\n"
      "; comment\n"
      "! kept comment\n"
      "[ Config ]\nthis line belongs to another section\n"
      "[X]\n[/X]\n"
      "[config]\nID=second part\n");
  EXPECT_EQ(h.model.outputs.ID, "second part");
}

// Scripts built to recurse, fan out or grow must end in a script error, not a hang or a crash.
TEST_F(ScriptModelTest, HostileScriptsEndInScriptErrors) {
  // Each variable holds the previous one twice, starting from 16 characters, so v39 would need 16
  // * 2^39, about 8.8 trillion.
  std::string doubling = "[Variables]\nType: STATIC; Name: v0; Value: xxxxxxxxxxxxxxxx\n";
  for (int i = 1; i < 40; ++i)
    doubling += "Type: STATIC; Name: v" + std::to_string(i) + "; Value: %v" + std::to_string(i - 1) +
                "%%v" + std::to_string(i - 1) + "%\n";
  // A chain of 200 sections that never repeats a name, so the check for self-reference cannot stop
  // it; the nesting depth itself has to be limited.
  std::string deep = "[StartupAction]\nAction: MULTI; Actions: s0\n";
  for (int i = 0; i < 200; ++i)
    deep += "[s" + std::to_string(i) + "]\nAction: MULTI; Actions: s" + std::to_string(i + 1) + "\n";
  // The nesting is modest here, but each section names the next one twice, so w10 alone would be
  // read 1024 times and w39 2^39 times. This calls for a limit on total work, not on depth.
  std::string wide = "[StartupAction]\nAction: MULTI; Actions: w0\n";
  for (int i = 0; i < 40; ++i) {
    std::string next = "Action: MULTI; Actions: w" + std::to_string(i + 1) + "\n";
    wide += "[w" + std::to_string(i) + "]\n" + next + next;
  }
  for (const std::string* script : {&doubling, &deep, &wide}) {
    ScriptHarness fresh;
    fresh.images.files["C:\\Program Files\\Corvane\\tray.ico"] = {};
    // The valid [Config] rules out the missing tray icon as the reason for the error.
    EXPECT_THROW(fresh.Read(*script + "[Config]\nTrayIcon=tray.ico\n"), EParseError);
  }
}

// Every section read walks only its own lines: a large script with hundreds of submenus reads
// in full instead of being refused as too complex.
TEST_F(ScriptModelTest, LargeScriptWithManySubmenusReads) {
  // This makes 20,000 items in about 20,800 lines. If each of the 400 submenus walked the whole
  // script, that would be over 8 million line visits, enough to trip a work limit meant for
  // runaway scripts.
  constexpr int kSubmenus = 400, kItemsEach = 50;
  std::string script = "[Config]\nTrayIcon=tray.ico\n[Menu.Right]\n";
  for (int i = 0; i < kSubmenus; ++i)
    script += "Type: SUBMENU; Caption: s" + std::to_string(i) + "; SubMenu: sub" + std::to_string(i) + "\n";
  for (int i = 0; i < kSubmenus; ++i) {
    script += "[sub" + std::to_string(i) + "]\n";
    for (int j = 0; j < kItemsEach; ++j)
      script += "Type: ITEM; Caption: item; Action: None\n";
  }
  ScriptHarness h;
  h.images.files["C:\\Program Files\\Corvane\\tray.ico"] = {};
  h.Read(script);
  ASSERT_EQ(h.model.rightMenu.Items().size(), static_cast<std::size_t>(kSubmenus));
  // The last submenu is checked because it would be the one missing if reading stopped early.
  EXPECT_EQ(h.model.rightMenu.Items().back()->Children.size(), static_cast<std::size_t>(kItemsEach));
}

// A script written line by line that knows the number of each line it adds.
class NumberedScript {
 public:
  int Add(const std::string& line) {
    text_ += line + "\n";
    return ++lines_;
  }
  void Repeat(int times, const std::string& line) {
    for (int i = 0; i < times; ++i) Add(line);
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int lines_ = 0;
};

void AddTrayIcon(NumberedScript& s) {
  s.Add("[Config]");
  s.Add("TrayIcon=tray.ico");
}

struct BuildCase {
  const char* name;
  // Writes the script; returns the line the read is refused at, 0 when it must load.
  int (*write)(NumberedScript&);
};

// One section named by many multi actions: 51 lines that each build their own multi action
// and the 999 actions of [Leaf], so the 51st multi action is the 50,001st object.
int ManyNamesOfOneActionSection(NumberedScript& s) {
  AddTrayIcon(s);
  s.Add("[StartupAction]");
  s.Repeat(50, "Action: MULTI; Actions: Leaf");
  const int refused = s.Add("Action: MULTI; Actions: Leaf");
  s.Add("[Leaf]");
  s.Repeat(999, "Action: None");
  return refused;
}

// The same with submenus and their items.
int ManyNamesOfOneMenuSection(NumberedScript& s) {
  AddTrayIcon(s);
  s.Add("[Menu.Left]");
  s.Repeat(50, "Type: SUBMENU; Caption: s; SubMenu: Leaf");
  const int refused = s.Add("Type: SUBMENU; Caption: s; SubMenu: Leaf");
  s.Add("[Leaf]");
  s.Repeat(999, "Type: SEPARATOR");
  return refused;
}

// Exactly at the bound: 50 multi actions of 999 actions each, 50,000 objects in all.
int AtTheBound(NumberedScript& s) {
  AddTrayIcon(s);
  s.Add("[StartupAction]");
  s.Repeat(50, "Action: MULTI; Actions: Leaf");
  s.Add("[Leaf]");
  s.Repeat(999, "Action: None");
  return 0;
}

// The bound holds for the whole load, not for each section: the start-up list builds 30,000
// objects, the left menu its 20,001st item.
int BoundSharedByTheWholeLoad(NumberedScript& s) {
  AddTrayIcon(s);
  s.Add("[StartupAction]");
  s.Repeat(30, "Action: MULTI; Actions: Leaf");
  s.Add("[Leaf]");
  s.Repeat(999, "Action: None");
  s.Add("[Menu.Left]");
  s.Repeat(20'000, "Type: SEPARATOR");
  return s.Add("Type: SEPARATOR");
}

// A fan-out that the limits on section reads and scanned lines let through (1,111 reads,
// 101,110 lines), written as repeated blocks of one line: each level names the next from ten
// lines. The objects are built depth first, each multi action before its section's: the ten
// level-1 subtrees hold 10,111 objects each, so the 50,001st is the 9,557th of the fifth, the
// 457th of its tenth level-2 subtree (1,011 each), the 52nd of its fifth level-3 subtree (101
// each): the 51st line of the leaf section.
int FanOutInRepeatedBlocks(NumberedScript& s) {
  AddTrayIcon(s);
  for (int level = 0; level < 3; ++level)
    for (int i = 0; i < 10; ++i) {
      s.Add(level == 0 ? "[StartupAction]" : "[L" + std::to_string(level) + "]");
      s.Add("Action: MULTI; Actions: L" + std::to_string(level + 1));
    }
  s.Add("[L3]");
  s.Repeat(50, "Action: None");
  const int refused = s.Add("Action: None");
  s.Repeat(49, "Action: None");
  return refused;
}

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

constexpr BuildCase kBuildCases[] = {
    {"ManyNamesOfOneActionSection", ManyNamesOfOneActionSection},
    {"ManyNamesOfOneMenuSection", ManyNamesOfOneMenuSection},
    {"AtTheBound", AtTheBound},
    {"BoundSharedByTheWholeLoad", BoundSharedByTheWholeLoad},
    {"FanOutInRepeatedBlocks", FanOutInRepeatedBlocks},
};

class ScriptBuildBound : public ::testing::TestWithParam<BuildCase> {};

// What one load builds is bounded, so that a few kilobytes of script cannot cost seconds and
// hundreds of megabytes at every load; the refusal names the line that went past the bound.
TEST_P(ScriptBuildBound, RefusesPastTheBoundAtItsLine) {
  NumberedScript s;
  const int refusedAt = GetParam().write(s);
  ScriptHarness fresh;
  fresh.images.files["C:\\Program Files\\Corvane\\tray.ico"] = {};
  if (refusedAt == 0) {
    fresh.Read(s.Text());
    ASSERT_EQ(fresh.model.startupAction.Count(), 50);
    EXPECT_EQ(static_cast<TCvMultiAction&>(fresh.model.startupAction.GetItems(49)).Count(), 999);
    return;
  }
  try {
    fresh.Read(s.Text());
    FAIL() << "the script was read";
  } catch (const EParseError& e) {
    EXPECT_STREQ(e.what(),
                 "The script is too complex: it builds more than 50000 actions and menu items");
    EXPECT_EQ(e.LineNumber(), refusedAt);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptBuildBound, ::testing::ValuesIn(kBuildCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptModelTest, RandomLinesEndInSuccessOrScriptError) {
  const char* pieces[] = {"[Menu.Left]", "[StartupAction]", "[Variables]", "[Config]", "[/Config]",
                          "Type: ITEM; Caption: a; Action: MULTI; Actions: StartupAction",
                          "Type: SUBMENU; Caption: s; SubMenu: Menu.Left", "Action: MULTI; Actions: Menu.Left",
                          "Type: STATIC; Name: x; Value: %x%%x%", "TrayIcon=tray.ico", "\"", ";", ":",
                          "Name: \"a\"\"", "[", "]", "Type: SERVICESUBMENU; Service: q; SubMenu: z"};
  // The fixed seed makes every run build the same scripts, so a failure can be repeated. The
  // engine's output is defined by the standard, whereas the library's distributions may differ
  // between implementations.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string script;
    for (int i = 0; i < 12; ++i) script += std::string(pieces[random() % std::size(pieces)]) + "\n";
    ScriptHarness fresh;
    fresh.images.files["C:\\Program Files\\Corvane\\tray.ico"] = {};
    // Both outcomes are fine, so nothing is asserted. Only EParseError is swallowed: another
    // exception type leaves the loop and fails the test.
    try {
      fresh.Read(script);
    } catch (const EParseError&) {
    }
  }
}

}  // namespace
}  // namespace corvane::testing
