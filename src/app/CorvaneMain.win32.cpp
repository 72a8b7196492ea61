// corvane.exe: the start-up sequence, then the message loop of the hidden main window.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <objbase.h>
// clang-format on

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "actions/ActionContext.h"
#include "app/OwnTasks.h"
#include "autostart/AutoStart.h"
#include "certificates/OpenSslStart.h"
#include "core/BackgroundJobs.h"
#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/KnownFolders.h"
#include "platform/MessagePump.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/HtmlWindow.win32.h"
#include "presentation/PromptDialog.win32.h"
#include "settings/SettingsWindow.win32.h"
#include "shell/BusyScreens.win32.h"
#include "shell/MainForm.h"
#include "shell/MainWindow.win32.h"
#include "shell/SplashStatus.h"
#include "shell/Startup.h"
#include "ui/MessageLoop.win32.h"

namespace {

using namespace corvane;

// How long the exit waits for background work to end after asking it to stop.
constexpr std::chrono::seconds kBackgroundJobsDeadline{3};

// An error that stops start-up ends the program; the user learns why from this box.
int ReportFatal(const std::exception& error) {
  const std::string text = "Corvane stopped because of an unexpected error:\r\n[" +
                           std::string(ClassNameOf(error)) + "] " + error.what();
  MessageBoxW(nullptr, platform::win32::Utf8ToWide(text).c_str(), L"Corvane",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
  return 1;
}

// The shell's verbs (the services console, documents) may need COM on the calling thread.
// OLE rather than bare COM: the HTML window's browser control is activated in place.
class ComApartment {
 public:
  ComApartment() : initialised_(SUCCEEDED(OleInitialize(nullptr))) {}
  ~ComApartment() {
    if (initialised_) OleUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

int Run(HINSTANCE instance) {
  auto environment = platform::CreateProcessEnvironment();
  const std::vector<std::string> arguments = environment->Arguments();

  // The uninstaller's call, plain and then elevated: the tasks that start this copy go, no
  // window, nothing else from the command line.
  if (app::HasRemoveOwnTasksSwitch(arguments)) {
    const auto scheduler = platform::CreateSystemTaskScheduler();
    return static_cast<int>(
        app::RunRemoveOwnTasksSwitch(arguments, *scheduler, environment->ExecutablePath()));
  }

  // The settings window's elevated copy: one change of the auto-start task, then the exit code
  // the window reports. No window, no script, nothing else from the command line.
  if (autostart::HasAutoStartSwitch(arguments)) {
    const auto scheduler = platform::CreateSystemTaskScheduler();
    return static_cast<int>(
        autostart::RunAutoStartSwitch(arguments, *scheduler, environment->ExecutablePath()));
  }

  // Read before any window exists; a missing file reads as empty.
  const std::string iniPath = ProgramIniPath(environment->ExecutablePath());
  StartupTexts startup;
  {
    IniFile programIni(iniPath);
    startup = ReadStartupTexts(programIni);
  }

  if (HasQuitSwitch(arguments)) {
    // A script that restarts the program needs to know when the old instance stayed; no
    // instance to close is no failure.
    const auto outcome = CloseRunningInstance(QuitIdentity(arguments));
    return outcome == platform::QuitOutcome::NotClosed ? 1 : 0;
  }

  ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  auto splash = std::make_unique<shell::TSplashScreen>(instance);
  splash->SetLabel(shell::SplashLabel::TitleAppli, startup.TitleApplication);
  splash->SetLabel(shell::SplashLabel::Label1, startup.ServicesStatus1);
  splash->SetLabel(shell::SplashLabel::Label3, startup.WaitMessage1);
  splash->SetLabel(shell::SplashLabel::Label5, "");
  if (startup.LongProcessingScreen == 1) {
    splash->SetAnimationVisible(true);
    splash->Show();
  }

  const platform::SystemServices services;
  MainFormSeams seams;
  static_cast<platform::SystemSeams&>(seams) = services.Seams(*environment);

  // The window outlives the form: the form's destruction still talks to it.
  shell::MainWindow window(instance);
  seams.prompt = presentation::MakePromptDialogHandler(window.Handle(), iniPath);
  // Waits of actions give up when the program is asked to end ("Exit" clicked during a wait,
  // the quit switch of another start). The other action seams are the system's.
  auto pump =
      platform::CreateSystemMessagePump([&window] { return window.TerminationRequested(); });
  // The page of an HTML window runs its lists like every action of the current load, and their
  // errors go to the form's error box; once the form has gone (FormRelease) a click does nothing.
  std::optional<TMainForm> form;
  html::HtmlActionCalls htmlCalls;
  htmlCalls.run = [&form](TCvMultiAction& list) {
    if (form) form->RunAction(list);
  };
  htmlCalls.report = [&form](const std::exception& e) {
    if (form) form->ExceptionMsgBox("Could not perform the HTML window's action", e);
  };
  presentation::HtmlWindows htmlWindows(instance, window.Handle(), std::move(htmlCalls));
  ActionSeams actionSeams;
  actionSeams.pump = pump.get();
  actionSeams.htmlWindows = &htmlWindows;
  ScopedActionSeams installedSeams(actionSeams);

  form.emplace(window, seams);
  window.SetForm(&*form);
  // Whatever way this function is left, the window stops forwarding to the form before it goes.
  struct FormRelease {
    shell::MainWindow& window;
    std::optional<TMainForm>& form;
    ~FormRelease() {
      window.SetForm(nullptr);
      form.reset();
    }
  } release{window, form};
  form->Create();

  // The program's other windows (messages, flash message, PDF viewer, network interface,
  // certificates, task editors) come with the features that use them.

  {
    IniFile programIni(iniPath);
    splash->Close(*form, ReadSplashCloseTexts(programIni));
  }
  splash->Hide();
  splash.reset();

  ui::MessageLoop::Run([&window] { return window.TerminationRequested(); },
                       [&form] {
                         // A reload asked for inside a wait that no action of the form started
                         // is held until the wait ends; nothing waits any more once a message
                         // gets here.
                         if (!form->ReloadPending()) return;
                         try {
                           form->RunPendingReload();
                         } catch (const std::exception& e) {
                           form->ExceptionMsgBox(
                               "Could not reload the configuration (internal error)", e);
                         }
                       });
  // The form goes only now, after the loop (FormRelease), and before the seams and the window.
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int code = 0;
  try {
    certificates::StartOpenSsl();
    code = Run(instance);
  } catch (const std::exception& e) {
    code = ReportFatal(e);
  }
  // Work the windows let go of (an update check, a key being made) may still run. The exit's
  // clean-up (OpenSSL's among it) must not run under it: it gets a moment to end, and what is
  // still running then ends with the process, before any clean-up.
  if (!StopBackgroundJobs(kBackgroundJobsDeadline))
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  return code;
}
