// corvane.exe: the start-up sequence, then the message loop of the hidden main window.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <exception>
#include <memory>
#include <optional>

#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"
#include "platform/win32/Win32Util.win32.h"
#include "shell/BusyScreens.win32.h"
#include "shell/MainForm.h"
#include "shell/MainWindow.win32.h"
#include "shell/SplashStatus.h"
#include "shell/Startup.h"

namespace {

using namespace corvane;

// An error that stops start-up ends the program; the user learns why from this box.
int ReportFatal(const std::exception& error) {
  const std::string text = "Corvane stopped because of an unexpected error:\r\n[" +
                           std::string(ClassNameOf(error)) + "] " + error.what();
  MessageBoxW(nullptr, platform::win32::Utf8ToWide(text).c_str(), L"Corvane",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
  return 1;
}

int Run(HINSTANCE instance) {
  auto environment = platform::CreateProcessEnvironment();
  const std::vector<std::string> arguments = environment->Arguments();

  // Read before any window exists; a missing file reads as empty.
  const std::string iniPath = ProgramIniPath(environment->ExecutablePath());
  StartupTexts startup;
  {
    IniFile programIni(iniPath);
    startup = ReadStartupTexts(programIni);
  }

  if (HasQuitSwitch(arguments)) {
    shell::CloseRunningInstance(QuitIdentity(arguments));
    return 0;
  }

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

  auto registry = platform::CreateSystemRegistry();
  auto serviceManager = platform::CreateSystemServiceControlManager();
  auto images = platform::CreateSystemImageLoader();
  auto folders = platform::CreateSystemKnownFolders();
  MainFormSeams seams;
  seams.registry = registry.get();
  seams.environment = environment.get();
  seams.serviceManager = serviceManager.get();
  seams.images = images.get();
  seams.folders = folders.get();

  // The window outlives the form: the form's destruction still talks to it.
  shell::MainWindow window(instance);
  TMainForm form(window, seams);
  window.SetForm(&form);
  form.Create();

  // The program's other windows (messages, flash message, PDF viewer, network interface,
  // certificates, task editors) come with the features that use them.

  {
    IniFile programIni(iniPath);
    splash->Close(form, ReadSplashCloseTexts(programIni));
  }
  splash->Hide();
  splash.reset();

  MSG message{};
  while (!window.TerminationRequested()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  try {
    return Run(instance);
  } catch (const std::exception& e) {
    return ReportFatal(e);
  }
}
