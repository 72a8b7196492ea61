// Process start, shell execution, the hidden command runner and the message pump against the
// real system, with corvane-testhelper.exe as the program started.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "actions/ActionContext.h"
#include "actions/Actions.h"
#include "actions/Process.h"
#include "platform/CommandRunner.h"
#include "platform/Elevation.h"
#include "platform/MessagePump.h"
#include "platform/win32/MessageFilters.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/ServiceFixture.h"

namespace corvane {
namespace {

namespace w = platform::win32;

std::string HelperExecutable() {
  std::string path = testing::TestServiceExecutable();
  return path.substr(0, path.find_last_of('\\') + 1) + "corvane-testhelper.exe";
}

std::string TempFile(const char* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return w::WideToUtf8(folder) + name + std::to_string(GetCurrentProcessId());
}

// A message-only window that counts what it is sent, to see that waits dispatch messages.
class CountingWindow {
 public:
  CountingWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) -> LRESULT {
      if (message == WM_APP) ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      return DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"CorvaneCountingWindow";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, L"CorvaneCountingWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&count_));
  }
  ~CountingWindow() { DestroyWindow(window_); }
  void Post() { PostMessageW(window_, WM_APP, 0, 0); }
  int Count() const { return count_; }
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
  int count_ = 0;
};

TEST(ProcessActions, RunWaitsForTheEndWhileDispatchingMessages) {
  CountingWindow window;
  window.Post();
  const DWORD started = GetTickCount();
  const ProcessOutcome outcome =
      RunProcess(HelperExecutable(), "--sleep=400 --exit=7", "", true, false, show_cmd::kHidden);
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.code, 7u);
  EXPECT_GE(GetTickCount() - started, 350u);
  EXPECT_EQ(window.Count(), 1);  // dispatched during the wait
}

TEST(ProcessActions, RunWaitsForInputIdleThenForTheEnd) {
  const ProcessOutcome outcome =
      RunProcess(HelperExecutable(), "--window=300 --exit=3", "", true, true, show_cmd::kHidden);
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.code, 3u);
}

TEST(ProcessActions, RunStartsInTheDefaultOrGivenFolder) {
  const std::string report = TempFile("corvane-cwd-");
  const std::string helper = HelperExecutable();
  const std::string helperFolder = helper.substr(0, helper.find_last_of('\\'));
  struct Case {
    std::string folder, expected;
  } cases[] = {{"", helperFolder}, {"C:\\windows", "C:\\windows"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(RunProcess(helper, "\"--cwd=" + report + "\"", c.folder, true, false, 0).success);
    std::ifstream in(report, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(CompareStringOrdinal(w::Utf8ToWide(text.str()).c_str(), -1,
                                   w::Utf8ToWide(c.expected).c_str(), -1, TRUE),
              CSTR_EQUAL)
        << text.str() << " vs " << c.expected;
  }
  DeleteFileW(w::Utf8ToWide(report).c_str());
}

TEST(ProcessActions, MissingProgramAndMissingDocumentGiveTheSystemCode) {
  const ProcessOutcome run = RunProcess("C:\\no\\such\\program.exe", "", "", true, true, 1);
  EXPECT_FALSE(run.success);
  EXPECT_TRUE(run.code == ERROR_PATH_NOT_FOUND || run.code == ERROR_FILE_NOT_FOUND) << run.code;
  const ProcessOutcome shell = ShellOpen("C:\\no-such-document.txt", "", "", "", 1);
  EXPECT_FALSE(shell.success);
  EXPECT_EQ(shell.code, static_cast<std::uint32_t>(SE_ERR_FNF));
}

TEST(ProcessActions, FailedRunActionIsOnTheClipboard) {
  TCvRunAction action;
  action.FileName = "C:\\no-such-program.exe";
  action.Parameters = "-x";
  std::string message;
  try {
    action.ExecuteAction();
  } catch (const Exception& e) {
    message = e.what();
  }
  const std::string expected = "\r\nCould not execute run action: " +
                               TidySystemText(w::SystemErrorText(ERROR_FILE_NOT_FOUND)) +
                               "\r\nAction : Run\r\nFilename: C:\\no-such-program.exe\r\n"
                               "Parameters: -x\r\n";
  EXPECT_EQ(message, expected + "\r\nMessage copied to the clipboard\r\n");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const std::string held = data ? w::WideToUtf8(static_cast<const wchar_t*>(GlobalLock(data))) : "";
  if (data) GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(held, expected);
}

TEST(ProcessActions, ClipboardHoldsUnicodeText) {
  auto clipboard = platform::CreateSystemClipboard();
  const std::string text = "Zeffo \xC3\xA9t\xC3\xA9\r\nline two";
  ASSERT_TRUE(clipboard->SetText(text));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w::WideToUtf8(static_cast<const wchar_t*>(GlobalLock(data))), text);
  GlobalUnlock(data);
  CloseClipboard();
}

// Another program reading the clipboard holds it open for a moment (here a thread of ours).
TEST(ProcessActions, ClipboardWriteWaitsBrieflyForAnotherHolderToLetGo) {
  const struct Case {
    const char* name;
    DWORD holdMs;  // INFINITE: until the write has returned
    bool placed;
  } cases[] = {{"held for a moment", 100, true}, {"held for good", INFINITE, false}};
  auto clipboard = platform::CreateSystemClipboard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(clipboard->SetText("before"));
    w::unique_handle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    w::unique_handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool holderOpened = false;
    std::thread holder([&] {
      // Opened for a window: the clipboard tells openers apart by their window.
      HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
      holderOpened = OpenClipboard(window);
      SetEvent(held.get());
      WaitForSingleObject(release.get(), c.holdMs);
      if (holderOpened) CloseClipboard();
      DestroyWindow(window);
    });
    const bool wasHeld = WaitForSingleObject(held.get(), 10000) == WAIT_OBJECT_0;
    const bool placed = wasHeld && clipboard->SetText("after");
    SetEvent(release.get());
    holder.join();
    ASSERT_TRUE(wasHeld && holderOpened);
    EXPECT_EQ(placed, c.placed);

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const std::string content =
        data ? w::WideToUtf8(static_cast<const wchar_t*>(GlobalLock(data))) : "";
    if (data) GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(content, c.placed ? "after" : "before");
  }
}

