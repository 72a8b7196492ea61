// corvane-testsvc: a Windows service whose behaviour the tests choose (see TestServiceProtocol.h).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/TestServiceProtocol.h"

namespace {

using corvane::testing::kTestServiceQuitControl;
using Clock = std::chrono::steady_clock;

// What the service does, filled in from the command line by main and then from the start arguments
// by ServiceMain. The linger fields are milliseconds; a failStart other than 0 makes the start end
// in stopped.
struct Behaviour {
  bool acceptStop = true;
  bool acceptPauseContinue = true;
  DWORD startLinger = 0, stopLinger = 0, pauseLinger = 0, continueLinger = 0;
  DWORD failStart = 0;
  DWORD stopExit = 0, specificExit = 0;  // the codes its stop reports

  // False for an argument it does not know: the service then fails its start, so that a
  // mistyped behaviour shows instead of passing for the default one.
  bool Apply(std::wstring_view argument) {
    // Matches only at the start of the argument, so "--linger=" does not take "--stop-linger=50";
    // there the chain below stores 50 in stopLinger and ends at that match.
    auto number = [&](std::wstring_view prefix, DWORD& target) {
      if (argument.substr(0, prefix.size()) != prefix) return false;
      target = static_cast<DWORD>(
          std::wcstoul(std::wstring(argument.substr(prefix.size())).c_str(), nullptr, 10));
      return true;
    };
    DWORD all = 0;
    if (argument == L"--refuse-stop") {
      acceptStop = false;
    } else if (argument == L"--refuse-pause") {
      acceptPauseContinue = false;
    } else if (number(L"--linger=", all)) {
      // Order matters: "--linger=300 --stop-linger=50" leaves the stop at 50 and the rest at 300,
      // while the reverse order gives 300 for all four.
      startLinger = stopLinger = pauseLinger = continueLinger = all;
    } else {
      return number(L"--start-linger=", startLinger) || number(L"--stop-linger=", stopLinger) ||
             number(L"--pause-linger=", pauseLinger) ||
             number(L"--continue-linger=", continueLinger) || number(L"--fail-start=", failStart) ||
             number(L"--stop-exit=", stopExit) || number(L"--specific-exit=", specificExit);
    }
    return true;
  }
  // Apply only returns its verdict; its callers clear this flag, and no later argument sets it
  // again.
  bool valid = true;
};

// State shared between the control handler (dispatcher thread) and ServiceMain's loop.
struct Service {
  // Guards the requests, the quit flag and the status. The behaviour is final before the handler
  // is registered, so ServiceMain reads it without the lock.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<DWORD> requests;
  bool quit = false;
  Behaviour behaviour;
  SERVICE_STATUS_HANDLE statusHandle = nullptr;
  SERVICE_STATUS status{};
};
Service service;

// Callers hold the mutex. A service in a pending state takes no further controls, as the
// system expects of a well-behaved one; the quit control is user-defined and always arrives.
void ReportLocked(DWORD state, DWORD waitHint = 0, DWORD exitCode = NO_ERROR,
                  DWORD specificCode = 0) {
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                       state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
  SERVICE_STATUS& s = service.status;
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  s.dwControlsAccepted = 0;
  if (!pending && state != SERVICE_STOPPED) {
    if (service.behaviour.acceptStop) s.dwControlsAccepted |= SERVICE_ACCEPT_STOP;
    if (service.behaviour.acceptPauseContinue)
      s.dwControlsAccepted |= SERVICE_ACCEPT_PAUSE_CONTINUE;
  }
  // The system looks at the service-specific code only when the win32 exit code is 1066
  // (ERROR_SERVICE_SPECIFIC_ERROR).
  s.dwWin32ExitCode = exitCode;
  s.dwServiceSpecificExitCode = specificCode;
  // Counts up through successive pending reports, which is how the manager sees progress, and
  // returns to 0 with the first settled state.
  s.dwCheckPoint = pending ? s.dwCheckPoint + 1 : 0;
  s.dwWaitHint = pending ? waitHint : 0;
  SetServiceStatus(service.statusHandle, &s);
}

// For callers that do not hold the mutex; it is not recursive, so code already holding it must use
// ReportLocked.
void Report(DWORD state, DWORD waitHint = 0, DWORD exitCode = NO_ERROR, DWORD specificCode = 0) {
  std::lock_guard lock(service.mutex);
  ReportLocked(state, waitHint, exitCode, specificCode);
}

// Stays in `state` for `milliseconds`, advancing the checkpoint a few times a second as a slow
// service must. A quit request cuts it short.
void Linger(DWORD state, DWORD milliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock lock(service.mutex);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // The hint is the time left plus a 2000 ms margin. A linger of 250 ms reports hints of about
    // 2250, 2150, 2050 and 2000; one of 0 still reports the state once.
    ReportLocked(state, static_cast<DWORD>(std::max<long long>(left.count(), 0)) + 2000);
    if (left.count() <= 0 || service.quit) return;
    // The wait releases the mutex, so the handler can run meanwhile. Only quit ends it early;
    // other requests stay queued.
    service.wake.wait_for(lock, std::min(left, std::chrono::milliseconds(100)),
                          [] { return service.quit; });
  }
}

