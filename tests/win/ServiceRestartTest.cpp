// corvane-cert renew --then-restart against the real Service Control Manager: the test service
// is restarted through its pending states, a stopped one is left alone, and a service that
// refuses or does not exist fails with the system's reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ServiceRestart.h"
#include "certificates/CertificateRules.h"
#include "platform/ServiceControlManager.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/ServiceFixture.h"

namespace corvane::certcli {
namespace {

using corvane::testing::TestService;
using corvane::testing::UniqueServiceName;
using corvane::testing::WaitForState;
using ::testing::HasSubstr;
namespace ss = platform::service_state;

TEST(ServiceRestart, RunningRestartedStoppedLeftRefusalsReported) {
  auto scm = platform::CreateSystemServiceControlManager();
  TestService lingering({"--linger=300"});
  auto handle = scm->OpenService(lingering.Name(), platform::service_access::kAll);

  EXPECT_EQ(RestartRunningService(*scm, lingering.Name()), lingering.Name() + " is stopped: left as it is.");
  EXPECT_EQ(handle->QueryStatus().currentState, ss::kStopped);

  handle->Start();
  ASSERT_EQ(WaitForState(*handle, ss::kRunning).currentState, ss::kRunning);
  EXPECT_EQ(RestartRunningService(*scm, lingering.Name()), "Restarted " + lingering.Name() + ".");
  EXPECT_EQ(handle->QueryStatus().currentState, ss::kRunning);

  TestService stubborn({"--refuse-stop"});
  auto stubbornHandle = scm->OpenService(stubborn.Name(), platform::service_access::kAll);
  stubbornHandle->Start();
  ASSERT_EQ(WaitForState(*stubbornHandle, ss::kRunning).currentState, ss::kRunning);
  try {
    RestartRunningService(*scm, stubborn.Name());
    ADD_FAILURE() << "a service that refuses stop was restarted";
  } catch (const certificates::ECertificateError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Cannot restart the service " + stubborn.Name() + ": "));
  }

  const std::string missing = UniqueServiceName();
  try {
    RestartRunningService(*scm, missing);
    ADD_FAILURE() << "a missing service was restarted";
  } catch (const certificates::ECertificateError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Cannot restart the service " + missing + ": "));
  }
}

}  // namespace
}  // namespace corvane::certcli
