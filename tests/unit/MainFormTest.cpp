// The main form over fakes: what a configuration load writes into the program INI file, its two
// error boxes, the single-instance rule, the status passes as the tray icon sees them, click
// dispatch and the pop-up refresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "actions/Service.h"
#include "core/Abort.h"
#include "core/IniFile.h"
#include "shell/SplashStatus.h"
#include "unit/MainFormFixture.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
namespace ss = platform::service_state;
using Lines = std::vector<std::string>;

// Tests change the identity with replace(12, 4, ...): "[Config]\n" takes 9 characters and "ID=" 3,
// so "test" fills offsets 12 to 15. The text ends inside [Config], so a key appended straight
// after it, such as ServiceCheckInterval=5, still belongs to that section.
constexpr std::string_view kConfig = kMainFormConfig;

class MainFormTest : public MainFormFixture {
 protected:
  // Grows over every form a test creates; a test that wants the actions of one step alone has to
  // clear it first.
  std::vector<std::string> builtIns;  // built-in actions run, by script word

  // Binary mode stores \n and \r\n exactly as given. The stream is a temporary that closes at the
  // end of the statement, so a form created on the next line reads the complete file. An existing
  // file is replaced, not appended to.
  static void WriteFile(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Byte for byte, so a comparison also notices changed line ends. A file that cannot be opened
  // reads as an empty string.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  Lines IniLines() const { return ReadTextFile(IniPath()).lines; }
  // Opens the file anew at each call, so it shows what is on disk and not what the form holds in
  // memory. The "<missing>" default tells an absent key from one stored empty, which reads as "".
  std::string IniValue(const std::string& section, const std::string& key) const {
    return IniFile(IniPath()).ReadString(section, key, "<missing>");
  }

  // Hides the fixture's method of the same name to record built-in actions. The handler has to be
  // set before Create, which already runs the startup actions. It passes each action on to
  // BuiltInActionExecute, so a reload or an exit still takes effect after being logged.
  TMainForm& NewForm() {
    MainFormFixture::NewForm();
    form->OnBuiltInAction = [this](TCvBuiltInAction& action) {
      builtIns.emplace_back(BuiltInActionName(action.BuiltInAction));
      form->BuiltInActionExecute(action);
    };
    return *form;
  }
  // Writes the program INI file (the default script) and creates the form on it.
  TMainForm& Load(std::string_view script) {
    // The file has to exist before Create reads it. A second Load in one test replaces the form
    // but not the fakes: boxes, counts and lists in host go on growing unless the test resets
    // them.
    WriteFile(IniPath(), script);
    NewForm().Create();
    return *form;
  }
};

TEST_F(MainFormTest, FirstLoadWritesTheDefaultsInOrderAndTidiesTheFile) {
  // The input carries what tidying changes: lines starting with ";" go and the "!" line stays, "
  // ID = test" loses its indent but keeps the spaces around "=", and the two blank lines before
  // [Messages] become one.
  Load(
      "; before any section\n[Config]\n; a script comment\n! a kept note\n  ID = test\n"
      "TrayIconAllRunning=0\nTrayIconSomeRunning=1\nTrayIconNoneRunning=2\n\n\n[Messages]\n"
      "AllRunningHint=up\n");
  EXPECT_TRUE(host.errorBoxes.empty());
  // The whole file is compared, so the order of sections and keys counts as much as their values.
  // A new default key has to be added here at the place where it is written.
  const Lines expected = {"[Config]",
                          "! a kept note",
                          "ID = test",
                          "TrayIconAllRunning=0",
                          "TrayIconSomeRunning=1",
                          "TrayIconNoneRunning=2",
                          "",
                          "[Messages]",
                          "AllRunningHint=up",
                          "",
                          "[BigMenu]",
                          "BigKey0=NC,0,0",
                          "",
                          "[TextMenu]",
                          "TextKey0=NC,0,8,$000ff9f2,$00D77800,W+0,Flash,NC,NC",
                          "",
                          "[TextMenuColor]",
                          "TextKeyColor0=NC,$000ff9f2,$000ff9f2,$000ff9f2,0",
                          "",
                          "[LeftSeparatorMenuColor]",
                          "LeftSeparatorKeyColor0=NC,$000ff9f2,$000ff9f2,$000ff9f2,0,Arial,8",
                          "",
                          "[RightSeparatorMenuColor]",
                          "RightSeparatorKeyColor0=NC,$000ff9f2,$000ff9f2,$000ff9f2,0,Arial,8",
                          "",
                          "[PromptCustom]",
                          "PromptKey0=Default,10,$00FCFDFE,$00000000,$00FCFDFE,$00000000",
                          "PromptKey1=NC,10,$00F0F0F0,$00000000,$00FCFDFE,$00000000",
                          "",
                          "[ScreenWaitMessage]",
                          "TitleApplication=Corvane",
                          "ServicesStatus1=Start Services",
                          "ServicesStatus2=Services Started",
                          "WaitMessage1=To Be Patient !",
                          "WaitMessage2=Ready !",
                          "WaitMessage3=Warning !",
                          "WaitRestartReadConfig=Update settings !",
                          "LongProcessing=0",
                          "LongProcessingScreen=0",
                          "",
                          "[Timer]",
                          "NumberStart=3",
                          "CountStart=1",
                          "",
                          "[Options]",
                          "Corvane Build=Release",
                          "Corvane Version=1.2.3.4",
                          "Corvane Mode=64 Bits",
                          "Windows Version=" + host.windowsVersion};
  EXPECT_EQ(IniLines(), expected);
  EXPECT_EQ(form->InternalVersionText(), "1.2.3.4");
  EXPECT_EQ(form->IniValues().ReloadWaitText, "Update settings !");
  // What the next start reads before any window exists.
  const IniFile ini(IniPath());
  const StartupTexts startup = ReadStartupTexts(ini);
  EXPECT_EQ(std::tie(startup.LongProcessingScreen, startup.TitleApplication,
                     startup.ServicesStatus1, startup.WaitMessage1),
            std::make_tuple(0, std::string("Corvane"), std::string("Start Services"),
                            std::string("To Be Patient !")));
  const SplashCloseTexts close = ReadSplashCloseTexts(ini);
  EXPECT_EQ(close.ServicesStatus2 + "|" + close.WaitMessage2 + "|" + close.WaitMessage3,
            "Services Started|Ready !|Warning !");
}

TEST_F(MainFormTest, CreateWritesTheAppearanceValuesUnderTheExecutablesKeyKeepingTheUsers) {
  // The fixture's executable is corvane.exe, so the 64 in this key does not come from the file
  // name.
  const std::string key = "Software\\corvane64\\Custom";
  // Stored before the form exists: Create must fill in the values that are absent and leave this
  // one as it is.
  registry.SetString(platform::RegistryHive::CurrentUser, key, "HColorStart", "$000000FF");
  Load(kConfig);
  auto custom = registry.OpenKey(platform::RegistryHive::CurrentUser, key, false);
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->ReadString("HColorStart"), "$000000FF");
  EXPECT_EQ(custom->ReadDWord("StyleMenuItems"), 2u);
  EXPECT_EQ(custom->ReadString("SchedulerStartOnOff"), "False");
  // The certificate page's values too, and again after a reload when the user removed them.
  const std::string selfCert = "Software\\corvane64\\SelfCert";
  // The first round checks what Create wrote. The second deletes the key and calls ReadConfig,
  // which must write the same values again, so the defaults are not tied to the first load.
  for (const bool reload : {false, true}) {
    if (reload) {
      registry.DeleteKey(platform::RegistryHive::CurrentUser, selfCert);
      form->ReadConfig();
    }
    auto cert = registry.OpenKey(platform::RegistryHive::CurrentUser, selfCert, false);
    ASSERT_TRUE(cert) << reload;
    EXPECT_EQ(cert->ReadString("CertValidity_Text"), "366") << reload;
    EXPECT_EQ(cert->ReadDWord("PrivKeyCipher_ItemIndex"), 1u) << reload;
  }
}

