// corvane-startprobe: start-up time, memory and idle CPU of corvane.exe, seen from outside.
//
//   corvane-startprobe EXE ID [RUNS=3] [IDLE-SECONDS=60] [BASELINE-COMMAND-LINE]
//
// Each run starts EXE and times, with FindWindow polled every millisecond, the launch until the
// main window carries its title "Corvane[ID]" (the load sets it right after adding the tray
// icon) and until start-up has ended (its splash window is gone and the window answers). The
// last run then stays up: private bytes after start, CPU time over IDLE-SECONDS of idling.
// BASELINE-COMMAND-LINE (a program that ends at once, such as corvane.exe -quit) gives the cost
// of a bare process start under the same conditions, for comparison. Under Wine the private
// bytes of another process read as its swap use, so the working set is printed as well; the
// line "idling" (flushed) tells a caller when to look at the process from outside. Every number is
// printed as "name: value unit".
// clang-format off
#include <windows.h>
#include <psapi.h>  // needs <windows.h> first
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchStats.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

PROCESS_INFORMATION Launch(const std::wstring& commandLine) {
  std::wstring line = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    std::fwprintf(stderr, L"cannot start %ls (error %lu)\n", commandLine.c_str(), GetLastError());
    ExitProcess(1);
  }
  CloseHandle(info.hThread);
  return info;
}

bool HasSplash(DWORD processId) {
  struct Search {
    DWORD processId;
    bool found;
  } search{processId, false};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (owner == s.processId && std::wstring(name) == L"CorvaneBusyWindow") s.found = true;
        return !s.found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

double CpuMs(HANDLE process) {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

void EndCorvane(const PROCESS_INFORMATION& info, HWND window) {
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(info.hProcess, 15000) != WAIT_OBJECT_0) {
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, 5000);
  }
  CloseHandle(info.hProcess);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr,
                  L"usage: corvane-startprobe EXE ID [RUNS] [IDLE-SECONDS] [BASELINE-EXE]\n");
    return 2;
  }
  const std::wstring exe = argv[1];
  const std::wstring title = L"Corvane[" + std::wstring(argv[2]) + L"]";
  const int runs = argc > 3 ? std::max(1, _wtoi(argv[3])) : 3;
  const int idleSeconds = argc > 4 ? std::max(1, _wtoi(argv[4])) : 60;
  const std::wstring baselineExe = argc > 5 ? argv[5] : L"";

  std::vector<double> baseline;
  if (!baselineExe.empty()) {
    for (int i = 0; i < runs; ++i) {
      const auto start = Clock::now();
      PROCESS_INFORMATION info = Launch(baselineExe);
      WaitForSingleObject(info.hProcess, 60000);
      baseline.push_back(MsSince(start));
      CloseHandle(info.hProcess);
    }
  }

  std::vector<double> toTitle, toReady;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    PROCESS_INFORMATION info = Launch(L"\"" + exe + L"\"");
    HWND window = nullptr;
    while (!(window = FindWindowW(nullptr, title.c_str()))) {
      if (WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0 || MsSince(start) > 120000) {
        std::fwprintf(stderr, L"corvane.exe ended or showed no window titled %ls\n", title.c_str());
        return 1;
      }
      Sleep(1);
    }
    toTitle.push_back(MsSince(start));
    while (HasSplash(info.dwProcessId) && MsSince(start) < 120000) Sleep(1);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
    toReady.push_back(MsSince(start));
    std::wprintf(L"run %d: launch to titled window: %.0f ms; to end of start-up: %.0f ms\n",
                 run + 1, toTitle.back(), toReady.back());

    if (run + 1 < runs) {
      EndCorvane(info, window);
      continue;
    }
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(info.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                         sizeof memory);
    const double startupCpu = CpuMs(info.hProcess);
    std::wprintf(L"idling\n");
    std::fflush(stdout);
    const auto idleStart = Clock::now();
    Sleep(static_cast<DWORD>(idleSeconds) * 1000);
    const double idleCpu = CpuMs(info.hProcess) - startupCpu;
    const double idleWall = MsSince(idleStart);
    PROCESS_MEMORY_COUNTERS_EX after{};
    after.cb = sizeof after;
    GetProcessMemoryInfo(info.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&after),
                         sizeof after);
    EndCorvane(info, window);

    std::wprintf(L"\nlaunch to titled window (median of %d): %.0f ms\n", runs, Median(toTitle));
    std::wprintf(L"launch to end of start-up (median, includes the 5 s splash pause): %.0f ms\n",
                 Median(toReady));
    if (!baseline.empty())
      std::wprintf(
          L"bare process start and exit (median, baseline): %.0f ms; titled window / "
          L"baseline: %.2f\n",
          Median(baseline), Median(toTitle) / Median(baseline));
    std::wprintf(L"private bytes after start-up: %.1f KiB (working set %.1f KiB)\n",
                 memory.PrivateUsage / 1024.0, memory.WorkingSetSize / 1024.0);
    std::wprintf(L"private bytes after idling: %.1f KiB (working set %.1f KiB)\n",
                 after.PrivateUsage / 1024.0, after.WorkingSetSize / 1024.0);
    std::wprintf(L"CPU time during start-up: %.0f ms\n", startupCpu);
    std::wprintf(L"CPU time over %.1f s idle: %.1f ms (%.3f %% of one core)\n", idleWall / 1000.0,
                 idleCpu, 100.0 * idleCpu / idleWall);
  }
  return 0;
}
