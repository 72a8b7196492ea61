// The main form's built-in actions as a menu click runs them, and the reload that waits while
// an action or a wait that pumps messages is still running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "actions/ActionContext.h"
#include "actions/Service.h"
#include "fakes/FakeActionSeams.h"
#include "unit/MainFormFixture.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
namespace ss = platform::service_state;
using Lines = std::vector<std::string>;

constexpr std::string_view kConfig = kMainFormConfig;
// The outer text of a failed menu click followed by the first line of the built-in action's own
// error. It ends in a line break, so a test appends just the reason, such as "Could not open
// Services applet".
constexpr const char* kMenuError =
    "Could not execute menu item (internal error)\r\n[Exception] "
    "Could not perform built-in action:\r\n";

// Runs the form against fakes: a test writes a script, loads it, clicks an item by index and then
// reads what the fake host recorded. Reloads are counted through the host's attach calls, so tests
// take the count after the first load and compare with it later.
class MainFormBuiltInTest : public MainFormFixture {
 protected:
  FakeActionSeams actionSeams;

  void SetUp() override {
    MainFormFixture::SetUp();
    // The callback does the actual load when a reload goes through the wait screen. It looks up
    // the form when called, so it can be set before any form exists and follows each replacement.
    host.reloadBehindWaitScreen = [this] { form->ReadConfig(); };
  }

  // The program INI file is the default script.
  TMainForm& Load(const std::string& script) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Create reads it.
    std::ofstream(IniPath(), std::ios::binary) << kConfig << script;
    NewForm().Create();
    return *form;
  }
  // Clicks the n-th item of the right menu.
  void Click(std::size_t index = 0) {
    form->SelectMenuItem(*form->Model().rightMenu.Items().at(index));
  }
  // Completed loads: each attaches the menus once.
  int Loads() const { return host.attachCalls; }
  // One flag per service of the model, in script order, whether or not the service could be
  // opened.
  std::vector<bool> ServicesOpen() const {
    std::vector<bool> open;
    for (const auto& service : form->Model().services) open.push_back(service->Active());
    return open;
  }
};

// Builds one menu line of a script. Item("CloseServices", "ignoreerrors") ends in "Action:
// CloseServices; Flags: ignoreerrors". All items get the same caption, so tests pick them by
// position.
std::string Item(const std::string& action, const std::string& flags = {}) {
  return "Type: ITEM; Caption: It; Action: " + action + (flags.empty() ? "" : "; Flags: " + flags) +
         "\n";
}

TEST_F(MainFormBuiltInTest, EachActionDoesWhatItsWordSays) {
  const std::string textKey =
      "A syntax error has occurred.\rVerify that the TextKey index is identical to the menu "
      "item.\rThe description must be identical.\rClick Ok to continue and skip this error.";
  struct Case {
    std::string action, flags;
    std::function<void()> before;
    int terminations, reloads;  // reloads: loads after the first
    Lines waitScreens, warnings, errors;
    std::size_t shellCalls;
  };
  // ShellExecute reports success with a value above 32, so 2 is a failure and the 42 set before
  // each case is a success.
  const auto shellFails = [this] { actionSeams.shell.result = 2; };
  const std::string consoleError = std::string(kMenuError) + "Could not open Services applet";
  const Case cases[] = {
      {"Options", "", {}, 0, 0, {}, {}, {}, 0},
      {"Options", "", [this] { form->OptionsDialogOpen = true; }, 0, 0, {}, {}, {}, 0},
      {"Exit", "", {}, 1, 0, {}, {}, {}, 0},
      {"ControlPanelServices", "", {}, 0, 0, {}, {}, {}, 1},
      {"ControlPanelServices", "", shellFails, 0, 0, {}, {}, {consoleError}, 1},
      {"ControlPanelServices", "ignoreerrors", shellFails, 0, 0, {}, {}, {}, 1},
      {"ReadConfig", "", {}, 0, 1, {}, {}, {}, 0},
      {"RestartReadConfig", "", {}, 0, 1, {"Update settings !"}, {}, {}, 0},
      {"None", "", {}, 0, 0, {}, {}, {}, 0},
      {"DoNotRemove", "", {}, 0, 0, {}, {}, {}, 0},
      {"TextKey", "", {}, 0, 0, {}, {textKey}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.flags);
    // A fresh host clears all counters and boxes but also drops the reload callback, which is why
    // it is set again right after.
    host = FakeMainFormHost{};
    host.reloadBehindWaitScreen = [this] { form->ReadConfig(); };
    actionSeams.shell.calls.clear();
    actionSeams.shell.result = 42;
    Load("[Menu.Right]\n" + Item(c.action, c.flags));
    // Taken after the first load, so the difference below counts just the reloads the click
    // caused.
    const int loads = Loads();
    // Must follow Load: one of these steps sets a flag on the form, and the shell failure has to
    // override the 42 set above.
    if (c.before) c.before();
    Click();
    EXPECT_EQ(host.terminationRequests, c.terminations);
    EXPECT_EQ(Loads() - loads, c.reloads);
    EXPECT_EQ(host.waitScreens, c.waitScreens);
    EXPECT_EQ(host.warningBoxes, c.warnings);
    EXPECT_EQ(host.errorBoxes, c.errors);
    ASSERT_EQ(actionSeams.shell.calls.size(), c.shellCalls);
    if (c.shellCalls == 1) {
      const FakeShell::Call& call = actionSeams.shell.calls[0];
      EXPECT_EQ(call.file, folders.system + "\\services.msc");
      EXPECT_EQ(call.parameters, "/s");
      EXPECT_EQ(call.verb, "");
      EXPECT_EQ(call.showCmd, 1);
    }
    // The form is destroyed before the next round replaces the host it was created with.
    form.reset();
  }
}