TEST_F(MainFormTest, NumericKeysHoldingOtherCharactersGetTheirDefaults) {
  // The field after is the text in the file once the load is done; the two numbers are what the
  // form then works with. Any character other than a digit, a sign included, brings the default: 0
  // for the LongProcessing keys and 3 for NumberStart.
  struct Case {
    std::string section, key, stored, after;
    int longProcessing, longProcessingScreen;
  } cases[] = {
      {"ScreenWaitMessage", "LongProcessing", "1", "1", 1, 0},
      {"ScreenWaitMessage", "LongProcessing", "yes", "0", 0, 0},
      {"ScreenWaitMessage", "LongProcessing", "-1", "0", 0, 0},
      {"ScreenWaitMessage", "LongProcessingScreen", "1", "1", 0, 1},
      {"ScreenWaitMessage", "LongProcessingScreen", "1 ", "1", 0, 1},  // trimmed when read
      {"ScreenWaitMessage", "LongProcessingScreen", "1.0", "0", 0, 0},
      {"ScreenWaitMessage", "LongProcessingScreen", "", "", 0, 0},  // empty: kept, reads as 0
      {"Timer", "NumberStart", "7", "7", 0, 0},
      {"Timer", "NumberStart", "x3", "3", 0, 0},
      {"Timer", "NumberStart", "+3", "3", 0, 0},
      {"ScreenWaitMessage", "WaitMessage2", "12 !", "12 !", 0, 0},  // text keys are not checked
  };
  // Each case overwrites the whole INI file and creates a new form, so no repaired value is
  // carried over to the next case.
  for (const Case& c : cases) {
    Load(std::string(kConfig) + "[" + c.section + "]\n" + c.key + "=" + c.stored + "\n");
    EXPECT_EQ(IniValue(c.section, c.key), c.after) << c.key << "=" << c.stored;
    EXPECT_EQ(form->IniValues().LongProcessing, c.longProcessing) << c.key << "=" << c.stored;
    EXPECT_EQ(form->IniValues().LongProcessingScreen, c.longProcessingScreen)
        << c.key << "=" << c.stored;
  }
}

