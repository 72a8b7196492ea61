// The tray icon's image and hint follow the real services. The hint lives in the notification
// area's tooltip, which no other process can read under Wine, so this runs the program's status
// pass in this process, over services of the Service Control Manager that the test starts and
// stops.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/Service.h"
#include "platform/ServiceControlManager.h"
#include "shell/StatusMonitor.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

using namespace std::chrono_literals;
namespace state = platform::service_state;

// Opens three real services through one manager; each test brings them to chosen states and then
// runs a single status pass over the whole list.
class TrayStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three different numbers, so the image in a pass's result shows which of the three cases was
    // chosen.
    outputs_.TrayIconAllRunning = 10;
    outputs_.TrayIconSomeRunning = 11;
    outputs_.TrayIconNoneRunning = 12;
    for (int i = 0; i < 3; ++i) {
      fixtures_.push_back(std::make_unique<TestService>());
      auto service = std::make_unique<TCvService>(manager_.get());
      service->ServiceName = fixtures_.back()->Name();
      service->Open();
      services_.push_back(std::move(service));
    }
  }

  // Asks for a change only when the service is not yet in the wanted state, then waits, because
  // starting and stopping take time. Anything but kRunning leads to a stop, so pass only running
  // or stopped. A failed wait marks the test as failed but returns only from this helper.
  void Reach(std::size_t index, std::uint32_t wanted) {
    TCvService& service = *services_[index];
    if (service.CurrentState() == wanted) return;
    if (wanted == state::kRunning)
      service.Start();
    else
      service.Stop();
    ASSERT_TRUE(WaitUntil([&] { return service.CurrentState() == wanted; }, 20s));
  }

  // The services keep this manager's raw pointer. Members are destroyed in reverse order, so
  // declaring it first lets it outlive them.
  std::unique_ptr<platform::ServiceControlManager> manager_ =
      platform::CreateSystemServiceControlManager();
  std::vector<std::unique_ptr<TestService>> fixtures_;
  ServiceList services_;
  ReaderOutputs outputs_;  // the default hints
  VariableList variables_;
  ServiceStatusTables tables_;
};

TEST_F(TrayStatus, ImageAndHintFollowHowManyServicesRun) {
  struct Step {
    const char* name;
    std::vector<bool> running;
    int image;
    std::string hint;
  };
  // Each step starts from the states the last one left: going from "one" to "two" starts only the
  // third service. "two" leaves a gap in the middle, so running services need not come first in
  // the list.
  const std::vector<Step> steps = {
      {"none", {false, false, false}, 12, "None of 3 service(s) running"},
      {"one", {true, false, false}, 11, "1 of 3 service(s) running"},
      {"two", {true, false, true}, 11, "2 of 3 service(s) running"},
      {"all", {true, true, true}, 10, "All services running"},
      {"one stopped again", {true, true, false}, 11, "2 of 3 service(s) running"},
      {"all stopped", {false, false, false}, 12, "None of 3 service(s) running"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (std::size_t i = 0; i < services_.size(); ++i)
      Reach(i, step.running[i] ? state::kRunning : state::kStopped);
    const auto result =
        RunStatusPass(StatusPassKind::Timer, services_, outputs_, variables_, tables_);
    EXPECT_EQ(result.ImageIndex, step.image);
    EXPECT_EQ(result.Hint, step.hint);
    EXPECT_EQ(tables_.CurrentHintText, step.hint);
    for (std::size_t i = 0; i < services_.size(); ++i) {
      // Both tables are indexed by the service's place in the list, not packed: in step "two", the
      // running table has the third name at 2 and the stopped table has the second name at 1.
      const auto& table =
          step.running[i] ? tables_.RunningServiceNames : tables_.StoppedServiceNames;
      EXPECT_EQ(table[i], services_[i]->ServiceName) << "service " << i;
    }
  }
}

TEST_F(TrayStatus, PendingAndClosedServicesCountAsNotRunning) {
  // A service that lingers in its stop leaves the count of the running ones at once.
  TestService slow({"--stop-linger=3000"});
  auto lingering = std::make_unique<TCvService>(manager_.get());
  lingering->ServiceName = slow.Name();
  lingering->Open();
  lingering->Start();
  ASSERT_TRUE(WaitUntil([&] { return lingering->CurrentState() == state::kRunning; }, 20s));
  for (std::size_t i = 0; i < services_.size(); ++i) Reach(i, state::kRunning);
  // Added only after the loop, which therefore starts just the first three. The pointer is moved
  // from here, so the service is reached through the list from now on.
  services_.push_back(std::move(lingering));

  services_.back()->Stop();
  // A stop that had already finished would also give 3 of 4, so the pending state is confirmed
  // before the pass.
  ASSERT_EQ(services_.back()->CurrentState(), state::kStopPending);
  auto result = RunStatusPass(StatusPassKind::Timer, services_, outputs_, variables_, tables_);
  EXPECT_EQ(result.ImageIndex, 11);
  EXPECT_EQ(result.Hint, "3 of 4 service(s) running");

  // Closing takes the service out of the running count but leaves it in the list: 3 running become
  // 2, while the total stays 4.
  services_[0]->Close();
  result = RunStatusPass(StatusPassKind::Timer, services_, outputs_, variables_, tables_);
  EXPECT_EQ(result.Hint, "2 of 4 service(s) running");
}

}  // namespace
}  // namespace corvane::testing::e2e
