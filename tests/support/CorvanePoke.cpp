// corvane-poke: what the demo script needs done from inside Wine, one command per run.
//
//   corvane-poke install-service NAME DISPLAY-NAME EXE [ARG...]
//        registers a demand-start service, or points an existing one at EXE again
//   corvane-poke stop-service NAME [TIMEOUT-MS]
//        stops the service if it runs and waits for it; a missing service is no error
//   corvane-poke open-menu TITLE left|right [TIMEOUT-MS [DOWNS [choose]]]
//        waits for the window titled TITLE and for its program's start-up to end, clicks the
//        tray icon there (the icon's callback message: press, then release) and waits until a
//        pop-up menu of that program is visible; fails at once, printing its text, when a
//        message box captioned "Corvane" shows instead; then presses the Down key DOWNS times,
//        and with "choose" the Enter key
//   corvane-poke close-menu TITLE
//        presses Escape on the open pop-up menu of the program whose window is titled TITLE
//   corvane-poke select-tab TITLE INDEX [TIMEOUT-MS]
//        waits for a visible window titled TITLE that holds a tab control and clicks its tab
//        INDEX (from 0); succeeds once that tab is selected and the window shows another page
//   corvane-poke end-program EXE
//        ends the processes started from EXE (a full path), for a demo that cannot be asked
//   corvane-poke stand-in-window CLASS TITLE SECONDS
//        shows a top-level window of class CLASS titled TITLE for SECONDS seconds, deaf to
//        WM_CLOSE, and prints "shown" once it is there: another program's window that bears
//        Corvane's title, or (of Corvane's class) a Corvane that will not end
//
// Exit code 0 on success, 1 on failure (with a line on standard error), 2 on a bad command line.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <tlhelp32.h>  // needs <windows.h> first
// clang-format on

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "shell/TrayProtocol.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

int Fail(const wchar_t* what, DWORD error = GetLastError()) {
  std::fwprintf(stderr, L"corvane-poke: %ls (error %lu)\n", what, error);
  return 1;
}

std::wstring Quote(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (wchar_t c : argument) quoted += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
  return quoted + L"\"";
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  return corvane::testing::WaitUntil(condition, std::chrono::milliseconds(timeoutMs),
                                     std::chrono::milliseconds(20));
}

int InstallService(const std::vector<std::wstring>& args) {
  if (args.size() < 3) return 2;
  std::wstring binaryPath = Quote(args[2]);
  for (std::size_t i = 3; i < args.size(); ++i) binaryPath += L" " + Quote(args[i]);
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return Fail(L"cannot open the service manager");
  SC_HANDLE service =
      CreateServiceW(manager, args[0].c_str(), args[1].c_str(), SERVICE_ALL_ACCESS,
                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                     binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!service && GetLastError() == ERROR_SERVICE_EXISTS) {
    service = OpenServiceW(manager, args[0].c_str(), SERVICE_ALL_ACCESS);
    if (service && !ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                         SERVICE_ERROR_NORMAL, binaryPath.c_str(), nullptr, nullptr,
                                         nullptr, nullptr, nullptr, args[1].c_str())) {
      CloseServiceHandle(service);
      service = nullptr;
    }
  }
  const DWORD error = GetLastError();
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service ? 0 : Fail(L"cannot register the service", error);
}

int StopService(const std::vector<std::wstring>& args) {
  if (args.empty()) return 2;
  const DWORD timeout = args.size() > 1 ? std::wcstoul(args[1].c_str(), nullptr, 10) : 20000;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return Fail(L"cannot open the service manager");
  SC_HANDLE service = OpenServiceW(manager, args[0].c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS);
  CloseServiceHandle(manager);
  if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? 0 : Fail(L"cannot open");
  auto state = [&] {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
  };
  bool stopped = state() == SERVICE_STOPPED;
  if (!stopped) {
    SERVICE_STATUS ignored{};
    ControlService(service, SERVICE_CONTROL_STOP, &ignored);  // may be pending already
    stopped = WaitFor([&] { return state() == SERVICE_STOPPED; }, timeout);
  }
  CloseServiceHandle(service);
  return stopped ? 0 : Fail(L"the service did not stop", ERROR_TIMEOUT);
}

DWORD ProcessOf(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return processId;
}