// The cycle is the stored CountStart plus one. It is stored back unless it exceeds NumberStart, in
// which case 0 is stored. With the default NumberStart of 3 the cycles 1, 2 and 3 are stored as
// they are, 4 is stored as 0, and the next load is cycle 1 again.
TEST_F(MainFormTest, StartCycleCounter) {
  struct Case {
    std::string timer;  // the [Timer] section as stored before the first load
    // 64 bits wide because the last case counts one past 2147483647. That cycle, 2147483648, is
    // above its NumberStart of 1, so 0 is stored and the following load gives 1.
    std::vector<std::int64_t> cycles;
    Lines countStart;  // CountStart after each load
  } cases[] = {
      {"", {1, 2, 3, 4, 1}, {"1", "2", "3", "0", "1"}},
      {"[Timer]\nNumberStart=0\n", {1, 1, 1}, {"0", "0", "0"}},
      {"[Timer]\nCountStart=a\n", {1, 2}, {"1", "2"}},
      {"[Timer]\nNumberStart=1\nCountStart=2147483647\n", {2147483648, 1}, {"0", "1"}},
  };
  for (const Case& c : cases) {
    Load(std::string(kConfig) + c.timer);
    Lines countStart;
    std::vector<std::int64_t> cycles;
    for (std::size_t i = 0; i < c.cycles.size(); ++i) {
      // Create has already done the first load, so n cycles take n - 1 reloads.
      if (i > 0) form->ReadConfig();
      cycles.push_back(form->StartCycle());
      countStart.push_back(IniValue("Timer", "CountStart"));
    }
    EXPECT_EQ(cycles, c.cycles) << c.timer;
    EXPECT_EQ(countStart, c.countStart) << c.timer;
  }
}

