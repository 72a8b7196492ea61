/*
 * Runs the real program as a child process and watches it from outside, through its windows, exit
 * code and files. A test makes a ProgramFolder with its own copy of the executable, writes a
 * script there, starts a CorvaneProcess and waits for the main window, whose title carries the
 * script's ID. It then drives the program with window messages and ends it through a second,
 * short-lived process that passes the quit switch. Waiting for windows is done by polling, mostly
 * with conditions that also end when the process does, so a crash shows at once instead of at the
 * time limit.
 */
#include "e2e/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform/win32/Win32Util.win32.h"
#include "shell/TrayProtocol.h"
#include "support/ChildProcess.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {

namespace w = platform::win32;
using Clock = std::chrono::steady_clock;

namespace {

std::string ExecutableFolder() {
  // GetModuleFileNameW reports a cut-off path by returning the buffer size, hence the test for
  // `length >= path.size()`. The final backslash is kept so that callers can append a file name
  // directly.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  w::ThrowLastErrorIf(length == 0 || length >= path.size());
  path.resize(length);
  path.resize(path.find_last_of(L"\\/") + 1);
  return w::WideToUtf8(path);
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return w::WideToUtf8(name);
}

// WM_GETTEXT with a time limit, so a hung program cannot hang the test.
std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
    return {};
  // WM_GETTEXT counts the terminator in its size: a text of 5 characters needs room for 6 and
  // reports 5 copied. Resizing to `copied` drops the terminator, and also the rest if the text
  // became shorter between the two messages.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 2000, &copied))
    return {};
  text.resize(copied);
  return w::WideToUtf8(text);
}

// EnumWindows takes a plain function, so the visitor travels as a pointer in the LPARAM. That is
// valid because the enumeration ends before this call returns.
template <typename Visit>
void ForEachTopLevelWindow(Visit visit) {
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        (*reinterpret_cast<Visit*>(context))(window);
        // The walk cannot be stopped early; a visitor that wants one window has to remember it.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&visit));
}

DWORD ProcessOf(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return processId;
}

}  // namespace

std::string CorvaneExecutable() { return ExecutableFolder() + "corvane.exe"; }

std::string HelperExecutable() { return ExecutableFolder() + "corvane-testhelper.exe"; }

// The process ID separates test programs running side by side and the counter separates calls
// within one, as in "E2E_RunMissing_1234_1". Window lookup by title relies on this.
std::string UniqueId(const std::string& stem) {
  static std::atomic<int> counter{0};
  return "E2E_" + stem + "_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(++counter);
}

std::string MainWindowTitle(const std::string& id) { return "Corvane[" + id + "]"; }

ProgramFolder::ProgramFolder() {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1] = {};
  w::ThrowLastErrorIf(GetTempPathW(MAX_PATH + 1, temp) == 0);
  const std::string root = w::WideToUtf8(temp) + "corvane-e2e\\";
  // The result is ignored because the shared root usually exists already; if it could not be made,
  // creating the folder below it fails and throws.
  CreateDirectoryW(w::Utf8ToWide(root).c_str(), nullptr);
  path_ = root + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "\\";
  // Process IDs get reused, so a folder of the same name may remain from an earlier run. Its old
  // files must not pass for output of this one.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(w::Utf8ToWide(path_)), ignored);
  w::ThrowLastErrorIfFalse(CreateDirectoryW(w::Utf8ToWide(path_).c_str(), nullptr));
  w::ThrowLastErrorIfFalse(CopyFileW(w::Utf8ToWide(CorvaneExecutable()).c_str(),
                                     w::Utf8ToWide(ExePath()).c_str(), FALSE));
}

ProgramFolder::~ProgramFolder() {
  // The error_code form keeps the destructor from throwing. Windows will not delete a running
  // executable, so declare the CorvaneProcess after its folder: it is then destroyed, and its
  // process ended, first.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(w::Utf8ToWide(path_)), ignored);
}

void ProgramFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  w::unique_hfile file(CreateFileW(w::Utf8ToWide(path_ + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  w::ThrowLastErrorIf(!file);
  DWORD written = 0;
  w::ThrowLastErrorIfFalse(
      ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

std::optional<std::string> ProgramFolder::ReadFile(const std::string& name) const {
  // Sharing for reading and writing lets a test read a file the program still has open. Failure to
  // open gives nothing, whereas an empty file gives an empty string.
  w::unique_hfile file(CreateFileW(w::Utf8ToWide(path_ + name).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  return bytes;
}

CorvaneProcess::CorvaneProcess(const ProgramFolder& folder,
                               const std::vector<std::string>& arguments)
    : CorvaneProcess(folder.ExePath(), arguments) {}

CorvaneProcess::CorvaneProcess(const std::string& executable,
                               const std::vector<std::string>& arguments) {
  std::string commandLine = QuoteArgument(executable);
  for (const auto& argument : arguments) commandLine += " " + QuoteArgument(argument);
  // CreateProcessW may write into its command line, so it needs a modifiable buffer of its own.
  std::wstring line = w::Utf8ToWide(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The current folder stays the test's: the program must find its files by its own path.
  w::ThrowLastErrorIfFalse(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                          nullptr, &startup, &info));
  CloseHandle(info.hThread);
  // Holding this handle also keeps Windows from giving the process ID to another process, so
  // comparing windows with `id_` stays valid after the program has ended.
  process_ = info.hProcess;
  id_ = info.dwProcessId;
}

CorvaneProcess::~CorvaneProcess() {
  Kill();
  CloseHandle(process_);
}

// A process handle is signaled once the process has ended, so a zero wait that times out means it
// still runs.
bool CorvaneProcess::Running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> CorvaneProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

// TerminateProcess returns before the process is gone, hence the wait. A process that ended by
// itself is left alone and keeps its own exit code instead of 255.
void CorvaneProcess::Kill() {
  if (!Running()) return;
  TerminateProcess(process_, 255);
  WaitForSingleObject(process_, 10000);
}

HWND CorvaneProcess::WaitForWindow(const std::string& title,
                                   std::chrono::milliseconds timeout) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        // Another instance may bear the same title, so the owner is checked as well. With several
        // matches the last one visited wins.
        for (HWND window : WindowsTitled(title))
          if (ProcessOf(window) == id_) found = window;
        return found != nullptr || !Running();
      },
      timeout, 20ms);
  return found;
}

HWND CorvaneProcess::WaitUntilLoaded(const std::string& id,
                                     std::chrono::milliseconds timeout) const {
  // One deadline covers all three stages: if the window takes 4 of 10 seconds to appear, 6 remain
  // for the splash window and the final answer.
  const auto deadline = Clock::now() + timeout;
  HWND window = WaitForWindow(MainWindowTitle(id), timeout);
  if (!window) return nullptr;
  // Start-up ends by destroying its splash window (a busy window, shown or hidden) after a
  // pause in which no message is handled; the message loop follows.
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  };
  const bool splashGone = WaitUntil(
      [&] {
        bool splash = false;
        ForEachTopLevelWindow([&](HWND other) {
          if (ProcessOf(other) == id_ && ClassOf(other) == "CorvaneBusyWindow") splash = true;
        });
        return !splash || !Running();
      },
      std::max(left(), std::chrono::milliseconds(0)), 20ms);
  // WM_NULL has no effect, but it is answered only when the window's thread handles messages,
  // which shows that the loop runs. The check for time left must come first: a negative count cast
  // to UINT would become a wait of weeks.
  DWORD_PTR ignored = 0;
  if (!splashGone || !Running() || left().count() <= 0 ||
      !SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(left().count()),
                           &ignored))
    return nullptr;
  return window;
}

std::vector<MessageBoxInfo> CorvaneProcess::MessageBoxes() const {
  std::vector<MessageBoxInfo> boxes;
  ForEachTopLevelWindow([&](HWND window) {
    // "#32770" is the system's dialog class, which message boxes use too.
    if (ProcessOf(window) != id_ || ClassOf(window) != "#32770" || !IsWindowVisible(window)) return;
    // The settings window is a dialog too, but no box: it has tabs.
    if (FindWindowExW(window, nullptr, L"SysTabControl32", nullptr)) return;
    MessageBoxInfo box;
    box.window = window;
    box.caption = TextOf(window);
    std::vector<HWND> statics;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM context) -> BOOL {
          if (ClassOf(child) == "Static")
            reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&statics));
    // A box caught before its text is set is still listed, with empty text; WaitForMessageBox
    // relies on that to ask again.
    for (HWND child : statics) {
      std::string text = TextOf(child);
      if (text.empty()) continue;  // the icon
      if (!box.text.empty()) box.text += "\r\n";
      box.text += text;
    }
    boxes.push_back(std::move(box));
  });
  return boxes;
}