// A top-level window of class `className` of `processId` (visible only, if asked); null if none.
HWND WindowOfClass(DWORD processId, const wchar_t* className, bool visibleOnly) {
  struct Search {
    DWORD processId;
    const wchar_t* className;
    bool visibleOnly;
    HWND found;
  } search{processId, className, visibleOnly, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(context);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (ProcessOf(window) == s.processId && std::wstring(name) == s.className &&
            (!s.visibleOnly || IsWindowVisible(window)))
          s.found = window;
        return s.found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool HasWindowOfClass(DWORD processId, const wchar_t* className, bool visibleOnly) {
  return WindowOfClass(processId, className, visibleOnly) != nullptr;
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, &copied);
  return text;
}

// The text of a visible message box captioned "Corvane", if one is shown.
std::wstring CorvaneMessageBoxText() {
  HWND box = nullptr;
  while ((box = FindWindowExW(nullptr, box, L"#32770", L"Corvane")) != nullptr) {
    if (!IsWindowVisible(box)) continue;
    std::wstring text;
    for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child;
         child = FindWindowExW(box, child, L"Static", nullptr))
      text += TextOf(child);
    return text.empty() ? L"(no text)" : text;
  }
  return {};
}

int EndProgram(const std::vector<std::wstring>& args) {
  if (args.size() != 1) return 2;
  wchar_t full[MAX_PATH] = {};
  if (!GetFullPathNameW(args[0].c_str(), MAX_PATH, full, nullptr)) return Fail(L"bad path");
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return Fail(L"cannot list the processes");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                    entry.th32ProcessID);
    if (!process) continue;
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, image, &size) && lstrcmpiW(image, full) == 0) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 10000);
      std::fwprintf(stderr, L"corvane-poke: ended process %lu\n", entry.th32ProcessID);
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return 0;
}

int OpenMenu(const std::vector<std::wstring>& args) {
  if (args.size() < 2 || (args[1] != L"left" && args[1] != L"right")) return 2;
  const DWORD timeout = args.size() > 2 ? std::wcstoul(args[2].c_str(), nullptr, 10) : 60000;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<DWORD>(ms.count() > 0 ? ms.count() : 0);
  };
  HWND window = nullptr;
  std::wstring boxText;
  auto windowOrBox = [&] {
    window = FindWindowW(nullptr, args[0].c_str());
    if (!window) boxText = CorvaneMessageBoxText();
    return window != nullptr || !boxText.empty();
  };
  if (!WaitFor(windowOrBox, left())) return Fail(L"no window with that title", ERROR_TIMEOUT);
  if (!window) {
    std::fwprintf(stderr, L"corvane-poke: Corvane shows a message instead: %ls\n", boxText.c_str());
    return 1;
  }
  const DWORD processId = ProcessOf(window);
  // Start-up ends by destroying its splash (a busy window, shown or not); the loop follows.
  if (!WaitFor([&] { return !HasWindowOfClass(processId, L"CorvaneBusyWindow", false); }, left()))
    return Fail(L"the program's start-up did not end", ERROR_TIMEOUT);
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, left(), &ignored))
    return Fail(L"the window does not answer");

  const bool right = args[1] == L"right";
  using corvane::shell::kTrayCallbackMessage;
  using corvane::shell::kTrayIconId;
  PostMessageW(window, kTrayCallbackMessage, kTrayIconId, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
  PostMessageW(window, kTrayCallbackMessage, kTrayIconId, right ? WM_RBUTTONUP : WM_LBUTTONUP);
  if (!WaitFor([&] { return HasWindowOfClass(processId, L"#32768", true); }, left()))
    return Fail(L"no menu opened", ERROR_TIMEOUT);
  // Then the keyboard moves the highlight down that many items.
  const unsigned long downs = args.size() > 3 ? std::wcstoul(args[3].c_str(), nullptr, 10) : 0;
  HWND menu = WindowOfClass(processId, L"#32768", true);
  // The menu's loop takes the keys in the order they were posted.
  for (unsigned long i = 0; menu && i < downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  if (menu && args.size() > 4 && args[4] == L"choose") PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  return 0;
}

int CloseMenu(const std::vector<std::wstring>& args) {
  if (args.empty()) return 2;
  HWND window = FindWindowW(nullptr, args[0].c_str());
  if (!window) return Fail(L"no window with that title", ERROR_NOT_FOUND);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HWND menu = WindowOfClass(processId, L"#32768", true);
  if (!menu) return 0;
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  if (!WaitFor([&] { return !HasWindowOfClass(processId, L"#32768", true); }, 10000))
    return Fail(L"the menu stayed open", ERROR_TIMEOUT);
  return 0;
}

// A buffer in another process, for the control messages that carry a pointer: the system copies
// no memory across processes for those, so the answer is written there and read back.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, SIZE_T size) : size_(size) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                           ProcessOf(window));
    if (process_)
      address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  explicit operator bool() const { return address_ != nullptr; }
  LPARAM Address() const { return reinterpret_cast<LPARAM>(address_); }
  bool Read(void* into) const {
    SIZE_T read = 0;
    return ReadProcessMemory(process_, address_, into, size_, &read) && read == size_;
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  SIZE_T size_;
};

// The visible page beside the tab control (a child dialog of the same window); null if none.
HWND VisiblePage(HWND tabs) {
  for (HWND child = FindWindowExW(GetParent(tabs), nullptr, nullptr, nullptr); child;
       child = FindWindowExW(GetParent(tabs), child, nullptr, nullptr)) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (child != tabs && IsWindowVisible(child) && std::wstring(name) == L"#32770") return child;
  }
  return nullptr;
}