// Runs on the dispatcher thread, which must not be held up: it reports the pending state, queues
// the control and returns, leaving the lingering to ServiceMain's loop. The pending state is thus
// already reported when the sender's call returns.
DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  std::lock_guard lock(service.mutex);
  const Behaviour& b = service.behaviour;
  switch (control) {
    case SERVICE_CONTROL_INTERROGATE:
      // Repeats the current state and hint; in a pending state this also advances the checkpoint.
      ReportLocked(service.status.dwCurrentState, service.status.dwWaitHint);
      return NO_ERROR;
    case SERVICE_CONTROL_STOP:
      if (!b.acceptStop) return ERROR_CALL_NOT_IMPLEMENTED;
      ReportLocked(SERVICE_STOP_PENDING, b.stopLinger + 2000);
      break;
    case SERVICE_CONTROL_PAUSE:
      if (!b.acceptPauseContinue) return ERROR_CALL_NOT_IMPLEMENTED;
      ReportLocked(SERVICE_PAUSE_PENDING, b.pauseLinger + 2000);
      break;
    case SERVICE_CONTROL_CONTINUE:
      if (!b.acceptPauseContinue) return ERROR_CALL_NOT_IMPLEMENTED;
      ReportLocked(SERVICE_CONTINUE_PENDING, b.continueLinger + 2000);
      break;
    case kTestServiceQuitControl:
      // The flag, unlike a queued request, also interrupts a Linger under way and overtakes
      // requests queued earlier.
      service.quit = true;
      break;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
  service.requests.push_back(control);
  service.wake.notify_all();
  return NO_ERROR;
}

DWORD NextRequest() {
  std::unique_lock lock(service.mutex);
  service.wake.wait(lock, [] { return service.quit || !service.requests.empty(); });
  // Checked before the queue and never cleared, so once quit is set every call returns the quit
  // control.
  if (service.quit) return kTestServiceQuitControl;
  const DWORD control = service.requests.front();
  service.requests.pop_front();
  return control;
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
  {
    std::lock_guard lock(service.mutex);
    // argv[0] is the service name. These arguments are applied after main's, so they override the
    // command line.
    for (DWORD i = 1; i < argc; ++i)
      if (!service.behaviour.Apply(argv[i])) service.behaviour.valid = false;
  }
  service.statusHandle = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Handler, nullptr);
  if (!service.statusHandle) return;
  const Behaviour& b = service.behaviour;

  Linger(SERVICE_START_PENDING, b.startLinger);
  if (!b.valid || b.failStart != 0) {
    // An unknown argument takes precedence over --fail-start and reports no specific code.
    // "--fail-start=1066 --specific-exit=7" stops with 1066 and 7.
    Report(SERVICE_STOPPED, 0, b.valid ? b.failStart : ERROR_INVALID_PARAMETER,
           b.valid ? b.specificExit : 0);
    return;
  }
  // A quit received during the start still passes through running; NextRequest then returns it at
  // once and the service stops.
  Report(SERVICE_RUNNING);
  for (;;) {
    switch (NextRequest()) {
      case SERVICE_CONTROL_STOP:
        // Carries on the pending state the handler reported. A quit shortens the linger, but the
        // stop still ends with its configured exit codes.
        Linger(SERVICE_STOP_PENDING, b.stopLinger);
        Report(SERVICE_STOPPED, 0, b.stopExit, b.specificExit);
        return;
      case kTestServiceQuitControl:
        // Reports NO_ERROR whatever --stop-exit says, so a clean-up does not look like a failed
        // stop.
        Report(SERVICE_STOPPED);
        return;
      case SERVICE_CONTROL_PAUSE:
        Linger(SERVICE_PAUSE_PENDING, b.pauseLinger);
        Report(SERVICE_PAUSED);
        break;
      case SERVICE_CONTROL_CONTINUE:
        Linger(SERVICE_CONTINUE_PENDING, b.continueLinger);
        Report(SERVICE_RUNNING);
        break;
    }
  }
}

void WriteOut(const std::string& text) {
  DWORD written = 0;
  // Writes the bytes as they are; the C runtime's text mode would turn each newline into a
  // carriage return and newline.
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

int DumpEnvironment() {
  auto environment = corvane::platform::CreateProcessEnvironment();
  std::string out = "exe=" + environment->ExecutablePath() + "\n";
  const auto arguments = environment->Arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) out += "arg=" + arguments[i] + "\n";
  WriteOut(out);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // CommandLineToArgvW returns one block to be freed with LocalFree; the owner keeps it alive
  // until main returns, after the last use of argv.
  corvane::platform::win32::unique_hlocal owner(argv);
  if (argc >= 2 && std::wstring_view(argv[1]) == L"--dump-environment") return DumpEnvironment();
  for (int i = 1; i < argc; ++i)
    if (!service.behaviour.Apply(argv[i])) service.behaviour.valid = false;

  // Own process: the name in the table is not used, the system passes the real one to
  // ServiceMain.
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped, delivering controls on this thread while ServiceMain
  // runs on another. It fails when the program was not started by the Service Control Manager, for
  // example from a console.
  if (!StartServiceCtrlDispatcherW(table)) {
    std::fprintf(stderr,
                 "corvane-testsvc: runs as a service (error %lu); see TestServiceProtocol.h\n",
                 GetLastError());
    return 1;
  }
  return 0;
}