TEST_F(MainFormTest, OptionsSectionIsRewrittenAtEveryLoad) {
  Load(std::string(kConfig) + "[Options]\nOld=1\nCorvane Version=0.9\n");
  // Changed between the two loads, so the checks below pass only if the reload asks the host again
  // instead of reusing what it learned at the start.
  host.fileVersion = "2.0.0.1";
  host.windowsVersion = "Windows 10 [Build: 19045] 64 Bits Edition";
  form->ReadConfig();
  const IniFile ini(IniPath());
  // The complete key list: "Old" is gone because the section is replaced as a whole and not merged
  // with what was stored.
  EXPECT_EQ(ini.ReadSection("Options"),
            Lines({"Corvane Build", "Corvane Version", "Corvane Mode", "Windows Version"}));
  EXPECT_EQ(ini.ReadString("Options", "Corvane Version", ""), "2.0.0.1");
  EXPECT_EQ(ini.ReadString("Options", "Windows Version", ""), host.windowsVersion);
  EXPECT_EQ(form->InternalVersionText(), "2.0.0.1");
}

TEST_F(MainFormTest, RelativeScriptFileIsFoundBesideTheProgramAndLeftAlone) {
  // The program's folder joined with one backslash: on this host that is a file name holding a
  // backslash, next to the program's folder.
  const std::string scriptPath = (dir / "bin").string() + "\\menu.ini";
  // The identity differs from the usual "test", so the ID check below proves that this file was
  // read and not the program INI file.
  WriteFile(scriptPath,
            "; stays in the script\n" + std::string(kConfig).replace(12, 4, "fromscript"));
  const std::string scriptBefore = ReadFile(scriptPath);
  // With a separate script the program INI file has no [Config] of its own. It is still tidied and
  // given the defaults, while the script must stay unchanged down to its comment.
  WriteFile(IniPath(), "[Extra]\n; dropped\nkey = value\n");
  environment.arguments = {"-ScriptFile=menu.ini"};
  NewForm().Create();

  EXPECT_TRUE(host.errorBoxes.empty());
  EXPECT_EQ(form->ID(), "fromscript");
  EXPECT_EQ(ReadFile(scriptPath), scriptBefore);
  const Lines lines = IniLines();
  // Stops the test here if the file is shorter, since begin() + 3 below would run past the end.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), Lines({"[Extra]", "key = value", ""}));
  // The start counter goes into the program INI file even when the script is another file, and the
  // script's own settings are not copied along with it.
  EXPECT_EQ(IniValue("Timer", "CountStart"), "1");
  EXPECT_EQ(IniValue("Config", "ID"), "<missing>");
}

TEST_F(MainFormTest, ScriptThatCannotBeLoadedEndsTheProgram) {
  // First the default script is absent, then one named on the command line. The switch is in lower
  // case here and in mixed case in the test above, so its case does not matter.
  struct Case {
    Lines arguments;
    std::string path;
  } cases[] = {
      {{}, IniPath()},
      {{"-scriptfile=nowhere.ini"}, (dir / "bin").string() + "\\nowhere.ini"},
  };
  for (const Case& c : cases) {
    // Starts each case with empty records; otherwise the second would see two boxes and two
    // termination requests.
    host = FakeMainFormHost{};
    environment.arguments = c.arguments;
    NewForm().Create();
    EXPECT_EQ(host.errorBoxes,
              Lines({"Could not load configuration file\r\n[EFileError] Cannot open file \"" +
                     c.path + "\": the file does not exist"}));
    EXPECT_EQ(host.terminationRequests, 1);
    EXPECT_EQ(host.trayActivations, 0);
    // The mutex is named after the identity, which comes from the script, so there is no name to
    // claim when the script cannot be read.
    EXPECT_TRUE(host.mutexNames.empty());
    EXPECT_FALSE(fs::exists(IniPath()));  // nothing written
  }
}

TEST_F(MainFormTest, SyntaxErrorNamesTheLineAndTheStartupActionsStillRun) {
  services.Add("svc", "Service");
  // The last item asks for the run action without its FileName parameter. The sections before it
  // are valid, so the service and the startup action have been read by the time the parser stops.
  Load(std::string(kConfig) +                                        // lines 1-5
       "[Services]\nName: svc\n"                                     // 6-7
       "[StartupAction]\nAction: None\n"                             // 8-9
       "[Menu.Right]\nType: item; Caption: Broken; Action: run\n");  // 10-11
  EXPECT_EQ(host.errorBoxes, Lines({"The configuration file contains a syntax error on line 11:\r\n"
                                    "[EParseError] Parameter \"FileName\" expected"}));
  EXPECT_EQ(host.terminationRequests, 1);
  EXPECT_EQ(host.trayActivations, 0);
  EXPECT_TRUE(host.mutexNames.empty());
  EXPECT_EQ(form->Model().services.size(), 1u);  // what was read before the error stays
  EXPECT_EQ(builtIns, Lines({"None"}));
  EXPECT_EQ(IniValue("Options", "Corvane Build"), "Release");  // written before the read
}

