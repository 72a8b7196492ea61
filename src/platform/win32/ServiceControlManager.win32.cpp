#include "platform/ServiceControlManager.h"

#include <cstdint>
#include <vector>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::unique_schandle;
using win32::Utf8ToWide;
using win32::WideToUtf8;

template <typename Status>
ServiceStatus ToServiceStatus(const Status& status) {
  ServiceStatus result;
  result.currentState = status.dwCurrentState;
  result.controlsAccepted = status.dwControlsAccepted;
  result.win32ExitCode = status.dwWin32ExitCode;
  result.serviceSpecificExitCode = status.dwServiceSpecificExitCode;
  result.checkPoint = status.dwCheckPoint;
  result.waitHint = status.dwWaitHint;
  return result;
}

std::string TextOrEmpty(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

class Win32ServiceHandle : public ServiceHandle {
 public:
  explicit Win32ServiceHandle(unique_schandle handle) : handle_(std::move(handle)) {}

  ServiceStatus QueryStatus() override {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    win32::ThrowLastErrorIfFalse(QueryServiceStatusEx(handle_.get(), SC_STATUS_PROCESS_INFO,
                                                      reinterpret_cast<BYTE*>(&status),
                                                      sizeof status, &needed));
    return ToServiceStatus(status);
  }

  ServiceConfig QueryConfig() override {
    // The size is known only after a first call; the configuration may change in between,
    // so ask until it fits. Eight-byte units keep the structure aligned.
    std::vector<std::uint64_t> buffer(1);
    for (;;) {
      DWORD needed = 0;
      const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
      auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
      if (QueryServiceConfigW(handle_.get(), config, bytes, &needed)) {
        ServiceConfig result;
        result.displayName = TextOrEmpty(config->lpDisplayName);
        result.binaryPathName = TextOrEmpty(config->lpBinaryPathName);
        result.startType = config->dwStartType;
        return result;
      }
      const DWORD error = GetLastError();
      // Only a buffer that is too small is worth another try. If the size asked for is no larger
      // than the one given, repeating would loop for ever, so that throws too.
      if (error != ERROR_INSUFFICIENT_BUFFER || needed <= bytes) win32::ThrowWin32Error(error);
      // Rounds up to whole units: 300 bytes needed give 307 / 8 = 38 units, or 304 bytes.
      buffer.resize((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    }
  }

  void Start(const std::vector<std::string>& arguments) override {
    std::vector<std::wstring> wide;
    wide.reserve(arguments.size());
    for (const auto& argument : arguments) wide.push_back(Utf8ToWide(argument));
    // The pointers refer into the strings of wide, so they are taken only once that vector is
    // complete, and it must outlive the call.
    std::vector<const wchar_t*> pointers;
    for (const auto& argument : wide) pointers.push_back(argument.c_str());
    win32::ThrowLastErrorIfFalse(StartServiceW(handle_.get(), static_cast<DWORD>(pointers.size()),
                                               pointers.empty() ? nullptr : pointers.data()));
  }

  ServiceStatus Control(std::uint32_t code) override {
    SERVICE_STATUS status{};
    win32::ThrowLastErrorIfFalse(ControlService(handle_.get(), code, &status));
    return ToServiceStatus(status);
  }

 private:
  unique_schandle handle_;
};

class Win32ServiceControlManager : public ServiceControlManager {
 public:
  std::unique_ptr<ServiceHandle> OpenService(const std::string& name,
                                             std::uint32_t desiredAccess) override {
    // Connected on first use, so that creating the seam never fails on its own.
    if (!manager_)
      manager_.reset(
          win32::ThrowLastErrorIfNull(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)));
    // The leading :: reaches the Windows function instead of a member of this class.
    unique_schandle service(win32::ThrowLastErrorIfNull(
        ::OpenServiceW(manager_.get(), Utf8ToWide(name).c_str(), desiredAccess)));
    return std::make_unique<Win32ServiceHandle>(std::move(service));
  }

 private:
  // Stays empty until a connection succeeds, so a failed attempt is repeated at the next
  // OpenService.
  unique_schandle manager_;
};

}  // namespace

std::unique_ptr<ServiceControlManager> CreateSystemServiceControlManager() {
  return std::make_unique<Win32ServiceControlManager>();
}

}  // namespace corvane::platform