// "gone" is not registered with the fake services, so its entry stays in the model unopened,
// between two that open.
TEST_F(MainFormBuiltInTest, CloseServicesStopsAtTheFirstServiceThatIsNotOpen) {
  services.Add("a", "A");
  services.Add("c", "C");
  Load("[Services]\nName: a\nName: gone\nName: c\n[Menu.Right]\n" + Item("CloseServices") +
       Item("ResetServices") + Item("CloseServices", "ignoreerrors"));
  ASSERT_EQ(ServicesOpen(), std::vector<bool>({true, false, true}));

  // Closing goes in script order: "a" is closed, "gone" raises the error, and "c" is never
  // reached.
  Click(0);
  EXPECT_EQ(ServicesOpen(), std::vector<bool>({false, false, true}));
  EXPECT_EQ(host.errorBoxes, Lines({std::string(kMenuError) + "No service has been opened yet!"}));

  // The missing one is skipped without a word; the others are open again.
  host.errorBoxes.clear();
  Click(1);
  EXPECT_EQ(ServicesOpen(), std::vector<bool>({true, false, true}));
  EXPECT_TRUE(host.errorBoxes.empty());

  // The flag silences the error box but does not carry the action past the missing service: "c" is
  // still open.
  Click(2);
  EXPECT_EQ(ServicesOpen(), std::vector<bool>({false, false, true}));
  EXPECT_TRUE(host.errorBoxes.empty());
}

TEST_F(MainFormBuiltInTest, ClosedServicesDisableTheirItemsUntilReset) {
  services.Add("a", "A");
  Load("[Services]\nName: a\n[Menu.Right]\n" + Item("CloseServices") + Item("ResetServices") +
       "Type: ITEM; Caption: Go; Action: SERVICE; Service: a; ServiceAction: STARTRESUME\n");
  auto& menu = form->Model().rightMenu;
  Click(0);
  // The items' Enabled state is brought up to date when the menu pops up, so the popup handler has
  // to run after each click before the state is read.
  form->LeftRightClickPopupPopup(menu);
  EXPECT_FALSE(menu.Items().at(2)->Enabled);
  Click(1);
  form->LeftRightClickPopupPopup(menu);
  EXPECT_TRUE(menu.Items().at(2)->Enabled);
}

TEST_F(MainFormBuiltInTest, WaitScreenShowsWhenTheHeldReloadRuns) {
  std::vector<std::string> ran;
  Load("[LeftClickAction]\nAction: RestartReadConfig\nAction: TextKey\n");
  const int loads = Loads();
  // Replaced after Load so that the callback serves the click alone. The one warning it expects
  // comes from TextKey, the action listed after the reload, which proves the reload waited for the
  // list.
  host.reloadBehindWaitScreen = [&] {
    // The list has run to its end before the screen comes up.
    EXPECT_EQ(host.warningBoxes.size(), 1u);
    form->ReadConfig();
  };
  form->TrayIconMouseDown(TrayMouseButton::Left);
  EXPECT_EQ(host.waitScreens, Lines({"Update settings !"}));
  EXPECT_EQ(Loads(), loads + 1);
  EXPECT_FALSE(form->ReloadPending());
}