int SelectTab(const std::vector<std::wstring>& args) {
  if (args.size() < 2) return 2;
  const int index = static_cast<int>(std::wcstol(args[1].c_str(), nullptr, 10));
  const DWORD timeout = args.size() > 2 ? std::wcstoul(args[2].c_str(), nullptr, 10) : 30000;
  // Message boxes share the title: only the window with the tabs will do.
  HWND tabs = nullptr;
  auto findTabs = [&] {
    for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, args[0].c_str()); window;
         window = FindWindowExW(nullptr, window, nullptr, args[0].c_str())) {
      if (!IsWindowVisible(window)) continue;
      tabs = FindWindowExW(window, nullptr, WC_TABCONTROLW, nullptr);
      if (tabs) return true;
    }
    return false;
  };
  if (!WaitFor(findTabs, timeout))
    return Fail(L"no window with tabs and that title", ERROR_TIMEOUT);
  DWORD_PTR answer = 0;
  auto ask = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageTimeoutW(tabs, message, wParam, lParam, SMTO_NORMAL, timeout, &answer) != 0;
  };
  if (!ask(TCM_GETITEMCOUNT, 0, 0)) return Fail(L"the window does not answer");
  if (index < 0 || index >= static_cast<int>(answer))
    return Fail(L"the window has no such tab", ERROR_INVALID_INDEX);
  if (ask(TCM_GETCURSEL, 0, 0) && static_cast<int>(answer) == index) return 0;

  // A click in the middle of the tab, the way a user picks a page: the control then selects it
  // and tells its window, whatever its style. Moving the focus or setting the selection instead
  // would leave a button-style control, or the window, behind.
  RemoteBuffer buffer(tabs, sizeof(RECT));
  if (!buffer) return Fail(L"cannot reach into the window's process");
  RECT item{};
  if (!ask(TCM_GETITEMRECT, static_cast<WPARAM>(index), buffer.Address()) || !answer ||
      !buffer.Read(&item))
    return Fail(L"cannot find the tab on the screen");
  const HWND pageBefore = VisiblePage(tabs);
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(tabs, WM_LBUTTONUP, 0, at);
  auto selected = [&] { return ask(TCM_GETCURSEL, 0, 0) && static_cast<int>(answer) == index; };
  if (!WaitFor(selected, timeout)) return Fail(L"the tab was not selected", ERROR_INVALID_INDEX);
  // The window heard of it when another page shows.
  if (!WaitFor([&] { return VisiblePage(tabs) != pageBefore; }, timeout))
    return Fail(L"the window did not show the tab's page", ERROR_TIMEOUT);
  return 0;
}

LRESULT CALLBACK StandInProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

int StandInWindow(const std::vector<std::wstring>& args) {
  if (args.size() != 3) return 2;
  const DWORD seconds = std::wcstoul(args[2].c_str(), nullptr, 10);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = StandInProcedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = args[0].c_str();
  if (!RegisterClassExW(&cls)) return Fail(L"the window class could not be registered");
  HWND window = CreateWindowExW(0, args[0].c_str(), args[1].c_str(), WS_OVERLAPPED, 0, 0, 100, 100,
                                nullptr, nullptr, cls.hInstance, nullptr);
  if (!window) return Fail(L"the window could not be made");
  std::fwprintf(stdout, L"shown\n");
  std::fflush(stdout);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DestroyWindow(window);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(
        stderr,
        L"usage: corvane-poke install-service|stop-service|open-menu|close-menu|select-tab|"
        L"end-program|stand-in-window ...\n");
    return 2;
  }
  const std::wstring command = argv[1];
  const std::vector<std::wstring> args(argv + 2, argv + argc);
  int result = 2;
  if (command == L"install-service") result = InstallService(args);
  if (command == L"stop-service") result = StopService(args);
  if (command == L"open-menu") result = OpenMenu(args);
  if (command == L"close-menu") result = CloseMenu(args);
  if (command == L"select-tab") result = SelectTab(args);
  if (command == L"end-program") result = EndProgram(args);
  if (command == L"stand-in-window") result = StandInWindow(args);
  if (result == 2) std::fwprintf(stderr, L"corvane-poke: bad command line; see CorvanePoke.cpp\n");
  return result;
}