TEST_F(MainFormTest, SingleInstance) {
  // First instance: the mutex and the title carry the identity.
  Load(kConfig);
  // These lists hold one entry per call, so comparing them whole also proves that a call was not
  // repeated.
  EXPECT_EQ(host.mutexNames, Lines({"test"}));
  EXPECT_EQ(host.captions, Lines({"Corvane[test]"}));
  EXPECT_EQ(host.trayActivations, 1);
  EXPECT_EQ(host.terminationRequests, 0);

  // A reload with another identity changes neither.
  WriteFile(IniPath(), std::string(kConfig).replace(12, 4, "other"));
  // The form takes over the new identity, but the mutex and the title keep the one the program
  // started with. The icon is activated at each load, hence the count of 2 below.
  form->ReadConfig();
  EXPECT_EQ(form->ID(), "other");
  EXPECT_EQ(host.mutexNames, Lines({"test"}));
  EXPECT_EQ(host.captions, Lines({"Corvane[test]"}));
  EXPECT_EQ(host.trayActivations, 2);

  // A second instance of the same identity ends, without icon or timer; its startup actions run.
  host = FakeMainFormHost{};
  // Has to be set after host is replaced and before Load, because the instance check takes place
  // inside Create.
  host.mutexAlreadyExists = true;
  Load(std::string(kConfig) + "ServiceCheckInterval=5\n[StartupAction]\nAction: None\n");
  EXPECT_EQ(host.mutexNames, Lines({"test"}));
  EXPECT_TRUE(host.captions.empty());
  EXPECT_EQ(host.terminationRequests, 1);
  EXPECT_EQ(host.trayActivations, 0);
  EXPECT_FALSE(host.timerEnabled);
  EXPECT_EQ(builtIns, Lines({"None"}));
}

// At logon one service that would not stop took the whole tray program down with it.
TEST_F(MainFormTest, FailingStartupActionIsShownAndTheProgramRunsOn) {
  // Exit stands second so that it would show if the list went on: runs would be 2.
  WriteFile(IniPath(), std::string(kConfig) + "[StartupAction]\nAction: None\nAction: Exit\n");
  // The handler below replaces the recording one. It has to be put in between NewForm and Create,
  // since the startup actions run within Create.
  NewForm();
  int runs = 0;
  form->OnBuiltInAction = [&runs](TCvBuiltInAction&) {
    ++runs;
    throw EInvalidOperation("refused");
  };
  EXPECT_NO_THROW(form->Create());
  EXPECT_EQ(runs, 1);  // the rest of the list is skipped
  // The exception arrives wrapped: the outer text names the built-in action, the original message
  // follows on its own line, and the class shown is that of the wrapper, not EInvalidOperation.
  EXPECT_EQ(
      host.errorBoxes,
      Lines({"Could not execute startup action (internal error)\r\n[Exception] Could not perform "
             "built-in action:\r\nrefused"}));
  // Unlike a script that cannot be read, a failed startup action does not ask the program to end,
  // and the icon still appears.
  EXPECT_EQ(host.terminationRequests, 0);
  EXPECT_EQ(host.trayActivations, 1);
}

