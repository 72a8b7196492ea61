// The main form when things go wrong the way they do on a user's machine: a reload of a broken
// script, errors raised while an error box is open, a reload asked for while a menu is open,
// "Exit" chosen in the middle of an action list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Abort.h"
#include "core/Exceptions.h"
#include "fakes/FakeActionSeams.h"
#include "fakes/FakeRegistry.h"
#include "unit/MainFormFixture.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
namespace ss = platform::service_state;
using Lines = std::vector<std::string>;

class MainFormFaultsTest : public MainFormFixture {
 protected:
  FakeActionSeams actionSeams;

  void WriteScript(std::string_view text) { std::ofstream(IniPath(), std::ios::binary) << text; }
  std::vector<std::string> RightCaptions() {
    std::vector<std::string> captions;
    for (const auto& item : form->Model().rightMenu.Items()) captions.push_back(item->Caption);
    return captions;
  }
};

constexpr std::string_view kGood =
    "[Config]\nID=faults\nTrayIconAllRunning=0\nTrayIconSomeRunning=1\nTrayIconNoneRunning=2\n"
    "ServiceCheckInterval=3\n[Services]\nName: web\n"
    "[Menu.Right]\nType: item; Caption: Reload; Action: ReadConfig\nType: item; Caption: Exit; "
    "Action: Exit\n";

