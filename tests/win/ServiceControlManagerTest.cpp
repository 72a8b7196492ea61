// The ServiceControlManager seam against the real Service Control Manager, driving the test
// service (tests/support).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "platform/ServiceControlManager.h"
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

// Each test gets its own manager and its own list of services. A test's handles are locals of its
// body, so they are closed before TearDown destroys the services. Windows keeps a service marked
// for deletion until its last handle is closed, so a handle stored in the fixture could hold up
// the removal.
class ServiceControlManagerTest : public ::testing::Test {
 protected:
  // The reference stays good while more services are added, because the vector moves the pointers
  // and not the services. It ends with TearDown.
  TestService& AddService(const std::vector<std::string>& behaviour,
                          const std::string& displayName = {}) {
    services_.push_back(std::make_unique<TestService>(behaviour, displayName));
    return *services_.back();
  }
  // Asks for full access so that one handle can query, start and control the service. The caller
  // owns the handle.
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
  // Only neighbours are folded: stopped, start pending, start pending, running gives three
  // entries, while a state that comes back later gets a new one.
  std::vector<std::uint32_t> states;
  // Stays true once set: a single pending status with both values is enough.
  bool pendingHadWaitHint = false;
  void Add(const ServiceStatus& status) {
    if (states.empty() || states.back() != status.currentState)
      states.push_back(status.currentState);
    // Pending is whatever is not one of the three settled states, so the four start, stop, pause
    // and continue transitions need no list here.
    const bool pending = status.currentState != ss::kStopped &&
                         status.currentState != ss::kRunning && status.currentState != ss::kPaused;
    if (pending && status.waitHint > 0 && status.checkPoint > 0) pendingHadWaitHint = true;
  }
};

// The trace takes statuses from three sources: direct queries, the status each Control call
// returns, and those WaitForState passes to the observer. Together with the linger this keeps a
// short pending state from slipping by between two looks.
TEST_F(ServiceControlManagerTest, LingeringServiceShowsEveryPendingState) {
  auto service = Open(AddService({"--linger=500"}));
  StateTrace trace;
  auto observe = [&](const ServiceStatus& status) { trace.Add(status); };

  trace.Add(service->QueryStatus());
  service->Start();
  // Queried right after the start, before any waiting, to catch start pending while the service
  // still lingers in it.
  trace.Add(service->QueryStatus());
  WaitForState(*service, ss::kRunning, std::chrono::seconds(15), observe);
  trace.Add(service->Control(sc::kPause));
  WaitForState(*service, ss::kPaused, std::chrono::seconds(15), observe);
  trace.Add(service->Control(sc::kContinue));
  WaitForState(*service, ss::kRunning, std::chrono::seconds(15), observe);
  trace.Add(service->Control(sc::kStop));
  WaitForState(*service, ss::kStopped, std::chrono::seconds(15), observe);

  // The whole path in order, so a missing, extra or swapped state fails. Running appears twice
  // because the service passes through it again after the pause.
  EXPECT_THAT(trace.states, ElementsAre(ss::kStopped, ss::kStartPending, ss::kRunning,
                                        ss::kPausePending, ss::kPaused, ss::kContinuePending,
                                        ss::kRunning, ss::kStopPending, ss::kStopped));
  EXPECT_TRUE(trace.pendingHadWaitHint);
}

TEST_F(ServiceControlManagerTest, ReportsControlsTheRunningServiceAccepts) {
  auto service = Open(AddService({"--refuse-pause"}));
  // A stopped service accepts nothing, so the value checked further down must come from the
  // running service.
  EXPECT_EQ(service->QueryStatus().controlsAccepted, 0u);
  service->Start();
  const ServiceStatus running = WaitForState(*service, ss::kRunning);
  ASSERT_EQ(running.currentState, ss::kRunning);
  // Compared as a whole and not as a bit test: any further accepted control, pause above all,
  // would fail here.
  EXPECT_EQ(running.controlsAccepted, service_accept::kStop);
}

struct FailedStartCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and made of
  // letters, digits or underscores.
  const char* label;
  std::vector<std::string> behaviour;
  std::uint32_t exitCode;
};

