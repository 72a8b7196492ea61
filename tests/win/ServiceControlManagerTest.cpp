// The ServiceControlManager seam against the real Service Control Manager, driving the test
// service (tests/support).
#include "platform/ServiceControlManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/ServiceFixture.h"

namespace corvane::platform {
namespace {

using corvane::testing::TestService;
using corvane::testing::WaitForState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace ss = service_state;
namespace sc = service_control;

class ServiceControlManagerTest : public ::testing::Test {
 protected:
  TestService& AddService(const std::vector<std::string>& behaviour,
                          const std::string& displayName = {}) {
    services_.push_back(std::make_unique<TestService>(behaviour, displayName));
    return *services_.back();
  }
  std::unique_ptr<ServiceHandle> Open(const TestService& service) {
    return scm_->OpenService(service.Name(), service_access::kAll);
  }
  // Runs even when an assertion failed half-way: no test leaves a service behind.
  void TearDown() override { services_.clear(); }

  std::unique_ptr<ServiceControlManager> scm_ = CreateSystemServiceControlManager();
  std::vector<std::unique_ptr<TestService>> services_;
};

// The states a service went through, each run of equal states counted once.
struct StateTrace {
  std::vector<std::uint32_t> states;
  bool pendingHadWaitHint = false;
  void Add(const ServiceStatus& status) {
    if (states.empty() || states.back() != status.currentState)
      states.push_back(status.currentState);
    const bool pending = status.currentState != ss::kStopped &&
                         status.currentState != ss::kRunning && status.currentState != ss::kPaused;
    if (pending && status.waitHint > 0 && status.checkPoint > 0) pendingHadWaitHint = true;
  }
};

TEST_F(ServiceControlManagerTest, LingeringServiceShowsEveryPendingState) {
  auto service = Open(AddService({"--linger=500"}));
  StateTrace trace;
  auto observe = [&](const ServiceStatus& status) { trace.Add(status); };

  trace.Add(service->QueryStatus());
  service->Start();
  trace.Add(service->QueryStatus());
  WaitForState(*service, ss::kRunning, std::chrono::seconds(15), observe);
  trace.Add(service->Control(sc::kPause));
  WaitForState(*service, ss::kPaused, std::chrono::seconds(15), observe);
  trace.Add(service->Control(sc::kContinue));
  WaitForState(*service, ss::kRunning, std::chrono::seconds(15), observe);
  trace.Add(service->Control(sc::kStop));
  WaitForState(*service, ss::kStopped, std::chrono::seconds(15), observe);

  EXPECT_THAT(trace.states,
              ElementsAre(ss::kStopped, ss::kStartPending, ss::kRunning, ss::kPausePending,
                          ss::kPaused, ss::kContinuePending, ss::kRunning, ss::kStopPending,
                          ss::kStopped));
  EXPECT_TRUE(trace.pendingHadWaitHint);
}

TEST_F(ServiceControlManagerTest, ReportsControlsTheRunningServiceAccepts) {
  auto service = Open(AddService({"--refuse-pause"}));
  EXPECT_EQ(service->QueryStatus().controlsAccepted, 0u);
  service->Start();
  const ServiceStatus running = WaitForState(*service, ss::kRunning);
  ASSERT_EQ(running.currentState, ss::kRunning);
  EXPECT_EQ(running.controlsAccepted, service_accept::kStop);
}

TEST_F(ServiceControlManagerTest, QueryConfigGivesDisplayNameAndProgram) {
  const std::string displayName = "Corvane \xC3\xBC\xE6\x97\xA5\xE6\x9C\xAC test service";
  const TestService& registered = AddService({"--linger=1"}, displayName);
  const ServiceConfig config = Open(registered)->QueryConfig();
  EXPECT_EQ(config.displayName, displayName);
  EXPECT_THAT(config.binaryPathName, HasSubstr("corvane-testsvc.exe"));
  EXPECT_THAT(config.binaryPathName, HasSubstr("--linger=1"));
  EXPECT_EQ(config.startType, 3u);  // demand start
}

TEST_F(ServiceControlManagerTest, MissingServiceCannotBeOpened) {
  try {
    scm_->OpenService(corvane::testing::UniqueServiceName() + "_missing", service_access::kAll);
    FAIL() << "opened a service that does not exist";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 1060u);
    EXPECT_EQ(std::string(e.what()), win32::SystemErrorText(1060));
  }
}

// A request the system turns down: the caller gets the system's code, and the service stays
// in the state it was in.
struct RefusalCase {
  const char* label;
  std::vector<std::string> behaviour;
  std::vector<std::string> startArguments;  // used when `started`
  bool started;
  std::uint32_t control;  // 0: Start
  std::uint32_t expectedCode;
};

class ServiceRefusalTest : public ServiceControlManagerTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServiceRefusalTest, FailsWithSystemCodeAndKeepsState) {
  const RefusalCase& c = GetParam();
  auto service = Open(AddService(c.behaviour));
  if (c.started) {
    service->Start(c.startArguments);
    ASSERT_EQ(WaitForState(*service, ss::kRunning).currentState, ss::kRunning);
  }
  const std::uint32_t stateBefore = service->QueryStatus().currentState;

  try {
    if (c.control == 0)
      service->Start();
    else
      service->Control(c.control);
    FAIL() << "the request was not refused";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), c.expectedCode) << e.what();
  }
  EXPECT_EQ(service->QueryStatus().currentState, stateBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServiceRefusalTest,
    ::testing::Values(
        RefusalCase{"PauseRefused", {"--refuse-pause"}, {}, true, sc::kPause, 1052},
        RefusalCase{"ContinueRefused", {"--refuse-pause"}, {}, true, sc::kContinue, 1052},
        RefusalCase{"StopRefused", {"--refuse-stop"}, {}, true, sc::kStop, 1052},
        RefusalCase{"RefusalGivenAsStartArgument", {}, {"--refuse-pause"}, true, sc::kPause, 1052},
        RefusalCase{"StopWhenStopped", {}, {}, false, sc::kStop, 1062},
        RefusalCase{"PauseWhenStopped", {}, {}, false, sc::kPause, 1062},
        RefusalCase{"StartWhenRunning", {}, {}, true, 0, 1056}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace corvane::platform