TEST_F(MainFormTest, TimerPassSetsTheIconOnlyWhenItChanges) {
  services.Add("a", "A").state = ss::kRunning;
  services.Add("b", "B");
  Load(std::string(kConfig) + "ServiceCheckInterval=5\n[Services]\nName: a\nName: b\n");
  EXPECT_EQ(host.timerStates.front(), false);  // off while loading
  EXPECT_TRUE(host.timerEnabled);
  // The script gives the interval in seconds, the host's timer takes milliseconds: 5 becomes 5000.
  EXPECT_EQ(host.timerInterval, 5000u);
  // Create has already made one pass. With a running and b stopped the state is "some running",
  // which kMainFormConfig maps to index 1.
  EXPECT_EQ(host.trayImageIndexes, std::vector<int>({1}));
  EXPECT_EQ(host.trayHints, Lines({"1 of 2 service(s) running"}));

  form->CheckServicesTimerTimer();
  EXPECT_EQ(host.trayImageIndexes, std::vector<int>({1}));
  // The hint is set again at each pass, even with the same text; the image index is held back
  // until it differs from the last one.
  EXPECT_EQ(host.trayHints.size(), 2u);

  services.Find("b")->state = ss::kRunning;
  form->CheckServicesTimerTimer();
  form->ResetTimer();
  // Both services run now, so the index changes once to TrayIconAllRunning, which is 0. ResetTimer
  // straight after the pass must not add a second 0.
  EXPECT_EQ(host.trayImageIndexes, std::vector<int>({1, 0}));
  EXPECT_EQ(host.trayHints.back(), "All services running");
  EXPECT_EQ(form->TrayImageIndex(), 0);
  EXPECT_EQ(form->StatusTables().RunningServiceNames[1], "b");
}

// A reload that switched from a TrayIcon file to the TrayIcon...Running indexes kept the old file
// in front of the indexes, so the icon no longer followed the services until a restart; the
// switch back left the last index in front of the new file.
TEST_F(MainFormTest, AReloadThatChangesHowTheIconIsChosenShowsTheNewChoice) {
  images.files["C:\\Stack\\tray.ico"] = {};
  services.Add("a", "A").state = ss::kRunning;
  const std::string rest = "ServiceCheckInterval=5\n[Services]\nName: a\n";
  // Same interval and service as byIndex. The two scripts differ in how the icon is chosen: one
  // file for all states here, one index per state there.
  const std::string fixedIcon = "[Config]\nID=test\nTrayIcon=C:\\Stack\\tray.ico\n" + rest;
  const std::string byIndex = std::string(kConfig) + rest;
  Load(fixedIcon);
  ASSERT_NE(host.trayIcon, nullptr);
  EXPECT_NE(host.trayIcon->Icon, nullptr);
  // Passes do run with this script, but a fixed icon does not follow the services, so no index is
  // set.
  EXPECT_TRUE(host.trayImageIndexes.empty());

  WriteFile(IniPath(), byIndex);
  form->ReadConfig();
  ASSERT_TRUE(host.errorBoxes.empty()) << host.errorBoxes.front();
  EXPECT_EQ(host.trayIcon->Icon, nullptr) << "the earlier file would hide the indexes";
  // The one listed service runs, which counts as all running, so the index is 0.
  EXPECT_EQ(host.trayImageIndexes, std::vector<int>({0}));

  WriteFile(IniPath(), fixedIcon);
  form->ReadConfig();
  EXPECT_NE(host.trayIcon->Icon, nullptr);
  // The -1 withdraws the earlier index, so that the file's icon is what shows.
  EXPECT_EQ(host.trayImageIndexes, std::vector<int>({0, -1}));
  EXPECT_EQ(form->TrayImageIndex(), -1);
}

// The script has no ServiceCheckInterval. The icon still appears, but without a pass it gets
// neither an index nor a hint, although the listed service is running.
TEST_F(MainFormTest, WithoutIntervalNoPassRuns) {
  services.Add("a", "A").state = ss::kRunning;
  Load(std::string(kConfig) + "[Services]\nName: a\n");
  EXPECT_FALSE(host.timerEnabled);
  EXPECT_TRUE(host.trayImageIndexes.empty());
  EXPECT_TRUE(host.trayHints.empty());
  EXPECT_EQ(host.trayActivations, 1);
}

