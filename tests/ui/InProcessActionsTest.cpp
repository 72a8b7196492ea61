// Menu items of a script run inside this process against a real test service: each service
// command changes the service, items are enabled by its state, a refused control reaches the
// error box, the built-in actions close and reopen the services, reload behind the wait screen,
// "Exit" ends a wait that is still running and lets the rest of its list run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "actions/ActionContext.h"
#include "support/InProcessProgram.h"
#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/KnownFolders.h"
#include "platform/MessagePump.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"
#include "platform/win32/Win32Util.win32.h"
#include "shell/MainForm.h"
#include "shell/MainWindow.win32.h"
#include "shell/PopupMenu.win32.h"
#include "support/ServiceFixture.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
namespace w = platform::win32;
namespace ss = platform::service_state;

std::string UniqueId() {
  static std::atomic<int> counter{0};
  return "InProcAct_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
}

// The script and the program INI file in a folder of their own, passed with -scriptfile=.
class ScriptFolder {
 public:
  ScriptFolder() : path_(fs::temp_directory_path() / w::Utf8ToWide("corvane-act-" + UniqueId())) {
    fs::create_directories(path_);
  }
  ~ScriptFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const {
    return w::WideToUtf8((path_ / w::Utf8ToWide(name)).wstring());
  }
  void WriteScript(const std::string& text) const {
    std::ofstream(path_ / L"script.ini", std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

// corvane.exe's set-up without the splash: the window, the pump that ends waits when the window
// is asked to end, the form on the script. Error and warning boxes are recorded.
struct Program {
  explicit Program(const std::string& script)
      : environment({"-scriptfile=" + folder.File("script.ini")}, folder.File("corvane.exe")) {
    folder.WriteScript("[Config]\nID=" + UniqueId() +
                       "\nTrayIconAllRunning=0\nTrayIconSomeRunning=1\nTrayIconNoneRunning=2\n" +
                       script);
    window.OnErrorBox = [this](const std::string& text) { errors.push_back(text); };
    window.OnWarningBox = [this](const std::string& text) { warnings.push_back(text); };
    form.emplace(window, system.seams);
    window.SetForm(&*form);
    form->Create();
  }
  ~Program() {
    window.SetForm(nullptr);
    form.reset();
  }

  // Builds the right menu as a pop-up would (refreshed first) and hands back the item with that
  // caption, as the menu's command leads to it.
  MenuItem* Item(const std::wstring& caption) {
    auto& model = form->Model().rightMenu;
    form->LeftRightClickPopupPopup(model);
    auto menu = window.BuildMenu(model, TrayMouseButton::Right);
    for (int i = 0; i < GetMenuItemCount(menu->Handle()); ++i) {
      wchar_t text[256] = {};
      GetMenuStringW(menu->Handle(), static_cast<UINT>(i), text, 256, MF_BYPOSITION);
      if (caption == text) return menu->ItemForCommand(GetMenuItemID(menu->Handle(), i));
    }
    return nullptr;
  }
  void Click(const std::wstring& caption) {
    MenuItem* item = Item(caption);
    ASSERT_NE(item, nullptr) << w::WideToUtf8(caption);
    form->SelectMenuItem(*item);
  }
  // Which of the captions are grayed in a freshly refreshed pop-up.
  std::vector<bool> Grayed(const std::vector<std::wstring>& captions) {
    auto& model = form->Model().rightMenu;
    form->LeftRightClickPopupPopup(model);
    auto menu = window.BuildMenu(model, TrayMouseButton::Right);
    std::vector<bool> grayed;
    for (const auto& caption : captions) {
      bool found = false;
      for (int i = 0; i < GetMenuItemCount(menu->Handle()); ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu->Handle(), static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        if (caption != text) continue;
        found = true;
        grayed.push_back(
            (GetMenuState(menu->Handle(), static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0);
      }
      EXPECT_TRUE(found) << w::WideToUtf8(caption);
    }
    return grayed;
  }

  ScriptFolder folder;
  TestEnvironment environment;
  SystemSeams system{environment};
  shell::MainWindow window{GetModuleHandleW(nullptr)};
  std::unique_ptr<platform::MessagePump> pump =
      platform::CreateSystemMessagePump([this] { return window.TerminationRequested(); });
  ScopedActionSeams installed{ActionSeams{nullptr, nullptr, nullptr, pump.get()}};
  std::optional<TMainForm> form;
  std::vector<std::string> errors, warnings;
};

std::string ServiceItems(const std::string& name) {
  const std::string of = "; Action: service; Service: " + name + "; ServiceAction: ";
  return "[Services]\nName: " + name +
         "\n[Menu.Right]\n"
         "Type: item; Caption: Start" +
         of +
         "startresume; Flags: waituntilterminated\n"
         "Type: item; Caption: Pause" +
         of +
         "pause; Flags: waituntilterminated\n"
         "Type: item; Caption: Continue" +
         of +
         "startresume; Flags: waituntilterminated\n"
         "Type: item; Caption: Stop" +
         of +
         "stop; Flags: waituntilterminated\n"
         "Type: item; Caption: Restart" +
         of + "restart\n";
}

const std::vector<std::wstring> kServiceCaptions = {L"Start", L"Pause", L"Continue", L"Stop",
                                                    L"Restart"};

TEST(InProcessActions, ServiceItemsDriveTheRealService) {
  TestService service;
  Program program(ServiceItems(service.Name()));
  ASSERT_TRUE(program.errors.empty()) << program.errors.front();
  auto scm = platform::CreateSystemServiceControlManager();
  auto handle = scm->OpenService(service.Name(), platform::service_access::kAll);

  struct Step {
    const wchar_t* click;  // null: only look
    std::uint32_t state;
    std::vector<bool> grayed;  // Start, Pause, Continue, Stop, Restart
  };
  const Step steps[] = {
      {nullptr, ss::kStopped, {false, true, false, true, true}},
      {L"Start", ss::kRunning, {true, false, true, false, false}},
      {L"Pause", ss::kPaused, {false, true, false, false, false}},
      {L"Continue", ss::kRunning, {true, false, true, false, false}},
      {L"Restart", ss::kRunning, {true, false, true, false, false}},
      {L"Stop", ss::kStopped, {false, true, false, true, true}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.click ? w::WideToUtf8(step.click) : "before any click");
    if (step.click) program.Click(step.click);
    EXPECT_TRUE(program.errors.empty()) << program.errors.front();
    // The items wait for the end of the pending state; Restart starts without waiting.
    EXPECT_EQ(WaitForState(*handle, step.state).currentState, step.state);
    EXPECT_EQ(program.Grayed(kServiceCaptions), step.grayed);
  }
}

TEST(InProcessActions, RefusedPauseIsReportedInTheErrorBox) {
  TestService service({"--refuse-pause"});
  Program program(ServiceItems(service.Name()));
  program.Click(L"Start");
  auto scm = platform::CreateSystemServiceControlManager();
  auto handle = scm->OpenService(service.Name(), platform::service_access::kAll);
  ASSERT_EQ(WaitForState(*handle, ss::kRunning).currentState, ss::kRunning);
  EXPECT_EQ(program.Grayed({L"Pause", L"Stop"}), std::vector<bool>({true, false}));

  // Grayed, but a command can still arrive for it (a menu built before the state changed).
  program.Click(L"Pause");
  ASSERT_EQ(program.errors.size(), 1u);
  const std::string prefix =
      "Could not execute menu item (internal error)\r\n[Exception] Could not perform service "
      "action:\r\n";
  EXPECT_EQ(program.errors[0].rfind(prefix, 0), 0u) << program.errors[0];
  EXPECT_GT(program.errors[0].size(), prefix.size()) << "the system's text is missing";
  EXPECT_EQ(handle->QueryStatus().currentState, ss::kRunning);
}

TEST(InProcessActions, ClosedServicesCountAsNotRunningUntilReset) {
  TestService service;
  Program program("ServiceCheckInterval=60\n[Messages]\nNoneRunningHint=Nothing of %t runs\n" +
                  ServiceItems(service.Name()) +
                  "Type: item; Caption: Close all; Action: CloseServices\n"
                  "Type: item; Caption: Reopen all; Action: ResetServices\n");
  program.Click(L"Start");
  auto& window = program.window;
  program.form->CheckServicesTimerTimer();
  EXPECT_EQ(window.TrayImageIndex(), 0);
  EXPECT_EQ(window.TrayTip(), L"All services running");

  program.Click(L"Close all");
  program.form->CheckServicesTimerTimer();
  EXPECT_EQ(window.TrayImageIndex(), 2);
  EXPECT_EQ(window.TrayTip(), L"Nothing of 1 runs");
  EXPECT_EQ(program.Grayed(kServiceCaptions), std::vector<bool>(5, true));

  program.Click(L"Reopen all");
  program.form->CheckServicesTimerTimer();
  EXPECT_EQ(window.TrayImageIndex(), 0);
  EXPECT_TRUE(program.errors.empty()) << program.errors.front();
}

TEST(InProcessActions, RestartReadConfigReloadsBehindTheWaitScreen) {
  Program program(
      "ServiceCheckInterval=60\n[Menu.Right]\n"
      "Type: item; Caption: Reload; Action: RestartReadConfig\n"
      "Type: item; Caption: Key; Action: TextKey\n");
  const std::string id = program.form->ID();
  program.folder.WriteScript("[Config]\nID=" + id +
                             "\nTrayIconAllRunning=0\nTrayIconSomeRunning=1\n"
                             "TrayIconNoneRunning=2\nServiceCheckInterval=60\n"
                             "[Messages]\nNoneRunningHint=Reloaded\n[Menu.Right]\n"
                             "Type: item; Caption: Key; Action: TextKey\n");
  program.Click(L"Reload");
  EXPECT_EQ(program.window.TrayTip(), L"Reloaded");
  EXPECT_EQ(FindWindowW(L"CorvaneBusyWindow", nullptr), nullptr) << "the wait screen stayed";
  EXPECT_EQ(program.Item(L"Reload"), nullptr);

  program.Click(L"Key");
  ASSERT_EQ(program.warnings.size(), 1u);
  EXPECT_EQ(program.warnings[0].rfind("A syntax error has occurred.\r", 0), 0u);
  EXPECT_TRUE(program.errors.empty()) << program.errors.front();
}

// "Exit" used to cut its list short: "Exit, then stop the services" left them running. The rest
// of the list runs and the program ends after it.
TEST(InProcessActions, ExitThenStopStopsTheServiceAndEnds) {
  TestService service;
  Program program(ServiceItems(service.Name()) +
                  "Type: item; Caption: Quit; Action: multi; Actions: QuitAll\n[QuitAll]\n"
                  "Action: Exit\nAction: service; Service: " +
                  service.Name() + "; ServiceAction: stop\n");
  program.Click(L"Start");
  auto scm = platform::CreateSystemServiceControlManager();
  auto handle = scm->OpenService(service.Name(), platform::service_access::kAll);
  ASSERT_EQ(WaitForState(*handle, ss::kRunning).currentState, ss::kRunning);

  program.Click(L"Quit");
  EXPECT_TRUE(program.window.TerminationRequested());
  EXPECT_EQ(WaitForState(*handle, ss::kStopped).currentState, ss::kStopped);
  EXPECT_TRUE(program.errors.empty()) << program.errors.front();
}

// A thread timer's procedure has no context: the window to ask to end is put here.
shell::MainWindow* exitTarget = nullptr;
void CALLBACK ExitNow(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (exitTarget) exitTarget->RequestTermination();
}

TEST(InProcessActions, ExitEndsAWaitThatIsStillRunning) {
  TestService service({"--stop-linger=8000"});
  Program program(ServiceItems(service.Name()));
  program.Click(L"Start");
  ASSERT_TRUE(program.errors.empty()) << program.errors.front();

  // "Exit" arrives while the stop is pending (the wait dispatches the timer).
  exitTarget = &program.window;
  SetTimer(nullptr, 0, 300, &ExitNow);
  const auto begin = std::chrono::steady_clock::now();
  program.Click(L"Stop");
  const auto waited = std::chrono::steady_clock::now() - begin;
  exitTarget = nullptr;
  EXPECT_TRUE(program.window.TerminationRequested());
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the wait ran on after the request to end";
  EXPECT_TRUE(program.errors.empty()) << program.errors.front();
}

}  // namespace
}  // namespace corvane::testing
