// Service actions over the real Service Control Manager and the test service: each action in
// each state, waits on pending states, restart, a service that refuses pause, and what a long
// wait costs in processor time.
#include <gtest/gtest.h>

#include <cstdio>

#include "actions/Actions.h"
#include "actions/Process.h"
#include "actions/Service.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/ServiceFixture.h"

namespace corvane {
namespace {

namespace ss = platform::service_state;
using testing::TestService;

// Drives service actions against a live service: Open creates a test service with the given
// behaviour switches and opens it by name, Run executes one action and hands back the error text,
// and EnabledSet records which actions would be offered. Open has to come first, since the actions
// take their target from service_. The service's state carries over from one action to the next
// within a test, so the order of steps matters.
class ActionServiceTest : public ::testing::Test {
 protected:
  TCvService& Open(const std::vector<std::string>& behaviour) {
    test_ = std::make_unique<TestService>(behaviour);
    service_ = std::make_unique<TCvService>(scm_.get());
    service_->ServiceName = test_->Name();
    service_->Open();
    return *service_;
  }
  std::string Run(TServiceAction what, TActionFlags flags = afWaitUntilTerminated) {
    TCvServiceAction action;
    action.Service = service_.get();
    action.Action = what;
    action.Flags = flags;
    try {
      action.ExecuteAction();
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }
  bool Enabled(TServiceAction what) {
    TCvServiceAction action;
    action.Service = service_.get();
    action.Action = what;
    return action.CanExecute();
  }
  std::string EnabledSet() {
    std::string set;
    for (auto what : {TServiceAction::saStartResume, TServiceAction::saPause,
                      TServiceAction::saStop, TServiceAction::saRestart})
      set += Enabled(what) ? "1" : "0";
    return set;
  }
  // The opened service goes before the test service behind it: Windows keeps a service marked for
  // deletion for as long as a handle to it is open.
  void TearDown() override {
    service_.reset();
    test_.reset();
  }

  std::unique_ptr<platform::ServiceControlManager> scm_ =
      platform::CreateSystemServiceControlManager();
  std::unique_ptr<TestService> test_;
  std::unique_ptr<TCvService> service_;
};

TEST_F(ActionServiceTest, WaitingActionsWalkThroughEveryState) {
  TCvService& service = Open({"--linger=300"});
  struct Step {
    TServiceAction action;
    std::uint32_t stateAfter;
    const char* enabledAfter;  // start/resume, pause, stop, restart
  } steps[] = {
      {TServiceAction::saStartResume, ss::kRunning, "0111"},
      {TServiceAction::saPause, ss::kPaused, "1011"},
      {TServiceAction::saStartResume, ss::kRunning, "0111"},  // resumes
      {TServiceAction::saStop, ss::kStopped, "1000"},
  };
  EXPECT_EQ(EnabledSet(), "1000");
  for (const auto& step : steps) {
    EXPECT_EQ(Run(step.action), "") << ServiceActionName(step.action);
    // Read straight after Run with no further waiting, so a call that came back during a pending
    // state would fail here.
    EXPECT_EQ(service.CurrentState(), step.stateAfter) << ServiceActionName(step.action);
    EXPECT_EQ(EnabledSet(), step.enabledAfter) << ServiceActionName(step.action);
  }
}

TEST_F(ActionServiceTest, RestartStopsThenStartsAgain) {
  TCvService& service = Open({"--linger=300"});
  ASSERT_EQ(Run(TServiceAction::saStartResume), "");
  // Flags 0 drops the wait for the final state, yet the stop must still finish inside the call,
  // because Windows will not start a service that is still stopping. Hence only the two start
  // states are accepted next.
  ASSERT_EQ(Run(TServiceAction::saRestart, 0), "");
  const std::uint32_t state = service.CurrentState();
  EXPECT_TRUE(state == ss::kStartPending || state == ss::kRunning) << state;
  EXPECT_EQ(WaitWhileState(service, ss::kStartPending), StateWaitEnd::StateChanged);
  EXPECT_EQ(service.CurrentState(), ss::kRunning);
  // Restart of a stopped service: the stop is refused and nothing starts.
  ASSERT_EQ(Run(TServiceAction::saStop), "");
  const std::string message = Run(TServiceAction::saRestart);
  // The expected reason is fetched from the system at run time, so the check does not depend on
  // the language of Windows' error texts.
  EXPECT_EQ(message,
            "Could not perform service action:\r\n" +
                TidySystemText(platform::win32::SystemErrorText(ERROR_SERVICE_NOT_ACTIVE)));
  EXPECT_EQ(service.CurrentState(), ss::kStopped);
}

TEST_F(ActionServiceTest, ServiceThatRefusesPause) {
  TCvService& service = Open({"--refuse-pause"});
  ASSERT_EQ(Run(TServiceAction::saStartResume), "");
  ASSERT_EQ(service.CurrentState(), ss::kRunning);
  EXPECT_EQ(EnabledSet(), "0011");
  // Run does not ask CanExecute first, so the action is tried although EnabledSet has just shown
  // pause as off.
  const std::string message = Run(TServiceAction::saPause);
  EXPECT_EQ(message.rfind("Could not perform service action:\r\n", 0), 0u) << message;
  EXPECT_EQ(Run(TServiceAction::saPause, afIgnoreErrors), "");
  EXPECT_EQ(service.CurrentState(), ss::kRunning);
}

double Seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  // FILETIME counts units of 100 nanoseconds, ten million to a second: 25,000,000 becomes 2.5.
  return static_cast<double>(value.QuadPart) / 1e7;
}

double ProcessCpuSeconds() {
  FILETIME creation, exit, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
  return Seconds(kernel) + Seconds(user);
}

// Not an assertion on time: prints what a five-second wait costs, for the record.
TEST_F(ActionServiceTest, CpuCostOfALongStateWait) {
  TCvService& service = Open({"--stop-linger=5000"});
  ASSERT_EQ(Run(TServiceAction::saStartResume), "");
  const double cpuBefore = ProcessCpuSeconds();
  const DWORD started = GetTickCount();
  ASSERT_EQ(Run(TServiceAction::saStop), "");
  // Unsigned subtraction stays right if the tick count wraps between the two readings: from
  // 0xFFFFFF00 to 0x100 gives 512 ms.
  const double wall = (GetTickCount() - started) / 1000.0;
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  EXPECT_EQ(service.CurrentState(), ss::kStopped);
  // Half a second under the 5000 ms the service takes to stop, which leaves room for timing jitter
  // but still shows that Run waited.
  EXPECT_GE(wall, 4.5);
  std::printf("[ measure  ] state wait: %.2f s wall, %.3f s CPU, %.2f %% of one core\n", wall, cpu,
              wall > 0 ? 100.0 * cpu / wall : 0.0);
}

}  // namespace
}  // namespace corvane