// Adds only the parameter interface, because the fixture already derives from the test base class.
// TestWithParam would bring in that base a second time.
class ServiceFailedStartTest : public ServiceControlManagerTest,
                               public ::testing::WithParamInterface<FailedStartCase> {};

// A service that gives up while starting ends stopped, and its reason reaches the caller.
TEST_P(ServiceFailedStartTest, EndsStoppedWithTheServiceExitCode) {
  auto service = Open(AddService(GetParam().behaviour));
  // This call must succeed even though the service fails later: the failure shows only in the
  // status, not as an exception from Start.
  service->Start();
  // Stopped is also the state before the start, so the final state alone does not prove that the
  // service ever ran. The observer notes whether any other state was seen, and the start linger
  // gives it time to see one.
  bool leftStopped = false;
  const ServiceStatus end = WaitForState(
      *service, ss::kStopped, std::chrono::seconds(15), [&](const ServiceStatus& status) {
        leftStopped = leftStopped || status.currentState != ss::kStopped;
      });
  EXPECT_TRUE(leftStopped);
  EXPECT_EQ(end.currentState, ss::kStopped);
  EXPECT_EQ(end.win32ExitCode, GetParam().exitCode);
}

// The first case chooses its own code, and 1064 must come back unchanged. The second relies on an
// option one letter short of --refuse-pause; spelled in full it would be a known option and the
// start would no longer fail.
INSTANTIATE_TEST_SUITE_P(
    Services, ServiceFailedStartTest,
    ::testing::Values(
        FailedStartCase{"OwnReason", {"--start-linger=300", "--fail-start=1064"}, 1064},
        FailedStartCase{"UnknownBehaviour", {"--start-linger=300", "--refuse-pase"}, 87}),
    [](const auto& info) { return info.param.label; });

TEST_F(ServiceControlManagerTest, QueryConfigGivesDisplayNameAndProgram) {
  // Holds one two-byte and two three-byte UTF-8 characters, so a conversion that loses text
  // outside ASCII on the way in or out is noticed.
  const std::string displayName = "Corvane \xC3\xBC\xE6\x97\xA5\xE6\x9C\xAC test service";
  const TestService& registered = AddService({"--linger=1"}, displayName);
  const ServiceConfig config = Open(registered)->QueryConfig();
  EXPECT_EQ(config.displayName, displayName);
  EXPECT_THAT(config.binaryPathName, HasSubstr("corvane-testsvc.exe"));
  // The behaviour options are part of the registered command line, which is why they apply at
  // every start without being passed again.
  EXPECT_THAT(config.binaryPathName, HasSubstr("--linger=1"));
  EXPECT_EQ(config.startType, 3u);  // demand start
}

TEST_F(ServiceControlManagerTest, MissingServiceCannotBeOpened) {
  try {
    scm_->OpenService(corvane::testing::UniqueServiceName() + "_missing", service_access::kAll);
    FAIL() << "opened a service that does not exist";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 1060u);
    // The message must be the system's text exactly, with no prefix or code added.
    EXPECT_EQ(std::string(e.what()), win32::SystemErrorText(1060));
  }
}

// A request the system turns down: the caller gets the system's code, and the service stays
// in the state it was in.
struct RefusalCase {
  const char* label;
  std::vector<std::string> behaviour;
  std::uint32_t startedUntil = 0;  // 0: not started, else the state to wait for after the start
  // Given to Start for that one run, unlike behaviour, which is registered with the service.
  // Ignored when startedUntil is 0.
  std::vector<std::string> startArguments = {};
  std::uint32_t controlBefore = 0;  // sent just before the refused request (0: none)
  std::uint32_t control = 0;        // the refused request; 0 is Start
  std::uint32_t expectedCode = 0;
  std::uint32_t wineCode = 0;  // where Wine's Service Control Manager answers otherwise
};

// Wine's ntdll exports wine_get_version and the one in Windows does not. The module is loaded in
// every process, so its handle needs no null check.
bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class ServiceRefusalTest : public ServiceControlManagerTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

