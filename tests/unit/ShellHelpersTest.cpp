// The shell's window-free helpers: the quit switch, the script path, the Windows version text,
// the status passes, the tray icon's picture and the splash screen's status line.
#include <gtest/gtest.h>

#include <optional>

#include "actions/Service.h"
#include "fakes/FakeEnvironment.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServiceControlManager.h"
#include "shell/SplashStatus.h"
#include "shell/Startup.h"
#include "shell/StatusMonitor.h"
#include "shell/TrayPicture.h"
#include "shell/WindowsVersion.h"

namespace corvane::testing {
namespace {

using Args = std::vector<std::string>;

// The near misses mark the limits of the match: "-quitnow" rules out a prefix test, " -quit" rules
// out trimming, and the rows with "-id=x" show that position does not matter.
TEST(ShellStartupTest, QuitSwitchIsTheWholeArgumentInAnyCase) {
  struct Case {
    Args args;
    bool quit;
  } cases[] = {
      {{"-quit"}, true},          {{"-QUIT", "-id=x"}, true},
      {{"-id=x", "-QuIt"}, true}, {{"/quit"}, false},
      {{"-quitnow"}, false},      {{"quit"}, false},
      {{" -quit"}, false},        {{}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HasQuitSwitch(c.args), c.quit) << ::testing::PrintToString(c.args);
}

// An "-id=" without text and a missing switch both give an empty string, so a caller cannot tell
// the two apart.
TEST(ShellStartupTest, QuitIdentityIsTheFirstIdSwitch) {
  EXPECT_EQ(QuitIdentity({"-quit", "-ID=First", "-id=second"}), "First");
  EXPECT_EQ(QuitIdentity({"-quit", "-id="}), "");
  EXPECT_EQ(QuitIdentity({"-quit"}), "");
}

// A path counts as absolute when it starts with a drive letter, colon and backslash, or with two
// backslashes. Anything else is joined to the folder of the executable, and a missing or empty
// switch gives corvane.ini there.
TEST(ShellStartupTest, ScriptPathFromTheSwitch) {
  struct Case {
    std::string argument;
    std::string path;
  } cases[] = {
      {"", "C:\\Corvane\\corvane.ini"},
      {"-scriptfile=", "C:\\Corvane\\corvane.ini"},
      {"-ScriptFile=menu.ini", "C:\\Corvane\\menu.ini"},
      {"-scriptfile=conf\\menu.ini", "C:\\Corvane\\conf\\menu.ini"},
      {"-scriptfile=\\menu.ini", "C:\\Corvane\\menu.ini"},  // exactly one backslash
      {"-scriptfile=D:\\menus\\a.ini", "D:\\menus\\a.ini"},
      {"-scriptfile=d:\\a.ini", "d:\\a.ini"},
      {"-scriptfile=D:a.ini", "C:\\Corvane\\D:a.ini"},  // drive-relative is not absolute
      {"-scriptfile=\\\\server\\share\\a.ini", "\\\\server\\share\\a.ini"},
      {"-scriptfile=\\\\?\\D:\\a.ini", "\\\\?\\D:\\a.ini"},
      {"-scriptfile=\\\\?\\UNC\\server\\share\\a.ini", "\\\\?\\UNC\\server\\share\\a.ini"},
  };
  FakeEnvironment environment;
  environment.executablePath = "C:\\Corvane\\corvane.exe";
  for (const Case& c : cases) {
    // The empty row stands for no arguments at all. In the other rows the switch comes second, so
    // it has to be searched for and not just read from the first place.
    environment.arguments = c.argument.empty() ? Args{} : Args{"-x", c.argument};
    EXPECT_EQ(ResolveScriptPath(environment), c.path) << c.argument;
  }
}

// The builds 21999 and 22000 pin the border between Windows 10 and 11, which share version 10.0.
// An empty DisplayVersion drops its bracket, and a UBR of 0 drops the part after the build: 22000
// and not 22000.0.
TEST(ShellWindowsVersionTest, TextFromVersionAndRegistry) {
  const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  struct Case {
    OsVersion os;
    std::optional<std::string> displayVersion;  // nullopt: the key does not exist
    std::uint32_t ubr;
    std::string text;
  } cases[] = {
      {{10, 0, 22631, true},
       "23H2",
       4037,
       "Windows 11 [Version: 23H2] [Build: 22631.4037] 64 Bits Edition"},
      {{10, 0, 21999, true},
       "21H2",
       1,
       "Windows 10 [Version: 21H2] [Build: 21999.1] 64 Bits Edition"},
      {{10, 0, 22000, true},
       "21H2",
       0,
       "Windows 11 [Version: 21H2] [Build: 22000] 64 Bits Edition"},
      {{10, 0, 19045, false}, "", 3803, "Windows 10 [Build: 19045.3803] 32 Bits Edition"},
      {{6, 1, 7601, false}, std::nullopt, 0, "Windows 7 [Build: 7601] 32 Bits Edition"},
      {{6, 3, 9600, true}, std::nullopt, 0, "Windows 8.1 [Build: 9600] 64 Bits Edition"},
      {{5, 1, 2600, false}, std::nullopt, 0, "Windows XP [Build: 2600] 32 Bits Edition"},
      {{4, 0, 1381, false}, std::nullopt, 0, "Windows NT [Build: 1381] 32 Bits Edition"},
      {{6, 4, 9841, true}, std::nullopt, 0, "Unknown OS (6.4) [Build: 9841] 64 Bits Edition"},
      {{12, 0, 30000, true},
       "25H1",
       7,
       "Unknown OS (12.0) [Version: 25H1] [Build: 30000.7] 64 Bits Edition"},
  };
  for (const Case& c : cases) {
    // A new registry for each row keeps the values of one row out of the next, where the key may
    // have to be missing.
    FakeRegistry registry;
    // An empty string still counts as present here, so the 19045 row writes an empty
    // DisplayVersion together with its UBR; nullopt writes neither.
    if (c.displayVersion) {
      registry.SetString(platform::RegistryHive::LocalMachine, key, "DisplayVersion",
                         *c.displayVersion);
      registry.SetDWord(platform::RegistryHive::LocalMachine, key, "UBR", c.ubr);
    }
    EXPECT_EQ(WindowsVersionText(c.os, registry), c.text);
  }
}

// Services over the fake manager: "run" running, "stop" stopped, "halt" stop pending,
// "gone" not installed (stays closed).
class ShellStatusPassTest : public ::testing::Test {
 protected:
  // The services are built with a pointer to this manager. Members are destroyed in reverse order,
  // so declaring it before the list keeps it alive until the services are gone.
  FakeServiceControlManager manager;
  ServiceList services;
  VariableList variables;
  ReaderOutputs outputs;
  ServiceStatusTables tables;

  // Three different indexes let a test tell from ImageIndex alone which of the three branches the
  // pass took.
  void SetUp() override {
    outputs.TrayIconAllRunning = 10;
    outputs.TrayIconSomeRunning = 11;
    outputs.TrayIconNoneRunning = 12;
  }
  // The name "gone" is not added to the manager, so Open fails for it. The exception is swallowed
  // and the closed service still joins the list, because the passes must count it.
  void AddService(const std::string& name, std::uint32_t state) {
    if (name != "gone") manager.Add(name, name + " display").state = state;
    auto service = std::make_unique<TCvService>(&manager);
    service->ServiceName = name;
    try {
      service->Open();
    } catch (const EServiceException&) {
    }
    services.push_back(std::move(service));
  }
  // Passes within a test share one set of tables, so a pass sees the names an earlier one left;
  // the order of calls is part of what is tested.
  StatusPassResult Pass(StatusPassKind kind) {
    return RunStatusPass(kind, services, outputs, variables, tables);
  }
};

namespace ss = platform::service_state;

TEST_F(ShellStatusPassTest, ImageAndHintByRunningCount) {
  struct Case {
    std::vector<std::uint32_t> states;  // 0: not installed
    int image;
    std::string hint;
  } cases[] = {
      {{ss::kRunning, ss::kStopped, ss::kRunning}, 11, "2 of 3 service(s) running"},
      {{ss::kRunning, ss::kRunning}, 10, "All services running"},
      {{ss::kStopped, ss::kStopPending}, 12, "None of 2 service(s) running"},
      {{ss::kRunning, 0},
       11,
       "1 of 2 service(s) running"},  // a closed service counts as not running
      {{0, 0}, 12, "None of 2 service(s) running"},
      {{}, 12, "None of 0 service(s) running"},
  };
  for (const Case& c : cases) {
    // Only the service list starts afresh. The tables carry over from row to row, so the checks on
    // hint text and count show that each pass writes them anew.
    services.clear();
    // Numbers go to installed services only: the states running and 0 give "svc0" and "gone".
    int i = 0;
    for (std::uint32_t state : c.states)
      AddService(state ? "svc" + std::to_string(i++) : "gone", state);
    const StatusPassResult result = Pass(StatusPassKind::Timer);
    EXPECT_EQ(result.ImageIndex, c.image) << c.hint;
    EXPECT_EQ(result.Hint, c.hint);
    EXPECT_EQ(tables.CurrentHintText, c.hint);
    EXPECT_EQ(tables.ServiceCount, static_cast<int>(c.states.size()));
  }
}

TEST_F(ShellStatusPassTest, HintPlaceholdersInAnyCaseAndVariables) {
  AddService("a", ss::kRunning);
  AddService("b", ss::kStopped);
  auto variable = std::make_unique<TVariable>();
  variable->Name = "CorvanePath";
  variable->SetValue("C:\\Corvane\\");
  variables.push_back(std::move(variable));
  // This replaces the default "1 of 2 service(s) running". With one of two running, %n becomes 1
  // and %t becomes 2 in either case, and the variable's trailing backslash is kept.
  outputs.SomeRunningHint = "%N/%T up, %n of %t in %CorvanePath%";
  EXPECT_EQ(Pass(StatusPassKind::Timer).Hint, "1/2 up, 1 of 2 in C:\\Corvane\\");
  EXPECT_EQ(Pass(StatusPassKind::Reset).Hint, "1/2 up, 1 of 2 in C:\\Corvane\\");
}

TEST_F(ShellStatusPassTest, NameTablesOfTheTwoPasses) {
  AddService("run", ss::kRunning);
  AddService("halt", ss::kStopPending);
  AddService("gone", 0);

  // The Timer pass must run first: it leaves "halt" in the stopped table, which the Reset pass
  // below is then shown not to clear. A name's slot is the service's position in the list, so
  // "halt" has slot 1 though it is the first stopped one.
  Pass(StatusPassKind::Timer);
  EXPECT_EQ(tables.RunningServiceNames[0], "run");
  EXPECT_EQ(tables.RunningServiceNames[1], "");
  EXPECT_EQ(tables.StoppedServiceNames[1], "halt");  // stopping is not running
  EXPECT_EQ(tables.StoppedServiceNames[2], "");      // the timer's pass skips a closed service

  // The splash screen's pass lists every open service as running, the closed one as stopped;
  // names already recorded stay.
  const StatusPassResult reset = Pass(StatusPassKind::Reset);
  EXPECT_EQ(tables.RunningServiceNames[1], "halt");
  EXPECT_EQ(tables.StoppedServiceNames[1], "halt");
  EXPECT_EQ(tables.StoppedServiceNames[2], "gone");
  EXPECT_EQ(reset.ImageIndex, 11);  // still counted by state: one of three running
}

TEST_F(ShellStatusPassTest, ServicesBeyondTheTablesCountButAreNotRecorded) {
  // The names run from s0 to s102, and slot 100 is the highest one checked for a name.
  // ServiceCount still reports 103, so it is no safe limit for reading the tables.
  for (int i = 0; i < 103; ++i) AddService("s" + std::to_string(i), ss::kRunning);
  for (StatusPassKind kind : {StatusPassKind::Timer, StatusPassKind::Reset}) {
    const StatusPassResult result = Pass(kind);
    EXPECT_EQ(result.ImageIndex, 10);
    EXPECT_EQ(result.Hint, "All services running");
    EXPECT_EQ(tables.ServiceCount, 103);
    EXPECT_EQ(tables.RunningServiceNames[100], "s100");
  }
  // The service stopped here is the last one, beyond the recorded slots, yet the hint drops to
  // 102. Counting therefore covers the whole list.
  manager.Find("s102")->state = ss::kStopped;
  EXPECT_EQ(Pass(StatusPassKind::Timer).Hint, "102 of 103 service(s) running");
}

// A TrayIcon file left from an earlier load used to win over the index the status pass chose,
// so after a switch to the TrayIcon...Running indexes the icon never changed again.
TEST(ShellTrayPictureTest, TheChosenIndexWinsOverAFixedIcon) {
  using shell::TrayPicture;
  // An index is usable from 0 up to listCount - 1, so 2 of 3 is taken while -1, 3 of 3 and 0 of 0
  // are not. Only then does the fixed icon decide between Fixed and Fallback.
  struct Case {
    int index, listCount;
    bool fixed;
    TrayPicture shown;
  } cases[] = {
      {2, 3, true, TrayPicture::FromList},   {0, 3, true, TrayPicture::FromList},
      {2, 3, false, TrayPicture::FromList},  {-1, 3, true, TrayPicture::Fixed},
      {3, 3, true, TrayPicture::Fixed},      {0, 0, true, TrayPicture::Fixed},
      {-1, 3, false, TrayPicture::Fallback}, {5, 3, false, TrayPicture::Fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.listCount) +
                 (c.fixed ? ", fixed icon" : ""));
    EXPECT_EQ(shell::ChooseTrayPicture(c.index, c.listCount, c.fixed), c.shown);
  }
}

TEST(ShellSplashTest, StatusLineAndLabels) {
  const SplashCloseTexts texts{"Services Started", "Ready !", "Warning !"};
  struct Case {
    // One pair is one service's slot in the two tables. A single running name is enough for "Ready
    // !", even beside a stopped one; with none, label5 gets the warning. The row with blanks as
    // running name shows that blanks do not count as a name.
    std::vector<std::pair<std::string, std::string>> slots;  // running, stopped
    std::string line, label3, label5;
  } cases[] = {
      // Three services, the second not installed: ons from the last to the first, then offs.
      {{{"zeffoHttp", ""}, {"", "Missing"}, {"ZEFFOSql", ""}},
       "[Sql On] [Http On] [Missing Off] ",
       "Ready !",
       ""},
      {{}, "", "", "Warning !"},
      // The prefix goes wherever it stands, in any case.
      {{{"", "myZeFfOdb"}}, "[mydb Off] ", "", "Warning !"},
      {{{"  ", "blank"}}, "[blank Off] ", "", "Warning !"},
  };
  for (const Case& c : cases) {
    ServiceStatusTables tables;
    tables.ServiceCount = static_cast<int>(c.slots.size());
    tables.CurrentHintText = "hint";
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      tables.RunningServiceNames[i] = c.slots[i].first;
      tables.StoppedServiceNames[i] = c.slots[i].second;
    }
    const SplashCloseView view = BuildSplashCloseView(tables, texts);
    EXPECT_EQ(view.Label4, c.line);
    EXPECT_EQ(view.Label3, c.label3) << c.line;
    EXPECT_EQ(view.Label5, c.label5) << c.line;
    EXPECT_EQ(view.Label1, "Services Started");
    EXPECT_EQ(view.Label2, "hint");
  }
}

TEST(ShellSplashTest, ServiceCountBeyondTheTablesListsOnlyRecordedSlots) {
  ServiceStatusTables tables;
  // Running names are listed from the highest slot down. Finding slot 100 at position 0 therefore
  // proves that nothing was read from the slots a count of 150 would suggest above it.
  tables.ServiceCount = 150;
  tables.RunningServiceNames[100] = "last";
  EXPECT_EQ(BuildSplashCloseView(tables, {}).Label4.find("[last On] "), 0u);
}

}  // namespace
}  // namespace corvane::testing
