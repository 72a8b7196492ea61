#pragma once
// Drives corvane.exe from outside its process: each test gets a program folder of its own with
// a copy of the exe (so the program INI file beside it is the test's own), starts the program
// with arguments, and watches what crosses process lines: window titles, message boxes, the
// process's end and the files it writes.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing::e2e {

using namespace std::chrono_literals;

// corvane.exe as built beside the test program.
std::string CorvaneExecutable();
// corvane-testhelper.exe as built beside it (tests/support/ProcessHelperMain.cpp).
std::string HelperExecutable();

// An identity no other test or run uses, for [Config] ID (it names the mutex and the title).
std::string UniqueId(const std::string& stem);

// "Corvane[" + id + "]": the title the quit switch looks for.
std::string MainWindowTitle(const std::string& id);

// A fresh folder under the temp folder holding a copy of corvane.exe; removed with its contents
// when the object goes (the programs started from it must have ended by then).
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::string& Path() const { return path_; }  // with trailing backslash
  std::string ExePath() const { return path_ + "corvane.exe"; }
  std::string IniPath() const { return path_ + "corvane.ini"; }

  // Writes `bytes` as they stand (give CRLF line ends where they matter).
  void WriteFile(const std::string& name, const std::string& bytes) const;
  void WriteScript(const std::string& bytes) const { WriteFile("corvane.ini", bytes); }
  // The file's bytes, or nothing when it does not exist.
  std::optional<std::string> ReadFile(const std::string& name) const;
  std::optional<std::string> ReadIni() const { return ReadFile("corvane.ini"); }

 private:
  std::string path_;
};

struct MessageBoxInfo {
  HWND window = nullptr;
  std::string caption;
  std::string text;  // the texts of its Static controls, in control order, joined by CR LF
};

// One run of corvane.exe. A process still alive when the object goes is killed, so a failed
// test leaves nothing behind.
class CorvaneProcess {
 public:
  CorvaneProcess(const ProgramFolder& folder, const std::vector<std::string>& arguments = {});
  // Another program the test needs running beside corvane.exe (the test helper).
  CorvaneProcess(const std::string& executable, const std::vector<std::string>& arguments);
  ~CorvaneProcess();
  CorvaneProcess(const CorvaneProcess&) = delete;
  CorvaneProcess& operator=(const CorvaneProcess&) = delete;

  DWORD Id() const { return id_; }
  bool Running() const;
  // Waits for the process to end; its exit code, or nothing when it still runs at the deadline.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = 30s);

  // The process's top-level window titled exactly `title`, waited for; null at the deadline or
  // when the process ends first.
  HWND WaitForWindow(const std::string& title, std::chrono::milliseconds timeout = 30s) const;
  // The main window for script identity `id`, and the process past its start-up: the window's
  // thread answers messages (the message loop runs).
  HWND WaitUntilLoaded(const std::string& id, std::chrono::milliseconds timeout = 40s) const;

  // The first message box (#32770 dialog) the process shows, waited for.
  std::optional<MessageBoxInfo> WaitForMessageBox(std::chrono::milliseconds timeout = 30s) const;
  std::vector<MessageBoxInfo> MessageBoxes() const;

  void Kill();

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// Script text: the lines joined with CR LF, the last one ended too.
std::string Lines(const std::vector<std::string>& lines);
// The smallest script that loads: an identity and the three tray icon directives.
std::string MinimalScript(const std::string& id);

// What a start with the quit switch did, run from an empty program folder of its own.
struct QuitRun {
  bool ended = false;      // within the deadline
  bool showedBox = false;  // a start that is not a quit ends up asking for its missing script
  bool wroteIni = false;   // a quit writes nothing
  std::optional<DWORD> exitCode;  // when it ended
};
QuitRun RunQuit(const std::vector<std::string>& arguments,
                std::chrono::milliseconds deadline = 30s);

// Presses OK on a message box (the box of an MB_OK error has no other button).
void Dismiss(const MessageBoxInfo& box);

// "running" or the exit code, and the texts of the boxes it shows: for failure messages.
std::string Describe(CorvaneProcess& process);
// Ends the instance with the quit switch and waits for it to go.
void QuitAndWait(CorvaneProcess& corvane, const std::string& id);

// The visible top-level windows of the process that `match` accepts, front to back.
std::vector<HWND> VisibleWindowsOf(DWORD processId, const std::function<bool(HWND)>& match);
// A window's class name, and its text (asked with a time limit, so a hung program cannot hang
// the test).
std::string WindowClass(HWND window);
std::string WindowText(HWND window);

// The visible pop-up menu window of the process, or null.
HWND VisibleMenuOf(DWORD processId);
// Opens the right-click menu through the icon's callback (press, then release) and chooses its
// item number `downs` (1 = the first; -1 = the last, -2 the one before) with the keyboard. Returns
// once the menu has closed and the program's thread answers again: the menu returns the chosen
// command and the item's action runs before the loop goes on, so by then the action has run or is
// showing its box.
::testing::AssertionResult ChooseRightMenuItem(CorvaneProcess& corvane, HWND mainWindow,
                                               int downs = 1);

// The process's settings windows: dialogs titled "Corvane" that hold tabs.
std::vector<HWND> SettingsWindowsOf(DWORD processId);
// The first control anywhere inside the window (pages are child dialogs) that matches; by its
// text; by its id.
HWND FindControl(HWND window, const std::function<bool(HWND)>& match);
HWND ControlTitled(HWND window, const std::string& text);
HWND ControlWithId(HWND window, int id);

// Top-level windows titled exactly `title`, of any process.
std::vector<HWND> WindowsTitled(const std::string& title);

}  // namespace corvane::testing::e2e
