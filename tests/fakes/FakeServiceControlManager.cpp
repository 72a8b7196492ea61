/*
 * Simulates Windows services in memory, with access checks, state changes and system error codes.
 * A test sets up a service record, and opening it by name yields a handle that shares that record,
 * so a change made through one handle shows in the others and in the test's own reference. Start
 * and Control only begin a transition; when it is set to last, repeated QueryStatus calls carry it
 * to its end. No clock or thread is involved, so a caller that stops polling leaves the service
 * pending.
 */
#include "fakes/FakeServiceControlManager.h"

#include "core/Exceptions.h"

namespace corvane::testing {

namespace ss = platform::service_state;
namespace sc = platform::service_control;
namespace sa = platform::service_accept;
namespace access = platform::service_access;

namespace {
// Folds ASCII letters only; other bytes pass through unchanged. Add, Find and OpenService must all
// use it, or their map keys would not match.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Error codes as the system gives them.
constexpr std::uint32_t kAccessDenied = 5, kServiceDoesNotExist = 1060,
                        kServiceAlreadyRunning = 1056, kServiceNotActive = 1062,
                        kInvalidServiceControl = 1052, kServiceCannotAcceptCtrl = 1061;

[[noreturn]] void ThrowAccessDenied() { throw EOSError(kAccessDenied, "Access is denied."); }

class FakeHandle : public platform::ServiceHandle {
 public:
  // Shares ownership of the record, so the handle stays usable even if Add later puts another
  // service under the same name.
  FakeHandle(std::shared_ptr<FakeServiceControlManager::Service> s, std::uint32_t access)
      : s_(std::move(s)), access_(access) {
    ++s_->openHandles;
  }
  ~FakeHandle() override { --s_->openHandles; }

  platform::ServiceStatus QueryStatus() override {
    Require(access::kQueryStatus);
    // The countdown runs before the status is built, so the query that reaches zero already
    // reports the target. With pendingQueries = 2, the first query reports the pending state and
    // the second the final one; with 1, the first query is already final.
    if (s_->remainingPending > 0 && --s_->remainingPending == 0) s_->state = s_->targetState;
    return Status();
  }
  platform::ServiceConfig QueryConfig() override {
    Require(access::kQueryConfig);
    platform::ServiceConfig config;
    config.displayName = s_->displayName;
    return config;
  }
  void Start(const std::vector<std::string>&) override {
    Require(access::kStart);
    // Pending states count as running here too, so a second Start during a slow start or stop
    // fails with 1056.
    if (s_->state != ss::kStopped)
      throw EOSError(kServiceAlreadyRunning, "An instance of the service is already running.");
    Move(ss::kStartPending, ss::kRunning);
  }
  platform::ServiceStatus Control(std::uint32_t code) override {
    bool pending = s_->remainingPending > 0;
    switch (code) {
      case sc::kStop:
        Require(access::kStop);
        if (s_->state == ss::kStopped)
          throw EOSError(kServiceNotActive, "The service has not been started.");
        if (!(s_->controlsAccepted & sa::kStop) || pending)
          throw EOSError(kServiceCannotAcceptCtrl,
                         "The service cannot accept control messages at this time.");
        Move(ss::kStopPending, ss::kStopped);
        break;
      case sc::kPause:
      case sc::kContinue:
        Require(access::kPauseContinue);
        if (s_->state == ss::kStopped)
          throw EOSError(kServiceNotActive, "The service has not been started.");
        // Tested before the pending check, so a service that does not accept pause gets 1052 even
        // in mid-transition, and 1061 is left for one that is merely busy.
        if (!(s_->controlsAccepted & sa::kPauseContinue))
          throw EOSError(kInvalidServiceControl,
                         "The requested control is not valid for this service.");
        if (pending)
          throw EOSError(kServiceCannotAcceptCtrl,
                         "The service cannot accept control messages at this time.");
        if (code == sc::kPause)
          Move(ss::kPausePending, ss::kPaused);
        else
          Move(ss::kContinuePending, ss::kRunning);
        break;
      case sc::kInterrogate:
        Require(access::kInterrogate);
        break;
      default:
        Require(access::kUserDefinedControl);
        throw EOSError(kInvalidServiceControl,
                       "The requested control is not valid for this service.");
    }
    return Status();
  }

 private:
  void Require(std::uint32_t right) const {
    if (!(access_ & right)) ThrowAccessDenied();
  }
  platform::ServiceStatus Status() const {
    platform::ServiceStatus st;
    st.currentState = s_->state;
    st.win32ExitCode = s_->win32ExitCode;
    st.serviceSpecificExitCode = s_->serviceSpecificExitCode;
    // A stopped service reports no accepted controls, whatever the record is configured with.
    st.controlsAccepted = s_->state == ss::kStopped ? 0 : s_->controlsAccepted;
    return st;
  }
  // Without pending queries the target is reached at once; otherwise the countdown is armed for
  // QueryStatus.
  void Move(std::uint32_t pendingState, std::uint32_t target) {
    if (s_->pendingQueries <= 0) {
      s_->state = target;
      return;
    }
    s_->state = pendingState;
    s_->targetState = target;
    s_->remainingPending = s_->pendingQueries;
  }
  std::shared_ptr<FakeServiceControlManager::Service> s_;
  std::uint32_t access_;
};
}  // namespace

FakeServiceControlManager::Service& FakeServiceControlManager::Add(const std::string& name,
                                                                   const std::string& displayName) {
  auto s = std::make_shared<Service>();
  s->displayName = displayName;
  // Adding a name again, in any ASCII case, replaces the earlier record.
  services_[Upper(name)] = s;
  return *s;
}

FakeServiceControlManager::Service* FakeServiceControlManager::Find(const std::string& name) {
  auto it = services_.find(Upper(name));
  return it == services_.end() ? nullptr : it->second.get();
}

std::unique_ptr<platform::ServiceHandle> FakeServiceControlManager::OpenService(
    const std::string& name, std::uint32_t desiredAccess) {
  auto it = services_.find(Upper(name));
  if (it == services_.end())
    throw EOSError(kServiceDoesNotExist,
                   "The specified service does not exist as an installed service.");
  Service& service = *it->second;
  // Fails before the request is recorded, unlike a refusal for missing rights below, which still
  // appears in lastAccess and opens.
  if (service.openError != 0) throw EOSError(service.openError, "Access is denied.");
  service.lastAccess = desiredAccess;
  service.opens.push_back(desiredAccess);
  // Any requested bit outside the grant refuses the whole open: asking for 0x5 when 0x1 is granted
  // leaves 0x4, so it fails.
  if (desiredAccess & ~service.grantedAccess) ThrowAccessDenied();
  return std::make_unique<FakeHandle>(it->second, desiredAccess);
}

}  // namespace corvane::testing
