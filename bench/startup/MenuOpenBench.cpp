// Menu benchmark (scripts/bench-gui.sh menu; never run by ctest): the time from the tray icon's
// click message to the right menu standing fully painted and idle, for a 40-item menu with a
// side bar and captioned separators drawn by Corvane, against the same items as a plain system
// menu in the same run; then GDI objects and private bytes after 10 and after 1,000 openings.
// clang-format off
#include <windows.h>
#include <psapi.h>  // needs <windows.h> first
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "support/InProcessProgram.h"
#include "platform/win32/Win32Util.win32.h"
#include "shell/MainWindow.win32.h"
#include "shell/TrayProtocol.h"
#include "support/GdiObjects.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;

Clock::time_point idleAt;
bool idleSeen = false;

// The menu loop tells its owner when it has painted and waits for input: the end of an opening.
LRESULT CALLBACK WatchIdle(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->message == WM_ENTERIDLE && message->wParam == MSGF_MENU &&
      !idleSeen) {
    idleSeen = true;
    idleAt = Clock::now();
    EndMenu();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  // Wine leaves PrivateUsage at 0; its commit charge stands in for it there.
  return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "corvane-menubench";
  fs::create_directories(folder);
  std::string script =
      "[Config]\nID=CorvaneMenuBench\nTrayIconAllRunning=0\nTrayIconSomeRunning=0\n"
      "TrayIconNoneRunning=0\n[Menu.Right]\n";
  std::vector<std::wstring> captions;
  for (int i = 0; i < 40; ++i) {
    if (i % 8 == 0) {
      script += "Type: separator; Caption: Group " + std::to_string(i / 8 + 1) + "\n";
      captions.push_back(L"-");
    } else {
      script += "Type: item; Caption: Item &" + std::to_string(i) + "; Action: run; FileName: x" +
                std::to_string(i) + ".exe\n";
      captions.push_back(L"Item &" + std::to_wstring(i));
    }
  }
  std::ofstream(folder / "script.ini", std::ios::binary) << script;

  testing::TestEnvironment environment({"-scriptfile=" + (folder / "script.ini").string()},
                                       (folder / "corvane.exe").string());
  testing::SystemSeams system(environment);
  shell::MainWindow window(GetModuleHandleW(nullptr));
  std::string errors;
  window.OnErrorBox = [&](const std::string& text) { errors += text + "\n"; };
  TMainForm form(window, system.seams);
  window.SetForm(&form);
  form.Create();
  if (!errors.empty()) {
    std::fprintf(stderr, "menubench: %s", errors.c_str());
    return 1;
  }
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &WatchIdle, nullptr, GetCurrentThreadId());

  const auto openCorvane = [&]() -> double {
    idleSeen = false;
    const auto start = Clock::now();
    SendMessageW(window.Handle(), shell::kTrayCallbackMessage, shell::kTrayIconId, WM_RBUTTONUP);
    return idleSeen ? std::chrono::duration<double, std::milli>(idleAt - start).count() : -1;
  };
  HMENU plain = CreatePopupMenu();
  for (const auto& caption : captions)
    AppendMenuW(plain, caption == L"-" ? MF_SEPARATOR : MF_STRING, 1, caption.c_str());
  const auto openPlain = [&]() -> double {
    idleSeen = false;
    const auto start = Clock::now();
    TrackPopupMenuEx(plain, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, 200, 200,
                     window.Handle(), nullptr);
    return idleSeen ? std::chrono::duration<double, std::milli>(idleAt - start).count() : -1;
  };

  openCorvane();  // fonts, the registry and the file cache warmed once for both
  openPlain();
  std::vector<double> drawn, system_;
  for (int i = 0; i < runs; ++i) {
    drawn.push_back(openCorvane());
    system_.push_back(openPlain());
  }
  if (std::count(drawn.begin(), drawn.end(), -1.0) ||
      std::count(system_.begin(), system_.end(), -1.0)) {
    std::fprintf(stderr, "menubench: a menu did not report its idle state\n");
    return 1;
  }
  const double a = Median(drawn), b = Median(system_);
  std::printf("open to painted, median of %d: owner-drawn %.2f ms, plain %.2f ms, ratio %.2f\n",
              runs, a, b, b > 0 ? a / b : 0);

  for (int i = 0; i < 10 - (1 + runs) % 10; ++i) openCorvane();
  const unsigned gdi10 = testing::GdiObjectCount();
  const std::size_t bytes10 = PrivateBytes();
  for (int i = 0; i < 990; ++i) openCorvane();
  std::printf(
      "after 10 openings: %u GDI objects, %zu KiB private; after 1000: %u GDI objects, "
      "%zu KiB private\n",
      gdi10, bytes10 / 1024, testing::GdiObjectCount(), PrivateBytes() / 1024);
  UnhookWindowsHookEx(hook);
  DestroyMenu(plain);
  window.SetForm(nullptr);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
