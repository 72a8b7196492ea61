// Settings window benchmark (scripts/bench-gui.sh settings; never run by ctest): the time from
// "Options" to the window painted and answering messages, with the external-IP service
// answering and with it never answering; then GDI objects and windows after 1 and after 20
// open/close cycles.
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "core/IniFile.h"
#include "support/InProcessProgram.h"
#include "settings/SettingsWindow.win32.h"
#include "shell/MainWindow.win32.h"
#include "support/GdiObjects.h"
#include "support/LocalHttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;

// Windows of this thread, children included (Wine does not count USER objects either).
unsigned Windows() {
  // The count travels through both enumerations as a pointer in the LPARAM, since the callbacks
  // capture nothing.
  unsigned count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM context) -> BOOL {
        auto& n = *reinterpret_cast<unsigned*>(context);
        ++n;
        // EnumChildWindows descends to grandchildren and below by itself, so the inner callback
        // need not enumerate again. A top-level window with three buttons adds 1 + 3 = 4.
        EnumChildWindows(
            window,
            [](HWND, LPARAM inner) -> BOOL {
              ++*reinterpret_cast<unsigned*>(inner);
              return TRUE;
            },
            context);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// Handles what is queued and returns once the queue is empty, without waiting for more.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "corvane-settingsbench";
  fs::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the form is created. Options is the only item of the right menu, which is why cycle()
  // takes item 0.
  std::ofstream(folder / "script.ini", std::ios::binary)
      << "[Config]\nID=CorvaneSettingsBench\nTrayIconAllRunning=0\nTrayIconSomeRunning=0\n"
         "TrayIconNoneRunning=0\n[Menu.Right]\nType: item; Caption: Options; Action: options\n";

  testing::TestEnvironment environment({"-scriptfile=" + (folder / "script.ini").string()},
                                       (folder / "corvane.exe").string());
  testing::SystemSeams system(environment);
  shell::MainWindow window(GetModuleHandleW(nullptr));
  window.OnErrorBox = [](const std::string& text) {
    std::fprintf(stderr, "box: %s\n", text.c_str());
  };
  TMainForm form(window, system.seams);
  window.SetForm(&form);
  form.Create();

  // Opens the window, times it and closes it again; returns milliseconds, or -1 if no settings
  // window came up.
  const auto cycle = [&]() -> double {
    const auto start = Clock::now();
    form.SelectMenuItem(*form.Model().rightMenu.Items().at(0));
    settings::SettingsWindow* settings = window.Settings();
    if (!settings) return -1;
    // RDW_UPDATENOW paints before the call returns. Left to the queue, WM_PAINT would come only
    // after the clock was read.
    RedrawWindow(settings->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(settings->Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
    // The clock is read before WM_CLOSE, so closing and the messages it leaves behind stay out of
    // the result.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    SendMessageW(settings->Handle(), WM_CLOSE, 0, 0);
    Pump();
    return ms;
  };

  for (const bool hanging : {false, true}) {
    testing::LocalHttpServer server([hanging](const std::string&) -> std::optional<std::string> {
      if (hanging) return std::nullopt;
      return testing::LocalHttpServer::Reply(200, "203.0.113.7");
    });
    {
      // Each round has its own server, so the address is saved anew before the first cycle that
      // uses it.
      IniFile ini((folder / "corvane.ini").string());
      ini.WriteString("Network", "ExternalIpService", server.Url("/ip"));
      ini.Save();
    }
    // Its time is dropped, which keeps one-time costs of the first opening out of the median.
    cycle();  // warm-up
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(cycle());
    std::printf("Options to painted and answering, median of %d, service %s: %.1f ms\n", runs,
                hanging ? "never answering" : "answering", Median(times));
    std::fflush(stdout);
  }
  // The rounds above have already opened the window 2 * (runs + 1) times, 22 by default, so the
  // counts compare two later states: this cycle and 19 more.
  cycle();
  const unsigned gdi1 = testing::GdiObjectCount(), windows1 = Windows();
  for (int i = 0; i < 19; ++i) cycle();
  std::printf("after 1 cycle: %u GDI objects, %u windows; after 20: %u GDI objects, %u windows\n",
              gdi1, windows1, testing::GdiObjectCount(), Windows());
  // The form is declared after the window and so destroyed first; detaching it leaves the window
  // no pointer to it.
  window.SetForm(nullptr);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