// Brings the service into the wanted state, notes that state, sends the request that must fail,
// then compares code and state. The order matters: each step relies on the state the one before it
// left.
TEST_P(ServiceRefusalTest, FailsWithSystemCodeAndKeepsState) {
  const RefusalCase& c = GetParam();
  auto service = Open(AddService(c.behaviour));
  if (c.startedUntil != 0) {
    service->Start(c.startArguments);
    // Stops the test here if the state was not reached, since a refusal in another state could
    // carry a different code or not happen at all.
    ASSERT_EQ(WaitForState(*service, c.startedUntil).currentState, c.startedUntil);
  }
  // Sent without waiting for its result, so that the next request meets the service in the middle
  // of the change.
  if (c.controlBefore != 0) service->Control(c.controlBefore);
  // Read only after controlBefore, or the change that control causes would be blamed on the
  // refused request.
  const std::uint32_t stateBefore = service->QueryStatus().currentState;

  try {
    if (c.control == 0)
      service->Start();
    else
      service->Control(c.control);
    FAIL() << "the request was not refused";
  } catch (const EOSError& e) {
    // For StopWhileStartPending this picks 1052 under Wine and 1061 on Windows. A wineCode of 0
    // means both give expectedCode.
    const bool wineDiffers = c.wineCode != 0 && RunningUnderWine();
    EXPECT_EQ(e.ErrorCode(), wineDiffers ? c.wineCode : c.expectedCode) << e.what();
  }
  // In the pending cases this holds only while the linger lasts, so the linger must outlive the
  // request and this query.
  EXPECT_EQ(service->QueryStatus().currentState, stateBefore);
}

// Lingering cases stay pending for seconds, long past the refused request.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServiceRefusalTest,
    ::testing::Values(RefusalCase{.label = "PauseRefused",
                                  .behaviour = {"--refuse-pause"},
                                  .startedUntil = ss::kRunning,
                                  .control = sc::kPause,
                                  .expectedCode = 1052},
                      RefusalCase{.label = "ContinueRefused",
                                  .behaviour = {"--refuse-pause"},
                                  .startedUntil = ss::kRunning,
                                  .control = sc::kContinue,
                                  .expectedCode = 1052},
                      RefusalCase{.label = "StopRefused",
                                  .behaviour = {"--refuse-stop"},
                                  .startedUntil = ss::kRunning,
                                  .control = sc::kStop,
                                  .expectedCode = 1052},
                      RefusalCase{.label = "RefusalGivenAsStartArgument",
                                  .behaviour = {},
                                  .startedUntil = ss::kRunning,
                                  .startArguments = {"--refuse-pause"},
                                  .control = sc::kPause,
                                  .expectedCode = 1052},
                      RefusalCase{.label = "StopWhenStopped",
                                  .behaviour = {},
                                  .control = sc::kStop,
                                  .expectedCode = 1062},
                      RefusalCase{.label = "PauseWhenStopped",
                                  .behaviour = {},
                                  .control = sc::kPause,
                                  .expectedCode = 1062},
                      RefusalCase{.label = "StartWhenRunning",
                                  .behaviour = {},
                                  .startedUntil = ss::kRunning,
                                  .control = 0,
                                  .expectedCode = 1056},
                      RefusalCase{.label = "StartWhileStartPending",
                                  .behaviour = {"--start-linger=1500"},
                                  .startedUntil = ss::kStartPending,
                                  .control = 0,
                                  .expectedCode = 1056},
                      // Windows names the state (1061, ERROR_SERVICE_CANNOT_ACCEPT_CTRL); Wine only
                      // sees that the service accepts no controls yet.
                      RefusalCase{.label = "StopWhileStartPending",
                                  .behaviour = {"--start-linger=1500"},
                                  .startedUntil = ss::kStartPending,
                                  .control = sc::kStop,
                                  .expectedCode = 1061,
                                  .wineCode = 1052},
                      // A service takes no controls while it changes state.
                      RefusalCase{.label = "PauseWhilePausePending",
                                  .behaviour = {"--pause-linger=1500"},
                                  .startedUntil = ss::kRunning,
                                  .controlBefore = sc::kPause,
                                  .control = sc::kPause,
                                  .expectedCode = 1052}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace corvane::platform
