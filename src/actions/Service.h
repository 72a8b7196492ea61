#pragma once
// One watched Windows service, kept open between two configuration loads.
#include <cstdint>
#include <memory>
#include <string>

#include "actions/ActionContext.h"
#include "core/Exceptions.h"
#include "platform/ServiceControlManager.h"

namespace corvane {

class EServiceException : public Exception {
 public:
  // The system's text for `code`, without its trailing spaces, line breaks and full stops.
  EServiceException(std::uint32_t code, const std::string& systemText);
  explicit EServiceException(const std::string& message) : Exception(message) {}
  std::string_view ClassName() const noexcept override { return "EServiceException"; }
  std::uint32_t ErrorCode() const noexcept { return code_; }

 private:
  std::uint32_t code_ = 0;
};

enum TServiceControl : std::uint8_t { svcStop = 1, svcPauseContinue = 2 };
using TServiceControls = std::uint8_t;

class TCvService {
 public:
  // The handle kept open for the status passes asks only what watching needs: a standard
  // user is granted that on most services, where start, stop or pause rights would be refused
  // and the service would look stopped. Each start or control opens a handle of its own with
  // the one right it needs.
  static constexpr std::uint32_t kMonitorAccess =
      platform::service_access::kQueryStatus | platform::service_access::kQueryConfig;

  explicit TCvService(platform::ServiceControlManager* manager) : manager_(manager) {}
  virtual ~TCvService() = default;
  TCvService(const TCvService&) = delete;
  TCvService& operator=(const TCvService&) = delete;

  // Setting the name does not reopen: an open service stays open under its old name.
  std::string ServiceName;
  // The service's log as written on its [Services] line; variables are expanded when it is read,
  // so a path naming a variable set later still finds the file.
  std::string LogFile;
  // Start the service again when it stops without being asked to.
  bool RestartOnStop = false;

  bool Active() const { return handle_ != nullptr; }
  void SetActive(bool active) { active ? Open() : Close(); }

  // Opens a handle with the right the control code needs, sends the code and closes it again.
  virtual void SendControl(std::uint32_t code);
  // Closes first when open. Failure: EServiceException with the system's error.
  virtual void Open();
  virtual void Close();
  // Does not check that the service is open: on a closed one the system call's own error comes.
  virtual void Start();
  virtual void Continue() { SendControl(platform::service_control::kContinue); }
  virtual void Stop() { SendControl(platform::service_control::kStop); }
  virtual void Pause() { SendControl(platform::service_control::kPause); }

  platform::ServiceStatus QueryStatus();
  std::uint32_t CurrentState() { return QueryStatus().currentState; }
  TServiceControls ControlsAccepted();
  platform::ServiceConfig QueryConfig();
  std::string DisplayName() { return QueryConfig().displayName; }
  // "No service has been opened yet!" when the service is not open.
  void CheckActive() const;

  // Expires when the object is freed; waits on the service look here after pumping messages.
  const Liveness& Life() const { return life_; }

 private:
  // The open service again, with `access` only; failures come as EOSError.
  std::unique_ptr<platform::ServiceHandle> OpenForControl(std::uint32_t access);

  Liveness life_;
  platform::ServiceControlManager* manager_;
  std::unique_ptr<platform::ServiceHandle> handle_;
  std::string openedName_;  // what handle_ was opened under; ServiceName may have changed since
};

}  // namespace corvane