// The settings window's reloads showed the wait text in the screen's own 19-pixel font; they are
// to show it in Tahoma 12 points, and only when LongProcessing asks for the screen at all.
TEST_F(MainFormBuiltInTest, SettingsReloadsShowTheWaitScreenInTheSettingsFont) {
  using shell::WaitScreenFont;
  struct Case {
    const char* what;
    const char* longProcessing;
    bool held;  // asked for while a wait pumps messages
    std::function<void(TMainForm&)> ask;
    Lines waitScreens;
    std::vector<WaitScreenFont> fonts;
  };
  const auto fromSettings = [](TMainForm& f) { f.ReloadFromSettings("Saved !"); };
  const Case cases[] = {
      {"settings, LongProcessing 0", "0", false, fromSettings, {}, {}},
      {"settings, LongProcessing 1",
       "1",
       false,
       fromSettings,
       {"Saved !"},
       {WaitScreenFont::Settings}},
      {"settings, held", "1", true, fromSettings, {"Saved !"}, {WaitScreenFont::Settings}},
      {"RestartReadConfig",
       "1",
       false,
       [](TMainForm& f) { f.ReadConfigWithWaitScreen("Update settings !"); },
       {"Update settings !"},
       {WaitScreenFont::Form}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(std::string("[ScreenWaitMessage]\nLongProcessing=") + c.longProcessing + "\n");
    // Anything the first load showed is discarded, so the lists hold just what the request itself
    // caused.
    host.waitScreens.clear();
    host.waitScreenFonts.clear();
    const int loads = Loads();
    if (c.held) {
      ActionWaitScope waiting;
      c.ask(*form);
      EXPECT_TRUE(form->ReloadPending());
    } else {
      c.ask(*form);
    }
    // A held request runs here, after the scope has ended. For the others nothing is pending, and
    // the count of exactly one load shows that the call does not repeat the reload.
    form->RunPendingReload();
    EXPECT_EQ(Loads(), loads + 1);
    EXPECT_EQ(host.waitScreens, c.waitScreens);
    EXPECT_EQ(host.waitScreenFonts, c.fonts);
    form.reset();
  }
}

TEST_F(MainFormBuiltInTest, ReloadAskedForDuringAWaitRunsWhenTheWaitHasEnded) {
  struct Case {
    const char* what;
    std::function<void(TMainForm&)> ask;
    Lines waitScreens;
  };
  const Case cases[] = {
      {"plain", [](TMainForm& f) { f.ReadConfig(); }, {}},
      {"behind the wait screen",
       [](TMainForm& f) { f.ReadConfigWithWaitScreen("Wait"); },
       {"Wait"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.waitScreens.clear();
    Load("");
    // The load count and the list of wait screens are both checked inside the scope, because a
    // held request must delay the screen as well as the load.
    const int loads = Loads();
    {
      // A wait that pumps messages outside any action of the form (the settings dialog's).
      ActionWaitScope waiting;
      c.ask(*form);
      EXPECT_TRUE(form->ReloadPending());
      form->RunPendingReload();  // what the message loop does: still held
      EXPECT_EQ(Loads(), loads);
      EXPECT_TRUE(host.waitScreens.empty());
    }
    form->RunPendingReload();
    EXPECT_EQ(Loads(), loads + 1);
    EXPECT_EQ(host.waitScreens, c.waitScreens);
    EXPECT_FALSE(form->ReloadPending());
    form.reset();
  }
}

TEST_F(MainFormBuiltInTest, ReloadClickedDuringAServiceWaitRunsOnceAfterIt) {
  auto& web = services.Add("web", "Web");
  // Keeps the start pending for a while, so the action with "waituntilterminated" has to pump
  // messages, which gives the second click its chance.
  web.pendingQueries = 3;
  Load(
      "[Services]\nName: web\n[Menu.Right]\n"
      "Type: ITEM; Caption: Go; Action: SERVICE; Service: web; ServiceAction: STARTRESUME; "
      "Flags: waituntilterminated\n" +
      Item("ReadConfig"));
  const int loads = Loads();
  int clicks = 0;
  actionSeams.pump.onPump = [&] {
    // Only the first pump clicks; later ones return at once, so a single reload is requested
    // however long the wait lasts.
    if (clicks++ > 0) return;
    // The user clicks "ReadConfig" while the start is pending: the service, the action and the
    // item waiting must stay alive.
    Click(1);
    EXPECT_TRUE(form->ReloadPending());
    EXPECT_EQ(Loads(), loads);
  };
  Click(0);
  // Without at least one pump the checks inside the callback would never have run and the test
  // would prove nothing.
  EXPECT_GT(clicks, 0);
  // No explicit RunPendingReload is needed here: the held reload has run by the time the outer
  // click returns.
  EXPECT_EQ(Loads(), loads + 1);
  EXPECT_FALSE(form->ReloadPending());
  EXPECT_TRUE(host.errorBoxes.empty()) << host.errorBoxes.front();
  EXPECT_EQ(services.Find("web")->state, ss::kRunning);
}

// ReadConfig comes first in the list but is held until the list ends. By then Exit has asked for
// termination, so the load count stays where it was.
TEST_F(MainFormBuiltInTest, ExitDuringAHeldReloadDropsTheReload) {
  Load("[LeftClickAction]\nAction: ReadConfig\nAction: Exit\n");
  const int loads = Loads();
  form->TrayIconMouseDown(TrayMouseButton::Left);
  EXPECT_EQ(host.terminationRequests, 1);
  EXPECT_EQ(Loads(), loads);
}

}  // namespace
}  // namespace corvane::testing
