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
}  // namespace

EServiceException::EServiceException(std::uint32_t code, const std::string& systemText)
    : Exception(TidySystemText(systemText)), code_(code) {}

void TCvService::CheckActive() const {
  if (!Active()) throw EServiceException("No service has been opened yet!");
}

void TCvService::Open() {
  if (Active()) Close();
  if (!manager_) throw EServiceException(kErrorInvalidHandle, "The handle is invalid.");
  handle_ = Checked([&] { return manager_->OpenService(ServiceName, kAccess); });
}

void TCvService::Close() {
  CheckActive();
  handle_.reset();
}

void TCvService::Start() {
  if (!handle_) throw EServiceException(kErrorInvalidHandle, "The handle is invalid.");
  Checked([&] {
    handle_->Start({});
    return 0;
  });
}

void TCvService::SendControl(std::uint32_t code) {
  CheckActive();
  Checked([&] { return handle_->Control(code); });
}

platform::ServiceStatus TCvService::QueryStatus() {
  CheckActive();
  return Checked([&] { return handle_->QueryStatus(); });
}

TServiceControls TCvService::ControlsAccepted() {
  auto accepted = QueryStatus().controlsAccepted;
  TServiceControls controls = 0;
  if (accepted & platform::service_accept::kStop) controls |= svcStop;
  if (accepted & platform::service_accept::kPauseContinue) controls |= svcPauseContinue;
  return controls;
}

platform::ServiceConfig TCvService::QueryConfig() {
  CheckActive();
  return Checked([&] { return handle_->QueryConfig(); });
}

}  // namespace corvane
