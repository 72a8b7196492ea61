#pragma once
// Services held in memory. A service can be told to stay in a pending state for a number of
// status queries before it reaches the target state, like a slow real service, and can grant
// fewer rights than asked for, like a service a standard user may only watch.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ServiceControlManager.h"

namespace corvane::testing {

class FakeServiceControlManager : public platform::ServiceControlManager {
 public:
  struct Service {
    std::string displayName;
    std::uint32_t state = platform::service_state::kStopped;
    std::uint32_t controlsAccepted =
        platform::service_accept::kStop | platform::service_accept::kPauseContinue;
    int pendingQueries = 0;         // status queries a pending state lasts
    std::uint32_t targetState = 0;  // where a pending state ends
    int remainingPending = 0;
    std::uint32_t openError = 0;  // non-zero: OpenService fails with this code
    // An open asking for any right beyond these fails with access denied (5); a handle
    // refuses a call its open did not ask the right for, as the system does.
    std::uint32_t grantedAccess = platform::service_access::kAll;
    std::uint32_t lastAccess = 0;      // access mask of the last open
    std::vector<std::uint32_t> opens;  // access masks of every open, in order
    int openHandles = 0;
    // What the status reports about the last stop.
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
  };

  Service& Add(const std::string& name, const std::string& displayName);
  Service* Find(const std::string& name);

  std::unique_ptr<platform::ServiceHandle> OpenService(const std::string& name,
                                                       std::uint32_t desiredAccess) override;

 private:
  std::map<std::string, std::shared_ptr<Service>> services_;  // keys in upper case
};

}  // namespace corvane::testing