std::optional<MessageBoxInfo> CorvaneProcess::WaitForMessageBox(
    std::chrono::milliseconds timeout) const {
  // Stays empty both on timeout and when the program ends without a box; Describe tells the two
  // apart.
  std::optional<MessageBoxInfo> found;
  WaitUntil(
      [&] {
        auto boxes = MessageBoxes();
        // A box is complete once its text is in place; before that keep asking.
        if (!boxes.empty() && !boxes.front().text.empty()) found = boxes.front();
        return found.has_value() || !Running();
      },
      timeout, 20ms);
  return found;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string MinimalScript(const std::string& id) {
  return Lines({"[Config]", "ID=" + id, "TrayIconAllRunning=0", "TrayIconSomeRunning=1",
                "TrayIconNoneRunning=2"});
}

QuitRun RunQuit(const std::vector<std::string>& arguments, std::chrono::milliseconds deadline) {
  // The quit runs from a fresh folder without a script, so an ini file found there afterwards was
  // written by this very run.
  ProgramFolder folder;
  CorvaneProcess quit(folder, arguments);
  QuitRun run;
  // A quit sends its close request and ends; a normal start would stop at its error box.
  WaitUntil([&] { return !quit.Running() || !quit.MessageBoxes().empty(); }, deadline, 20ms);
  // Boxes and exit code are taken before Kill, which would remove the windows and make a hanging
  // run look like one that ended with 255. The ini file is looked for after it, when the process
  // can write no more.
  run.showedBox = !quit.MessageBoxes().empty();
  run.exitCode = quit.WaitForExit(0ms);
  run.ended = run.exitCode.has_value();
  quit.Kill();
  run.wroteIni = folder.ReadIni().has_value();
  return run;
}

std::string Describe(CorvaneProcess& process) {
  const auto code = process.WaitForExit(0ms);
  std::string text = code ? "ended with exit code " + std::to_string(*code) : "running";
  for (const auto& box : process.MessageBoxes()) text += "; box: " + box.text;
  return text;
}

void QuitAndWait(CorvaneProcess& corvane, const std::string& id) {
  // The end of the quitting process shows just that the request went out, so the program itself is
  // waited for separately.
  EXPECT_TRUE(RunQuit({"-quit", "-id=" + id}).ended);
  EXPECT_TRUE(corvane.WaitForExit(15s).has_value()) << Describe(corvane);
}

// The messages are posted, not sent, so this returns before the box has closed. A caller that
// needs it gone must wait for that.
void Dismiss(const MessageBoxInfo& box) {
  HWND ok = GetDlgItem(box.window, IDOK);
  if (ok)
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(ok));
  else
    PostMessageW(box.window, WM_CLOSE, 0, 0);
}

std::vector<HWND> WindowsTitled(const std::string& title) {
  std::vector<HWND> windows;
  const std::wstring wanted = w::Utf8ToWide(title);
  ForEachTopLevelWindow([&](HWND window) {
    // For another process's window GetWindowTextW reads the stored title without sending a
    // message, so a hung program cannot block it. Titles are compared whole, and one longer than
    // 511 characters is cut and so does not match itself.
    wchar_t text[512] = {};
    const int length = GetWindowTextW(window, text, 512);
    if (std::wstring_view(text, length) == wanted) windows.push_back(window);
  });
  return windows;
}