// A program the command started and left running (a server a batch file starts): the helper
// spawns a copy of itself that writes its process id into a file and then sleeps.
class LeftRunning {
 public:
  LeftRunning() : pidFile_(TempFile("corvane-left-running-")) {
    DeleteFileW(w::Utf8ToWide(pidFile_).c_str());
  }
  ~LeftRunning() {
    if (process_) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), 10000);
    }
    DeleteFileW(w::Utf8ToWide(pidFile_).c_str());
  }
  // The command for the runner: prints a line, starts the sleeper and ends. cmd /C drops the
  // first and the last quote of a line with more than two, hence the outer pair.
  std::string Command() const {
    return "\"\"" + HelperExecutable() + "\" --out=started --spawn \"--pid=" + pidFile_ +
           "\" --sleep=30000 --out=late\"";
  }
  // Waits for the sleeper to have started; false when it never did.
  bool Find() {
    testing::WaitUntil([&] {
      std::ifstream in(pidFile_);
      DWORD id = 0;
      if (in >> id) process_.reset(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
      return static_cast<bool>(process_);
    });
    return static_cast<bool>(process_);
  }
  bool Running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

 private:
  std::string pidFile_;
  w::unique_handle process_;
};

TEST(ProcessActions, HiddenCommandRunnerReturnsWhenTheCommandEndsNotWhatItLeftRunning) {
  LeftRunning sleeper;
  auto runner = platform::CreateSystemCommandRunner();
  EXPECT_EQ(runner->Run(sleeper.Command(), ""), "started\r\n");
  ASSERT_TRUE(sleeper.Find());
  EXPECT_TRUE(sleeper.Running());
}

