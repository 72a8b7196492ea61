#pragma once
// The Service Control Manager as the program needs it. Failures throw EOSError carrying the
// system error code (for example 1060 for a service that does not exist).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// <windows.h> makes OpenService a macro for OpenServiceW; the method keeps its own name in every
// file (Win32Util.win32.h drops the macro too, for files that include the system headers later).
#ifdef OpenService
#undef OpenService
#endif

namespace corvane::platform {

// Values as the system defines them, so codes pass through the seam unchanged.
namespace service_state {
inline constexpr std::uint32_t kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4,
                               kContinuePending = 5, kPausePending = 6, kPaused = 7;
}
namespace service_control {
inline constexpr std::uint32_t kStop = 1, kPause = 2, kContinue = 3, kInterrogate = 4;
}
namespace service_accept {
inline constexpr std::uint32_t kStop = 0x1, kPauseContinue = 0x2, kShutdown = 0x4;
}
namespace service_access {
inline constexpr std::uint32_t kQueryConfig = 0x1, kChangeConfig = 0x2, kQueryStatus = 0x4,
                               kEnumerateDependents = 0x8, kStart = 0x10, kStop = 0x20,
                               kPauseContinue = 0x40, kInterrogate = 0x80,
                               kUserDefinedControl = 0x100, kAll = 0xF01FF;
}

struct ServiceStatus {
  std::uint32_t currentState = 0;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  // The service's own code; it means something only when win32ExitCode is 1066
  // (ERROR_SERVICE_SPECIFIC_ERROR).
  std::uint32_t serviceSpecificExitCode = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;
};

struct ServiceConfig {
  std::string displayName;
  std::string binaryPathName;
  std::uint32_t startType = 0;
};

// An open service; the handle closes when the object goes.
class ServiceHandle {
 public:
  virtual ~ServiceHandle() = default;
  virtual ServiceStatus QueryStatus() = 0;
  virtual ServiceConfig QueryConfig() = 0;
  virtual void Start(const std::vector<std::string>& arguments = {}) = 0;
  // Sends a control code; returns the status the system reported with it.
  virtual ServiceStatus Control(std::uint32_t code) = 0;
};

class ServiceControlManager {
 public:
  virtual ~ServiceControlManager() = default;
  virtual std::unique_ptr<ServiceHandle> OpenService(const std::string& name,
                                                     std::uint32_t desiredAccess) = 0;
};

// The machine's Service Control Manager (Win32), or on the host one where no service exists.
std::unique_ptr<ServiceControlManager> CreateSystemServiceControlManager();

}  // namespace corvane::platform
