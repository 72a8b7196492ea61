/*
 * Restarts a service by driving it through stop and start and polling its state after each step,
 * so that a return means the service really runs again. System errors are turned into the
 * certificate tool's own exception, with the service's name in front.
 */
#include "app/ServiceRestart.h"

#include <chrono>
#include <thread>

#include "certificates/CertificateRules.h"
#include "core/Exceptions.h"

namespace corvane::certcli {
namespace {

using certificates::ECertificateError;

// Waits for a service to reach `state`, asking every quarter second (a service reports its own
// wait hints, but some never update them).
void WaitForServiceState(platform::ServiceHandle& service, std::uint32_t state,
                         const std::string& name, std::string_view doing) {
  // The steady clock does not jump when the system time is set, so the limit holds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The state is asked before the first sleep, so a service that is already there costs no delay.
  while (service.QueryStatus().currentState != state) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw ECertificateError("The service " + name + " did not " + std::string(doing) +
                              " within two minutes.");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace

std::string RestartRunningService(platform::ServiceControlManager& manager,
                                  const std::string& name) {
  namespace access = platform::service_access;
  namespace state = platform::service_state;
  try {
    auto service = manager.OpenService(name, access::kQueryStatus | access::kStop | access::kStart);
    const auto status = service->QueryStatus();
    if (status.currentState == state::kStopped) return name + " is stopped: left as it is.";
    // A service that is already stopping gets no second stop request, but it is waited for and
    // started again all the same.
    if (status.currentState != state::kStopPending)
      service->Control(platform::service_control::kStop);
    // Start has to wait for this: a service that is still stopping cannot be started.
    WaitForServiceState(*service, state::kStopped, name, "stop");
    service->Start();
    WaitForServiceState(*service, state::kRunning, name, "start again");
    return "Restarted " + name + ".";
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot restart the service " + name + ": " + e.what());
  }
}

}  // namespace corvane::certcli
