/*
 * Registers the test service with the Service Control Manager and takes it away again. The
 * constructor builds the command line from the executable's path and the behaviour arguments;
 * Remove, which the destructor also calls, brings the service to stopped before deleting it. Both
 * open their own handles, so the name alone ties an object to its registration. WaitForState polls
 * a service's status through the platform's ServiceHandle.
 */
#include "support/ServiceFixture.h"

#include <atomic>
#include <cstdio>

#include "platform/win32/Win32Util.win32.h"
#include "support/ChildProcess.h"
#include "support/TestServiceProtocol.h"

namespace corvane::testing {

namespace w = platform::win32;
using Clock = std::chrono::steady_clock;

namespace {

w::unique_schandle OpenManager(DWORD access) {
  return w::unique_schandle(w::ThrowLastErrorIfNull(OpenSCManagerW(nullptr, nullptr, access)));
}

DWORD StateOf(SC_HANDLE service, DWORD* processId = nullptr) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  w::ThrowLastErrorIfFalse(QueryServiceStatusEx(
      service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &needed));
  if (processId) *processId = status.dwProcessId;
  return status.dwCurrentState;
}

// The last resort for a service that does not answer the quit control.
void KillProcess(DWORD processId) {
  if (processId == 0) return;
  // SYNCHRONIZE is needed for the wait below. A process that cannot be opened is left alone, and
  // Remove carries on without it.
  w::unique_handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  if (!process) return;
  TerminateProcess(process.get(), 1);
  WaitForSingleObject(process.get(), 5000);
}

}  // namespace

std::string TestServiceExecutable() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A path that does not fit is cut and reported with the full buffer size, so that length counts
  // as a failure too.
  w::ThrowLastErrorIf(length == 0 || length >= path.size());
  path.resize(length);
  path.resize(path.find_last_of(L"\\/") + 1);
  return w::WideToUtf8(path) + "corvane-testsvc.exe";
}

std::string UniqueServiceName() {
  static std::atomic<int> counter{0};
  return "CorvaneTestSvc_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(++counter);
}

// The default display name is built from name_, which works because name_ is declared, and so
// initialised, first.
TestService::TestService(const std::vector<std::string>& behaviour, std::string displayName,
                         std::string name)
    : name_(name.empty() ? UniqueServiceName() : std::move(name)),
      displayName_(displayName.empty() ? "Corvane test service " + name_ : std::move(displayName)) {
  std::string binaryPath = QuoteArgument(TestServiceExecutable());
  for (const auto& argument : behaviour) binaryPath += " " + QuoteArgument(argument);
  auto manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  w::unique_schandle service(w::ThrowLastErrorIfNull(CreateServiceW(
      manager.get(), w::Utf8ToWide(name_).c_str(), w::Utf8ToWide(displayName_).c_str(),
      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
      w::Utf8ToWide(binaryPath).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)));
}

TestService::~TestService() {
  try {
    Remove();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "warning: test service %s not removed: %s\n", name_.c_str(), e.what());
  }
}

void TestService::Remove() {
  if (removed_) return;
  // Set before the work starts, so the destructor does not repeat a removal that threw.
  removed_ = true;
  auto manager = OpenManager(SC_MANAGER_CONNECT);
  w::unique_schandle service(
      OpenServiceW(manager.get(), w::Utf8ToWide(name_).c_str(), SERVICE_ALL_ACCESS));
  if (!service) {
    // A service the test has already deleted counts as removed.
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return;
    w::ThrowLastError();
  }
  // The quit control reaches the service in every state it may be in, refused stop included;
  // while it is still starting the system may turn the control away, so ask again now and then.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The clock's epoch lies far enough back for the first pass to send the control at once; later
  // ones are at least 500 ms apart.
  auto lastAsked = Clock::time_point();
  DWORD processId = 0;
  while (StateOf(service.get(), &processId) != SERVICE_STOPPED) {
    if (Clock::now() > deadline) {
      KillProcess(processId);
      // The manager notices the process's end a little later, so its state is polled again before
      // the delete.
      WaitUntil([&] { return StateOf(service.get()) == SERVICE_STOPPED; }, std::chrono::seconds(5));
      break;
    }
    if (Clock::now() - lastAsked > std::chrono::milliseconds(500)) {
      SERVICE_STATUS ignored{};
      ControlService(service.get(), kTestServiceQuitControl, &ignored);
      lastAsked = Clock::now();
    }
    Sleep(10);
  }
  w::ThrowLastErrorIfFalse(DeleteService(service.get()));
}

platform::ServiceStatus WaitForState(platform::ServiceHandle& service, std::uint32_t state,
                                     std::chrono::milliseconds timeout,
                                     const StatusObserver& observe) {
  platform::ServiceStatus status;
  WaitUntil(
      [&] {
        // WaitUntil checks before it looks at the deadline, so status is filled even with a zero
        // timeout. After a timeout it holds some other state, which the caller has to check.
        status = service.QueryStatus();
        if (observe) observe(status);
        return status.currentState == state;
      },
      timeout);
  return status;
}

}  // namespace corvane::testing