TEST_F(MainFormTest, PopupRefreshEnablesItemsAndShowsServiceStates) {
  services.Add("run", "Web Server").state = ss::kRunning;
  services.Add("held", "Paused One").state = ss::kPaused;
  services.Add("off", "Stopped One");
  services.Add("slow", "Starting One").state = ss::kStartPending;
  // "gone" is listed but was not added to the fake, so it cannot be opened. "Nothing" names a
  // submenu that has no section of its own.
  Load(std::string(kConfig) +
       "ServiceGlyphRunning=3\nServiceGlyphPaused=4\nServiceGlyphStopped=5\n"
       "[Services]\nName: run\nName: held\nName: off\nName: slow\nName: gone\n"
       "[Menu.Left]\n"
       "Type: ITEM; Caption: Start; Action: SERVICE; Service: run; ServiceAction: STARTRESUME\n"
       "Type: SERVICESUBMENU; Service: run; SubMenu: Ctl\n"
       "Type: SERVICESUBMENU; Caption: Mine; Service: held; SubMenu: Ctl\n"
       "Type: SERVICESUBMENU; Service: off; SubMenu: Ctl\n"
       "Type: SERVICESUBMENU; Service: slow; SubMenu: Ctl\n"
       "Type: SERVICESUBMENU; Service: gone; SubMenu: Ctl\n"
       "Type: SERVICESUBMENU; Service: run; SubMenu: Nothing\n"
       "[Ctl]\nType: ITEM; Caption: Stop; Action: SERVICE; Service: run; ServiceAction: STOP\n");
  ASSERT_EQ(host.errorBoxes, Lines());
  PopupMenuModel& menu = form->Model().leftMenu;
  ASSERT_EQ(menu.Items().size(), 7u);
  // Both values are set wrong on purpose. The 7 must survive, because the refresh leaves the item
  // of an unopenable service alone; the disabled Stop item must come back, because its service is
  // running.
  menu.Items()[5]->ImageIndex = 7;  // as a drawing of the menu may have left it
  menu.Items()[1]->Children[0]->Enabled = false;
  form->LeftRightClickPopupPopup(menu);

  // Image -1 means no glyph. The numbers 3, 4 and 5 are the ServiceGlyph values from the script
  // for running, paused and stopped.
  struct Expect {
    std::string caption;
    int image;
    bool enabled;
  } expected[] = {
      {"Start", -1, false},     // the service runs already
      {"Web Server", 3, true},  // empty caption: the display name
      {"Mine", 4, true},        // a caption of its own stays
      {"Stopped One", 5, true},
      {"Starting One", -1, true},  // pending: no glyph
      {"", 7, true},               // could not be opened: left as it was
      {"Web Server", 3, true},     // no items: still the service's submenu, never an action
  };
  for (std::size_t i = 0; i < 7; ++i) {
    const MenuItem& item = *menu.Items()[i];
    EXPECT_EQ(item.Caption, expected[i].caption) << i;
    EXPECT_EQ(item.ImageIndex, expected[i].image) << i;
    EXPECT_EQ(item.Enabled, expected[i].enabled) << i;
  }
  EXPECT_TRUE(menu.Items()[1]->Children[0]->Enabled);  // nested items are refreshed too

  // Clearing the menus frees the actions but not the services their submenus point to.
  form->ClearMenus();
  EXPECT_TRUE(menu.Items().empty());
  EXPECT_EQ(form->Model().services[0]->DisplayName(), "Web Server");
}

