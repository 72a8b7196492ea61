/*
 * Opens, starts, controls and queries one service through the service manager it is given. A
 * long-lived handle with query rights answers status and configuration requests, while a start or
 * a control code opens a second handle under the recorded name and drops it when the call ends.
 * System failures pass through Checked, so callers see EServiceException instead of EOSError.
 */
#include "actions/Service.h"

#include "actions/Process.h"

namespace corvane {

namespace {

// Runs a seam call and turns a system failure into the service error users see.
template <typename F>
auto Checked(F&& call) {
  try {
    return call();
  } catch (const EOSError& e) {
    throw EServiceException(e.ErrorCode(), e.what());
  }
}

constexpr std::uint32_t kErrorInvalidHandle = 6;

// The right a control code needs; codes 128 to 255 are the service's own.
std::uint32_t AccessForControl(std::uint32_t code) {
  namespace sc = platform::service_control;
  namespace access = platform::service_access;
  switch (code) {
    case sc::kStop:
      return access::kStop;
    case sc::kPause:
    case sc::kContinue:
      return access::kPauseContinue;
    case sc::kInterrogate:
      return access::kInterrogate;
    default:
      return access::kUserDefinedControl;
  }
}
}  // namespace

EServiceException::EServiceException(std::uint32_t code, const std::string& systemText)
    : Exception(TidySystemText(systemText)), code_(code) {}

void TCvService::CheckActive() const {
  if (!Active()) throw EServiceException("No service has been opened yet!");
}

void TCvService::Open() {
  // The old handle goes first, so a failed open leaves the object inactive and not on the previous
  // service.
  if (Active()) Close();
  if (!manager_) throw EServiceException(kErrorInvalidHandle, "The handle is invalid.");
  handle_ = Checked([&] { return manager_->OpenService(ServiceName, kMonitorAccess); });
  // Recorded only after the open succeeded; OpenForControl uses it, so a later change of
  // ServiceName cannot send a control to another service.
  openedName_ = ServiceName;
}

std::unique_ptr<platform::ServiceHandle> TCvService::OpenForControl(std::uint32_t access) {
  return manager_->OpenService(openedName_, access);
}

void TCvService::Close() {
  CheckActive();
  handle_.reset();
}

void TCvService::Start() {
  // Tests the handle directly because CheckActive would throw its own message with error code 0.
  if (!handle_) throw EServiceException(kErrorInvalidHandle, "The handle is invalid.");
  Checked([&] {
    OpenForControl(platform::service_access::kStart)->Start({});
    return 0;
  });
}

void TCvService::SendControl(std::uint32_t code) {
  CheckActive();
  Checked([&] { return OpenForControl(AccessForControl(code))->Control(code); });
}

platform::ServiceStatus TCvService::QueryStatus() {
  CheckActive();
  return Checked([&] { return handle_->QueryStatus(); });
}

TServiceControls TCvService::ControlsAccepted() {
  auto accepted = QueryStatus().controlsAccepted;
  TServiceControls controls = 0;
  // The system's bits are mapped one by one; bits other than these two are dropped.
  if (accepted & platform::service_accept::kStop) controls |= svcStop;
  if (accepted & platform::service_accept::kPauseContinue) controls |= svcPauseContinue;
  return controls;
}

platform::ServiceConfig TCvService::QueryConfig() {
  CheckActive();
  return Checked([&] { return handle_->QueryConfig(); });
}

}  // namespace corvane
