// Elevation: the token's elevation type, and a program started through the shell's "runas" verb
// whose end is awaited while the calling thread's window messages are served.
#include "platform/Elevation.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/win32/MessageFilters.win32.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::unique_handle;

// Serves the thread's messages until `process` has ended. A quit request is put back for the
// thread's own loop once the wait is over.
void WaitServingMessages(HANDLE process) {
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    const DWORD result =
        quit ? WaitForSingleObject(process, INFINITE)
             : MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (result != WAIT_OBJECT_0 + 1) break;  // ended, or a wait that cannot go on
    MSG message;
    while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(message.wParam);
        break;
      }
      // A modeless window keeps its keys while the elevated program runs.
      if (win32::PreTranslate(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (quit) PostQuitMessage(quitCode);
}

class Win32Elevation : public Elevation {
 public:
  explicit Win32Elevation(HWND owner) : owner_(owner) {}

  bool IsElevated() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    unique_handle owner(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size))
      return false;
    return elevation.TokenIsElevated != 0;
  }

  ElevatedRun RunElevatedAndWait(const std::string& program,
                                 const std::string& parameters) override {
    const std::wstring file = win32::Utf8ToWide(program);
    const std::wstring arguments = win32::Utf8ToWide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC: the call may come from a thread that ends soon after; NO_UI: a failure is
    // reported here, in the program's own words, not in a box of the shell's.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = owner_;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = arguments.c_str();
    info.nShow = SW_HIDE;
    ElevatedRun run;
    if (!ShellExecuteExW(&info)) {
      const DWORD error = GetLastError();
      run.declined = error == ERROR_CANCELLED;
      run.exitCode = error;
      return run;
    }
    if (!info.hProcess) {
      // The shell handed the request on without a process to wait for.
      run.exitCode = ERROR_INVALID_HANDLE;
      return run;
    }
    unique_handle process(info.hProcess);
    WaitServingMessages(process.get());
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) {
      run.exitCode = GetLastError();
      return run;
    }
    run.started = true;
    run.exitCode = code;
    return run;
  }

 private:
  HWND owner_;
};

}  // namespace

std::unique_ptr<Elevation> CreateSystemElevation(void* ownerWindow) {
  return std::make_unique<Win32Elevation>(static_cast<HWND>(ownerWindow));
}

}  // namespace corvane::platform