TEST(ProcessActions, HiddenCommandRunnerHandsTheCommandOnlyItsPipe) {
  // An inheritable handle of ours that is none of the command's business: a pipe's write end.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readHandle = nullptr, writeHandle = nullptr;
  ASSERT_TRUE(CreatePipe(&readHandle, &writeHandle, &inheritable, 0));
  w::unique_hfile readEnd(readHandle), writeEnd(writeHandle);
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

  LeftRunning sleeper;
  platform::CreateSystemCommandRunner()->Run(sleeper.Command(), "");
  ASSERT_TRUE(sleeper.Find());
  writeEnd.reset();
  // With no other write end left anywhere, the pipe reports its end at once.
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST(ProcessActions, HiddenCommandRunnerInterleavesBothStreams) {
  auto runner = platform::CreateSystemCommandRunner();
  const std::string helper = "\"" + HelperExecutable() + "\"";
  EXPECT_EQ(runner->Run(helper + " --out=one --err=two --out=three --err=four", "C:\\windows"),
            "one\r\ntwo\r\nthree\r\nfour\r\n");
  const std::string folder = runner->Run("cd", "C:\\windows");
  EXPECT_EQ(CompareStringOrdinal(w::Utf8ToWide(folder).c_str(), -1, L"C:\\windows\r\n", -1, TRUE),
            CSTR_EQUAL)
      << folder;
  EXPECT_EQ(runner->Run("echo x", "C:\\no\\such\\folder"), "");
}

// A cmd.exe that someone put in the current folder (a download folder, a project's folder) or
// beside the program: the runner must still run the system's.
TEST(ProcessActions, HiddenCommandRunnerRunsTheSystemsCmdNotAPlantedOne) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      std::wstring(temp) + L"corvane-planted-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring planted = folder + L"\\cmd.exe";
  // The helper as cmd.exe: given "/C echo genuine" it prints nothing of that.
  ASSERT_TRUE(CopyFileW(w::Utf8ToWide(HelperExecutable()).c_str(), planted.c_str(), FALSE));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  auto runner = platform::CreateSystemCommandRunner();
  const std::string inCurrentFolder = runner->Run("echo genuine", "");
  const std::string inWorkingFolder = runner->Run("echo genuine", w::WideToUtf8(folder));
  SetCurrentDirectoryW(previous);
  DeleteFileW(planted.c_str());
  RemoveDirectoryW(folder.c_str());
  EXPECT_EQ(inCurrentFolder, "genuine\r\n");
  EXPECT_EQ(inWorkingFolder, "genuine\r\n");
}

TEST(ProcessActions, HiddenCommandRunnerTakesOutputBeyondThePipesBufferWhole) {
  const std::string file = TempFile("corvane-long-output-");
  std::string text;
  for (int i = 0; text.size() < 300 * 1024; ++i) text += "line " + std::to_string(i) + "\r\n";
  std::ofstream(file, std::ios::binary) << text;
  auto runner = platform::CreateSystemCommandRunner();
  const std::string output = runner->Run("type \"" + file + "\"", "");
  DeleteFileW(w::Utf8ToWide(file).c_str());
  EXPECT_EQ(output.size(), text.size());
  EXPECT_TRUE(output == text);
}

TEST(ProcessActions, PumpSeesTheQuitRequestAndLeavesItForTheMainLoop) {
  auto pump = platform::CreateSystemMessagePump();
  PostQuitMessage(5);
  pump->ProcessMessages();
  EXPECT_TRUE(pump->TerminationRequested());
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 5u);
  // A wait with nothing to wake it blocks for its time-out.
  const DWORD started = GetTickCount();
  EXPECT_EQ(pump->WaitForMessageOrHandle(nullptr, 100), platform::WakeReason::Timeout);
  EXPECT_GE(GetTickCount() - started, 80u);
}

// The waits below the window layer serve the thread's messages themselves; a modeless window
// (the settings window's Tab and arrow keys, the HTML window's Esc) must still take its keys
// before they are translated, or the keys do nothing while an action or the elevated copy runs.
TEST(ProcessActions, WaitsServingMessagesGiveAListedWindowItsKeysFirst) {
  struct Wait {
    const char* name;
    std::function<void()> run;
  };
  const Wait waits[] = {
      {"an action's pump", [] { platform::CreateSystemMessagePump()->ProcessMessages(); }},
      {"the wait for an elevated program",
       [] {
         const platform::ElevatedRun run = platform::CreateSystemElevation(nullptr)
                                               ->RunElevatedAndWait(HelperExecutable(), "--sleep=300");
         EXPECT_TRUE(run.started) << "error " << run.exitCode;
       }},
  };
  for (const Wait& wait : waits) {
    CountingWindow window;
    std::vector<WPARAM> taken;
    const auto keys = w::AddMessageFilter(window.Handle(), [&taken](MSG& message) {
      if (message.message != WM_KEYDOWN) return false;
      taken.push_back(message.wParam);
      return true;
    });
    PostMessageW(window.Handle(), WM_KEYDOWN, VK_TAB, 0);
    window.Post();
    wait.run();
    EXPECT_EQ(taken, std::vector<WPARAM>{VK_TAB}) << wait.name;
    EXPECT_EQ(window.Count(), 1) << wait.name << ": the other messages are dispatched as before";
  }
}

}  // namespace
}  // namespace corvane