std::vector<HWND> VisibleWindowsOf(DWORD processId, const std::function<bool(HWND)>& match) {
  std::vector<HWND> found;
  ForEachTopLevelWindow([&](HWND window) {
    if (ProcessOf(window) == processId && IsWindowVisible(window) && match(window))
      found.push_back(window);
  });
  return found;
}

std::string WindowClass(HWND window) { return ClassOf(window); }
std::string WindowText(HWND window) { return TextOf(window); }

HWND VisibleMenuOf(DWORD processId) {
  // "#32768" is the system's window class for popup menus.
  const auto menus =
      VisibleWindowsOf(processId, [](HWND window) { return WindowClass(window) == "#32768"; });
  return menus.empty() ? nullptr : menus.front();
}

::testing::AssertionResult ChooseRightMenuItem(CorvaneProcess& corvane, HWND mainWindow,
                                               int downs) {
  // Imitates the shell's notification: the icon's ID in wParam, the mouse message in lParam.
  // Posting matters, since a sent message could block here for as long as the menu's own loop
  // runs.
  PostMessageW(mainWindow, shell::kTrayCallbackMessage, shell::kTrayIconId, WM_RBUTTONDOWN);
  PostMessageW(mainWindow, shell::kTrayCallbackMessage, shell::kTrayIconId, WM_RBUTTONUP);
  HWND menu = nullptr;
  if (!WaitUntil([&] { return (menu = VisibleMenuOf(corvane.Id())) != nullptr; }, 20s, 20ms))
    return ::testing::AssertionFailure() << "no menu opened; " << Describe(corvane);
  // Keys posted to the menu window reach the menu's own loop, whichever window has the focus.
  for (int i = 0; i < downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  // At most one of the two loops runs: `downs` of 2 posts two Down keys, -1 posts one Up key, and
  // 0 goes straight to Return.
  for (int i = 0; i > downs; --i) PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  // The menu vanishes before the chosen action is necessarily done; the WM_NULL below waits for
  // the thread to handle messages again.
  if (!WaitUntil([&] { return VisibleMenuOf(corvane.Id()) == nullptr; }, 20s, 20ms))
    return ::testing::AssertionFailure() << "the menu stayed open";
  // An error box answers too (from its own loop), once it is there.
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored))
    return ::testing::AssertionFailure() << "the program does not answer; " << Describe(corvane);
  return ::testing::AssertionSuccess();
}

// The process's settings windows: dialogs titled "Corvane" that hold tabs.
std::vector<HWND> SettingsWindowsOf(DWORD processId) {
  // The tab control is what sets these apart from message boxes, which share the dialog class and
  // may share the title. MessageBoxes uses the same test the other way round.
  return VisibleWindowsOf(processId, [](HWND window) {
    return WindowClass(window) == "#32770" && WindowText(window) == "Corvane" &&
           FindWindowExW(window, nullptr, L"SysTabControl32", nullptr);
  });
}

// The first control anywhere inside the window (pages are child dialogs) that matches.
HWND FindControl(HWND window, const std::function<bool(HWND)>& match) {
  struct Search {
    const std::function<bool(HWND)>& match;
    HWND found = nullptr;
  } search{match};
  // EnumChildWindows descends into children of children, so controls on nested pages are reached
  // without recursion here.
  EnumChildWindows(
      window,
      [](HWND child, LPARAM context) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(context);
        if (!s.match(child)) return TRUE;
        s.found = child;
        // FALSE ends the enumeration, so the first match is kept; without one, `found` stays null.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND ControlTitled(HWND window, const std::string& text) {
  // The text must match in full, including the ampersand of a shortcut: "E&xit", not "Exit".
  return FindControl(window, [&](HWND child) { return WindowText(child) == text; });
}

HWND ControlWithId(HWND window, int id) {
  // IDs need not be unique across child dialogs; if two controls share one, the first in
  // enumeration order is returned.
  return FindControl(window, [id](HWND child) { return GetDlgCtrlID(child) == id; });
}

}  // namespace corvane::testing::e2e