// A reload used to clear everything first and then read: a script saved with a typo left the tray
// with empty menus (no Exit) and no status timer.
TEST_F(MainFormFaultsTest, AFailedReloadLeavesTheLastLoadWorking) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::string box;  // the start of the error box; empty: none
  } cases[] = {
      {"syntax error",
       [this] { WriteScript(std::string(kGood) + "Type: item; Caption: Broken; Action: run\n"); },
       "The configuration file contains a syntax error on line 12:\r\n[EParseError] Parameter "
       "\"FileName\" expected"},
      {"script gone", [this] { fs::remove(IniPath()); },
       "Could not load configuration file\r\n[EFileError] Cannot open file"},
      {"prompt cancelled",
       [this] {
         WriteScript(std::string(kGood) +
                     "[Variables]\nType: prompt; Name: P; PromptCaption: c\nType: static; Name: Q; "
                     "Value: %P%\n");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeMainFormHost{};
    services.Add("web", "Web").state = ss::kRunning;
    WriteScript(kGood);
    // Every prompt is cancelled.
    form = std::make_unique<TMainForm>(
        host, MainFormSeams{{&registry, &environment, &services, &images, &folders},
                            [](const PromptRequest&) { return std::optional<std::string>(); }});
    form->Create();
    ASSERT_TRUE(host.errorBoxes.empty());
    ASSERT_TRUE(host.timerEnabled);
    const PopupMenuModel* attached = host.rightMenu;

    c.breakIt();
    host.errorBoxes.clear();
    form->ReadConfig();
    if (c.box.empty()) {
      EXPECT_EQ(host.errorBoxes, Lines{});
    } else {
      ASSERT_EQ(host.errorBoxes.size(), 1u) << c.box;
      EXPECT_EQ(host.errorBoxes[0].substr(0, c.box.size()), c.box);
    }
    EXPECT_EQ(host.terminationRequests, 0);
    EXPECT_EQ(RightCaptions(), Lines({"Reload", "Exit"}));
    EXPECT_EQ(host.rightMenu, attached);
    ASSERT_EQ(form->Model().services.size(), 1u);
    EXPECT_TRUE(form->Model().services[0]->Active());
    EXPECT_TRUE(host.timerEnabled);
    EXPECT_EQ(host.timerInterval, 3000u);
    form->CheckServicesTimerTimer();
    EXPECT_EQ(host.trayHints.back(), "All services running");

    // Mended, the next reload takes.
    WriteScript(std::string(kGood) + "Type: item; Caption: New; Action: None\n");
    form->ReadConfig();
    EXPECT_EQ(RightCaptions(), Lines({"Reload", "Exit", "New"}));
  }
}

TEST_F(MainFormFaultsTest, ErrorsRaisedWhileABoxIsOpenAreShownAfterItOncePerText) {
  // The first box's modal loop dispatches three timer ticks that fail alike and a click that
  // fails otherwise.
  struct NestingHost : FakeMainFormHost {
    std::function<void()> whileOpen;
    void ShowErrorBox(const std::string& text) override {
      errorBoxes.push_back(text);
      if (whileOpen) std::exchange(whileOpen, nullptr)();
    }
  };
  NestingHost nesting;
  TMainForm nested(nesting,
                   MainFormSeams{{&registry, &environment, &services, &images, &folders}, {}});
  WriteScript(kGood);
  nested.Create();
  nesting.whileOpen = [&] {
    for (int i = 0; i < 3; ++i) nested.ExceptionMsgBox("Timer", EOSError(5, "denied"));
    nested.ExceptionMsgBox("Click", Exception("other"));
    nested.ExceptionMsgBox("First", Exception("shown"));  // the text on screen: not again
  };
  nested.ExceptionMsgBox("First", Exception("shown"));
  EXPECT_EQ(nesting.errorBoxes, Lines({"First\r\n[Exception] shown", "Timer\r\n[EOSError] denied",
                                       "Click\r\n[Exception] other"}));
  // Closed, the same text shows again the next time it happens.
  nested.ExceptionMsgBox("Timer", EOSError(5, "denied"));
  EXPECT_EQ(nesting.errorBoxes.size(), 4u);
}

TEST_F(MainFormFaultsTest, ClickListErrorsAreShownInTheErrorBoxFormAndCancelsAreNot) {
  WriteScript(std::string(kGood) +
              "[LeftClickAction]\nAction: None\n[DoubleClickAction]\nAction: None\n");
  NewForm();
  int calls = 0;
  form->OnBuiltInAction = [&calls](TCvBuiltInAction&) {
    if (++calls % 2) throw EInvalidOperation("refused");
    throw EAbort();
  };
  form->Create();
  form->TrayIconMouseDown(TrayMouseButton::Left);
  form->TrayIconDblClick();
  EXPECT_EQ(
      host.errorBoxes,
      Lines({"Could not execute click action (internal error)\r\n[Exception] Could not perform "
             "built-in action:\r\nrefused"}));
}

// A reload that arrived from a tray message dispatched inside the menu loop freed the items the
// open menu pointed at.
TEST_F(MainFormFaultsTest, AnOpenMenuHoldsReloadsBackUntilItsItemHasRun) {
  WriteScript(kGood);
  NewForm().Create();
  ASSERT_EQ(form->StartCycle(), 1);
  form->MenuOpening();
  MenuItem* reload = form->Model().rightMenu.Items().at(0).get();
  form->ReadConfig();  // from a click list while the menu is open
  EXPECT_TRUE(form->ReloadPending());
  EXPECT_EQ(form->Model().rightMenu.Items().at(0).get(), reload);
  form->SelectMenuItem(*reload);  // the chosen item runs before the menu lets go
  EXPECT_EQ(form->StartCycle(), 1);
  form->MenuClosed();
  EXPECT_FALSE(form->ReloadPending());
  EXPECT_EQ(form->StartCycle(), 2);
  EXPECT_TRUE(host.errorBoxes.empty());
}

// "Exit" asks the program to end once the list has run: the list used to stop right after it,
// so "Exit, then stop the services" left the services running.
TEST_F(MainFormFaultsTest, TheRestOfAListRunsAfterExitAndTheProgramEndsAfterIt) {
  auto& web = services.Add("web", "Web");
  constexpr const char* kStopWeb = "Action: SERVICE; Service: web; ServiceAction: STOP\n";
  struct Case {
    const char* name;
    const char* first;  // the item before the stop
    bool exitItem;      // the first item is "Exit" itself (else Exit is chosen while it waits)
  } cases[] = {
      {"Exit, then stop", "Action: Exit\n", true},
      {"Exit chosen while the first item waits", "Action: None\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web.state = ss::kRunning;
    actionSeams.pump.terminationRequested = false;
    WriteScript(std::string(kGood) + "[LeftClickAction]\n" + c.first + kStopWeb);
    NewForm();
    bool clicked = false;
    form->OnBuiltInAction = [&](TCvBuiltInAction& action) {
      if (!clicked) return;
      form->BuiltInActionExecute(action);
      // What the window's end of the message loop does: every wait sees the request from now on.
      actionSeams.pump.terminationRequested = true;
    };
    form->Create();
    const int terminations = host.terminationRequests;
    clicked = true;
    form->TrayIconMouseDown(TrayMouseButton::Left);
    EXPECT_EQ(web.state, ss::kStopped);
    EXPECT_TRUE(host.errorBoxes.empty()) << host.errorBoxes.front();
    EXPECT_EQ(host.terminationRequests, terminations + (c.exitItem ? 1 : 0));
  }
}

// A registry that lets the key be opened but refuses every write (a policy, a full hive).
class WriteRefusingRegistry : public FakeRegistry {
  struct Key : platform::RegistryKey {
    std::optional<platform::RegistryValue> ReadValue(const std::string&) const override {
      return std::nullopt;
    }
    void WriteString(const std::string&, const std::string&) override { Refuse(); }
    void WriteExpandString(const std::string&, const std::string&) override { Refuse(); }
    void WriteDWord(const std::string&, std::uint32_t) override { Refuse(); }
    std::optional<platform::RawRegistryValue> ReadRaw(const std::string&) const override {
      return std::nullopt;
    }
    void WriteRaw(const std::string&, const platform::RawRegistryValue&) override { Refuse(); }
    std::vector<std::string> SubKeyNames() const override { return {}; }
    std::vector<std::string> ValueNames() const override { return {}; }
    void DeleteValue(const std::string&) override { Refuse(); }
    [[noreturn]] static void Refuse() { throw EOSError(1021, "Cannot create a stable subkey."); }
  };

 public:
  std::unique_ptr<platform::RegistryKey> CreateKey(platform::RegistryHive,
                                                   const std::string&) override {
    return std::make_unique<Key>();
  }
};

// The menus' look is not worth the program: a registry that refuses the appearance values is
// reported and the startup list still runs.
TEST_F(MainFormFaultsTest, RefusedAppearanceValuesAreShownAndStartUpGoesOn) {
  WriteRefusingRegistry refusing;
  WriteScript(std::string(kGood) + "[StartupAction]\nAction: None\n");
  form = std::make_unique<TMainForm>(
      host, MainFormSeams{{&refusing, &environment, &services, &images, &folders}, {}});
  int startupRuns = 0;
  form->OnBuiltInAction = [&startupRuns](TCvBuiltInAction&) { ++startupRuns; };
  EXPECT_NO_THROW(form->Create());
  ASSERT_EQ(host.errorBoxes.size(), 1u);
  EXPECT_EQ(host.errorBoxes[0],
            "Could not write the menu appearance settings\r\n[EOSError] Cannot create a stable "
            "subkey.");
  EXPECT_EQ(startupRuns, 1);
  EXPECT_EQ(host.terminationRequests, 0);
}

// Bad style-section entries are found when the configuration loads and when a menu is about to
// open, and shown once each per load, never from inside drawing; the ones that end the program
// end it after their box.
TEST_F(MainFormFaultsTest, StyleSectionProblemsAreShownOncePerLoad) {
  WriteScript(std::string(kGood) + "[TextMenuColor]\nTextKeyColor0=Start,1,2,3,7\n");
  NewForm().Create();
  const std::string bold =
      "The \"TextMenuColor\" section contains a syntax error:\r\nBoldNameMenuColor > 3";
  ASSERT_EQ(host.errorBoxes, std::vector<std::string>{bold});
  // Opening a menu finds it again: already shown since this load.
  MenuStyleState state = form->ReadMenuStyle();
  ASSERT_EQ(state.problems.size(), 1u);
  EXPECT_FALSE(form->ReportStyleProblems(state.problems));
  EXPECT_EQ(host.errorBoxes.size(), 1u);
  ASSERT_EQ(state.rules.itemColors.size(), 1u);  // the entry still colours, its style unchanged
  EXPECT_FALSE(state.rules.itemColors[0].fontStyle.has_value());
  form->ReadConfig();
  EXPECT_EQ(host.errorBoxes.size(), 2u) << "a new load shows it again";
  EXPECT_EQ(host.terminationRequests, 0);

  WriteScript(std::string(kGood) + "[TextMenu]\nTextKey0=Help,1\n");
  form->ReadConfig();
  ASSERT_EQ(host.errorBoxes.size(), 3u);
  EXPECT_EQ(host.errorBoxes[2],
            "Syntax Error:\rVerify Index: TextKey0\rNumber of incorrect items.\rClick Ok to close "
            "the application and fix the error.");
  EXPECT_EQ(host.terminationRequests, 1);
}

// A highlighted item that a message entry names shows the message when clicked, not its action:
// the kind in upper case, the file path cleaned; a kind that is none of the three only warns.
TEST_F(MainFormFaultsTest, MessageItemsShowTheirMessageInsteadOfRunningTheAction) {
  WriteScript(std::string(kGood) + "[Menu.Right]\nType: item; Caption: Help; Action: exit\n");
  NewForm().Create();
  MenuItem& help = *form->Model().rightMenu.Items().at(0);
  const struct {
    const char* kind;
    const char* text;
    const char* shownKind;  // null: the warning instead
    const char* shownText;
  } cases[] = {
      {"Flash", " Hi#13there ", "FLASH", " Hi#13there "},
      {"pdf", " ''C:\\Docs\\Manual.pdf'' ", "PDF", "C:\\Docs\\Manual.pdf"},
      {"Rtf", "note.rtf ", "RTF", "note.rtf"},
      {"HTML", "page.html", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    host.messageWindows.clear();
    host.warningBoxes.clear();
    const presentation::PendingMessage message{1, 9, 0xFF, 0xFFFFFF, 20, c.kind, "Title", c.text};
    form->BindMessageItem(help, message);
    form->SelectMenuItem(help);
    EXPECT_EQ(host.terminationRequests, 0) << "the item's own action ran";
    EXPECT_EQ(form->PendingMessage(), message);
    if (!c.shownKind) {
      EXPECT_TRUE(host.messageWindows.empty());
      EXPECT_EQ(host.warningBoxes,
                std::vector<std::string>{
                    "Syntax error in the TextKey section.\rCheck if FLASH, RTF or PDF Option is "
                    "correct."});
      continue;
    }
    ASSERT_EQ(host.messageWindows.size(), 1u);
    EXPECT_EQ(host.messageWindows[0].kind, c.shownKind);
    EXPECT_EQ(host.messageWindows[0].text, c.shownText);
    EXPECT_EQ(host.messageWindows[0].title, "Title");
  }
  // An RTF file that cannot be read is reported; the program goes on.
  host.messageWindowFails = [] { throw EFileError("Cannot open file \"note.rtf\"."); };
  form->BindMessageItem(help, {0, 9, 0, 0, 0, "RTF", "T", "note.rtf"});
  form->SelectMenuItem(help);
  ASSERT_EQ(host.errorBoxes.size(), 1u);
  EXPECT_NE(host.errorBoxes[0].find("Cannot open file \"note.rtf\"."), std::string::npos);
  EXPECT_EQ(host.terminationRequests, 0);
}

// The start-up update check: only on the first load of a start cycle, only when the user asked
// for it and an http(s) page address is set; one box when the page offers a newer version. A
// CaBundle setting's roots go with the request; roots named but unreadable stop it (the user
// wanted the server checked against them).
TEST_F(MainFormFaultsTest, StartupUpdateCheckAsksOnlyWhenWantedAndSaysOnlyWhatIsNewer) {
  const std::string key = "Software\\corvane64\\Update";
  const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  std::ofstream(dir / "roots.pem", std::ios::binary) << pem;
  std::ofstream(dir / "empty.pem", std::ios::binary) << "not a certificate";
  const std::string roots = (dir / "roots.pem").string();
  const std::string empty = (dir / "empty.pem").string();
  const std::string missing = (dir / "missing.pem").string();
  const struct {
    const char* what;
    const char* checkUpdate;  // null: no value
    const char* pageUrl;
    const std::string* caBundle;  // null: no value
    bool asks;
    const char* asked = nullptr;  // the address asked, when not the one written
  } cases[] = {
      {"wanted", "True", "https://updates.example.org/page.html", nullptr, true},
      {"not wanted", nullptr, "https://updates.example.org/page.html", nullptr, false},
      {"any other text", "true", "https://updates.example.org/page.html", nullptr, false},
      {"no address", "True", "", nullptr, false},
      {"not a web address", "True", "file:///C:/page.html", nullptr, false},
      {"no scheme", "True", "updates.example.org/page.html", nullptr, true,
       "https://updates.example.org/page.html"},
      {"plain http written on purpose", "True", "http://updates.example.org/page.html", nullptr,
       true},
      {"own roots", "True", "https://updates.example.org/page.html", &roots, true},
      {"roots file missing", "True", "https://updates.example.org/page.html", &missing, false},
      {"roots file without a certificate", "True", "https://updates.example.org/page.html", &empty,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registry.DeleteKey(platform::RegistryHive::CurrentUser, key);
    if (c.checkUpdate)
      registry.SetString(platform::RegistryHive::CurrentUser, key, "CheckUpdate", c.checkUpdate);
    registry.SetString(platform::RegistryHive::CurrentUser, key, "PageUrl", c.pageUrl);
    if (c.caBundle)
      registry.SetString(platform::RegistryHive::CurrentUser, key, "CaBundle", *c.caBundle);
    WriteScript(kGood);  // no start count yet: this start begins a cycle
    host.updateChecks.clear();
    host.updateCheckRoots.clear();
    NewForm().Create();
    EXPECT_EQ(host.updateChecks, c.asks ? std::vector<std::string>{c.asked ? c.asked : c.pageUrl}
                                        : std::vector<std::string>{});
    if (c.asks) {
      EXPECT_EQ(host.updateCheckRoots, std::vector<std::string>{c.caBundle ? pem : ""});
    }
    host.updateChecks.clear();
    form->ReadConfig();  // the second load of the cycle
    EXPECT_TRUE(host.updateChecks.empty());
  }
  const struct {
    const char* offered;
    bool read;
    bool box;
  } pages[] = {{"1.2.4", true, true},
               {"1.2.3.4", true, false},
               {"1.2.03.4", true, false},
               {"1.3", false, false},
               {"", true, false}};
  for (const auto& p : pages) {
    host.informationBoxes.clear();
    update::PageRead read;
    read.ok = p.read;
    read.page.productVersion = p.offered;
    form->StartupUpdateCheckDone(read);
    EXPECT_EQ(host.informationBoxes.size(), p.box ? 1u : 0u) << p.offered;
  }
  host.informationBoxes.clear();
  update::PageRead read;
  read.ok = true;
  read.page.productVersion = "2.0";
  form->StartupUpdateCheckDone(read);
  EXPECT_EQ(host.informationBoxes,
            std::vector<std::string>{"New Update Available:\r\nCorvane(zeffomanager)\r\nCurrent "
                                     "Version: 1.2.3.4\r\nNew Version: 2.0."});
}

}  // namespace
}  // namespace corvane::testing