TEST_F(MainFormTest, ClickDispatch) {
  Load(std::string(kConfig) +
       "[LeftClickAction]\nAction: None\n[DoubleClickAction]\nAction: DoNotRemove\n");
  // The left button runs its list, so only the right button opens a menu.
  EXPECT_EQ(host.leftMenu, nullptr);
  // There is no list for the right button, so its menu is handed to the host, which opens it. That
  // is why the right click below runs no action.
  EXPECT_EQ(host.rightMenu, &form->Model().rightMenu);

  // The order matters, since the steps share one form: the first double click sets
  // DoubleClickGuard, the second finds it set and runs nothing, and the last clears it by hand
  // before clicking again.
  struct Step {
    std::function<void()> click;
    Lines ran;
  } steps[] = {
      {[&] { form->TrayIconMouseDown(TrayMouseButton::Left); }, {"None"}},
      {[&] { form->TrayIconMouseDown(TrayMouseButton::Right); }, {}},
      {[&] { form->TrayIconMouseDown(TrayMouseButton::Middle); }, {}},
      {[&] { form->TrayIconDblClick(); }, {"DoNotRemove"}},
      {[&] { form->TrayIconDblClick(); }, {}},  // the guard holds until the settings dialog closes
      {[&] {
         form->DoubleClickGuard = false;
         form->TrayIconDblClick();
       },
       {"DoNotRemove"}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    builtIns.clear();
    steps[i].click();
    EXPECT_EQ(builtIns, steps[i].ran) << "step " << i;
  }
}

// An action whose effect is whatever function the test passes in, so any exception can be raised
// from inside a menu item.
class ThrowingAction : public TCvAction {
 public:
  explicit ThrowingAction(std::function<void()> fail) : fail_(std::move(fail)) {}
  ActionKind Kind() const override { return ActionKind::Run; }
  void ExecuteAction() override { fail_(); }

 private:
  std::function<void()> fail_;
};

TEST_F(MainFormTest, MenuItemErrorsAreReportedAndCancelsAreNot) {
  Load(kConfig);
  // A service exception is shown under its own class name, a standard exception as plain
  // [Exception]. EAbort means that the user cancelled and shows nothing, just like an action that
  // succeeds.
  struct Case {
    std::function<void()> fail;
    Lines boxes;
  } cases[] = {
      {[] { throw EServiceException("The service did not respond"); },
       {"Could not execute menu item (internal error)\r\n[EServiceException] The service did not "
        "respond"}},
      {[] { throw std::runtime_error("plain"); },
       {"Could not execute menu item (internal error)\r\n[Exception] plain"}},
      {[] { throw EAbort(); }, {}},
      {[] {}, {}},
  };
  for (const Case& c : cases) {
    host.errorBoxes.clear();
    MenuItem item;
    // The item owns its action, which is freed with the item at the end of each round.
    item.Tag = std::make_unique<ThrowingAction>(c.fail);
    form->SelectMenuItem(item);
    EXPECT_EQ(host.errorBoxes, c.boxes);
  }
  // An item with children runs nothing.
  MenuItem parent;
  // This action throws if it is run, so an empty box list below proves that it was not.
  parent.Tag = std::make_unique<ThrowingAction>([] { throw std::runtime_error("ran"); });
  parent.Children.push_back(std::make_unique<MenuItem>());
  host.errorBoxes.clear();
  form->SelectMenuItem(parent);
  EXPECT_TRUE(host.errorBoxes.empty());
}

TEST_F(MainFormTest, ReloadAskedForByAnActionRunsWhenTheActionHasReturned) {
  Load(std::string(kConfig) +
       "[LeftClickAction]\nAction: ReadConfig\nAction: None\n"
       "[Menu.Right]\nType: ITEM; Caption: Reload; Action: ReadConfig\n");
  // StartCycle serves as a load counter here: it goes up by one per load, and with the default
  // NumberStart of 3 it does not wrap within this test.
  ASSERT_EQ(form->StartCycle(), 1);
  form->TrayIconMouseDown(TrayMouseButton::Left);
  EXPECT_EQ(builtIns, Lines({"ReadConfig", "None"}));  // the list ran to its end first
  EXPECT_EQ(form->StartCycle(), 2);
  EXPECT_FALSE(form->ReloadPending());

  // The item that asks for the reload is freed by it: only after its action has returned.
  MenuItem& item = *form->Model().rightMenu.Items().at(0);
  // The reload happens before this call returns and rebuilds the menus, so item refers to a freed
  // object afterwards and must not be used again.
  item.OnClick(item);
  EXPECT_EQ(form->StartCycle(), 3);
  EXPECT_TRUE(host.errorBoxes.empty());
}

TEST_F(MainFormTest, ExitRequestsTermination) {
  Load(std::string(kConfig) + "[Menu.Right]\nType: ITEM; Caption: Quit; Action: Exit\n");
  MenuItem& item = *form->Model().rightMenu.Items().at(0);
  form->SelectMenuItem(item);
  // The form asks its host to end the program and does not end the process itself, which is why
  // the test can go on and count the request.
  EXPECT_EQ(host.terminationRequests, 1);
}

}  // namespace
}  // namespace corvane::testing
