// The service notifications against the real Service Control Manager, driving the test service
// (tests/support): news of a change arrives by itself, with the exit codes, for as long as the
// subscription lives and not a moment longer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "platform/ServiceNotifications.h"
#include "platform/SystemMessages.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/ServiceFixture.h"

namespace corvane::platform {
namespace {

using corvane::testing::TestService;
using corvane::testing::UniqueServiceName;
using corvane::testing::WaitForState;
using Clock = std::chrono::steady_clock;
namespace ss = service_state;

// What the callback was told, from the watcher's thread; the test thread waits on it.
class Recorder {
 public:
  struct Change {
    std::string name;
    ServiceStatus status;
    Clock::time_point when;
    std::size_t index = 0;  // its place among all changes told
  };

  ServiceChangeCallback Callback() {
    return [this](const std::string& name, const ServiceStatus& status) {
      std::lock_guard lock(mutex_);
      changes_.push_back({name, status, Clock::now(), changes_.size()});
      changed_.notify_all();
    };
  }

  // The first change from `from` on that puts `name` in `state`, if one comes within `timeout`.
  std::optional<Change> WaitFor(const std::string& name, std::uint32_t state, std::size_t from = 0,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    std::optional<Change> found;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < changes_.size(); ++i)
        if (changes_[i].name == name && changes_[i].status.currentState == state) {
          found = changes_[i];
          return true;
        }
      return false;
    });
    return found;
  }

  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return changes_.size();
  }

  std::vector<std::uint32_t> StatesOf(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> states;
    for (const auto& change : changes_)
      if (change.name == name && (states.empty() || states.back() != change.status.currentState))
        states.push_back(change.status.currentState);
    return states;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Change> changes_;
};

// Installed once after the subscription; a second round (deleted, then installed again under
// the same name) would need the watcher to let go of a deleted service, which Wine does not
// tell (no delete-pending notification there).
constexpr int kRounds = 1;

class ServiceNotificationsTest : public ::testing::Test {
 protected:
  std::unique_ptr<ServiceHandle> Open(const std::string& name) {
    return scm_->OpenService(name, service_access::kAll);
  }
  std::unique_ptr<ServiceHandle> StartRunning(const TestService& service) {
    auto handle = Open(service.Name());
    handle->Start();
    EXPECT_EQ(WaitForState(*handle, ss::kRunning).currentState, ss::kRunning);
    return handle;
  }

  std::unique_ptr<ServiceControlManager> scm_ = CreateSystemServiceControlManager();
  Recorder recorder_;
  // Short, so that a test of a missing service does not wait long for the next attempt.
  std::unique_ptr<ServiceNotifications> notifications_ =
      CreateSystemServiceNotifications(std::chrono::milliseconds(100));
};

TEST_F(ServiceNotificationsTest, AStopFromOutsideArrivesAtOnceWithTheExitCodesTheServiceSet) {
  TestService service({"--stop-exit=1066", "--specific-exit=42"});
  auto handle = Open(service.Name());
  notifications_->Subscribe({service.Name()}, recorder_.Callback());

  // Each notification renews the subscription: every step of a start and a stop comes.
  handle->Start();
  ASSERT_TRUE(recorder_.WaitFor(service.Name(), ss::kRunning));
  const std::size_t before = recorder_.Count();
  const auto asked = Clock::now();
  handle->Control(service_control::kStop);
  const auto stopped = recorder_.WaitFor(service.Name(), ss::kStopped, before);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status.win32ExitCode, 1066u);
  EXPECT_EQ(stopped->status.serviceSpecificExitCode, 42u);
  const auto latency =
      std::chrono::duration_cast<std::chrono::milliseconds>(stopped->when - asked).count();
  std::printf("stop to notification: %lld ms\n", static_cast<long long>(latency));
  EXPECT_LT(latency, 2000);

  const auto states = recorder_.StatesOf(service.Name());
  auto position = [&](std::uint32_t state, std::size_t from = 0) {
    for (std::size_t i = from; i < states.size(); ++i)
      if (states[i] == state) return i;
    return states.size();
  };
  const std::size_t running = position(ss::kRunning);
  EXPECT_LT(position(ss::kStartPending), running);
  EXPECT_LT(position(ss::kStopPending, running), states.size());
}

TEST_F(ServiceNotificationsTest, AStartThatFailsArrivesWithTheServiceSpecificCode) {
  TestService service({"--start-linger=300", "--fail-start=1066", "--specific-exit=7"});
  auto handle = Open(service.Name());
  notifications_->Subscribe({service.Name()}, recorder_.Callback());
  ASSERT_EQ(handle->QueryStatus().currentState, ss::kStopped);

  handle->Start();
  const auto pending = recorder_.WaitFor(service.Name(), ss::kStartPending);
  ASSERT_TRUE(pending);
  // The stop that ends the start, not the stopped state the first notification may tell.
  const auto failed = recorder_.WaitFor(service.Name(), ss::kStopped, pending->index);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status.win32ExitCode, 1066u);
  EXPECT_EQ(failed->status.serviceSpecificExitCode, 7u);
}

TEST_F(ServiceNotificationsTest, AServiceInstalledAfterTheSubscriptionIsWatched) {
  const std::string name = UniqueServiceName();
  notifications_->Subscribe({name}, recorder_.Callback());
  // A few failed attempts to open it first, then the install.
  Sleep(350);

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round == 0 ? "installed after the subscription" : "deleted and installed again");
    const std::size_t before = recorder_.Count();
    // The name is free once every handle to the deleted service has closed, the watcher's too.
    std::unique_ptr<TestService> installed;
    corvane::testing::WaitUntil(
        [&] {
          try {
            installed = std::make_unique<TestService>(std::vector<std::string>{}, "", name);
          } catch (const EOSError&) {
          }
          return installed != nullptr;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    ASSERT_TRUE(installed);
    auto handle = StartRunning(*installed);
    EXPECT_TRUE(recorder_.WaitFor(name, ss::kRunning, before));
    handle.reset();
    installed->Remove();
  }
}

TEST_F(ServiceNotificationsTest, NoCallbackComesAfterTheSubscriberEndsOrDropsItsSubscription) {
  TestService first, second;
  auto a = StartRunning(first);
  auto b = StartRunning(second);
  notifications_->Subscribe({first.Name(), second.Name()}, recorder_.Callback());
  a->Control(service_control::kPause);
  ASSERT_TRUE(recorder_.WaitFor(first.Name(), ss::kPaused));

  // A new set replaces the old one: the first service is no longer watched.
  notifications_->Subscribe({second.Name()}, recorder_.Callback());
  a->Control(service_control::kContinue);
  b->Control(service_control::kPause);
  ASSERT_TRUE(recorder_.WaitFor(second.Name(), ss::kPaused));
  EXPECT_EQ(WaitForState(*a, ss::kRunning).currentState, ss::kRunning);

  // A subscription live at the end ends at once, and nothing is told afterwards.
  const auto ending = Clock::now();
  notifications_.reset();
  EXPECT_LT(Clock::now() - ending, std::chrono::seconds(2));
  const std::size_t atEnd = recorder_.Count();
  b->Control(service_control::kContinue);
  EXPECT_EQ(WaitForState(*b, ss::kRunning).currentState, ss::kRunning);
  b->Control(service_control::kStop);
  EXPECT_EQ(WaitForState(*b, ss::kStopped).currentState, ss::kStopped);
  EXPECT_FALSE(recorder_.WaitFor(second.Name(), ss::kStopped, atEnd, std::chrono::seconds(1)));
  const auto states = recorder_.StatesOf(first.Name());
  EXPECT_EQ(std::count(states.begin(), states.end(), ss::kContinuePending), 0);
}

TEST_F(ServiceNotificationsTest, AnIdleSubscriptionCostsNoProcessorTime) {
  std::vector<std::unique_ptr<TestService>> services;
  std::vector<std::string> names;
  std::vector<std::unique_ptr<ServiceHandle>> handles;
  for (int i = 0; i < 4; ++i) {
    services.push_back(std::make_unique<TestService>());
    handles.push_back(StartRunning(*services.back()));
    names.push_back(services.back()->Name());
  }
  names.push_back(UniqueServiceName());  // never installed: tried again every 100 ms
  notifications_->Subscribe(names, recorder_.Callback());
  Sleep(300);

  auto cpu = [] {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) {
      return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
  };
  const auto start = cpu();
  Sleep(2000);
  const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(cpu() - start).count();
  std::printf("processor time over 2 s idle with five watched: %lld ms\n",
              static_cast<long long>(used));
  EXPECT_LT(used, 200);
}

}  // namespace
}  // namespace corvane::platform

namespace corvane::platform {
namespace {

// The reason a stopped service gives, in the system's words through the portable seam: text,
// not a bare number, and no line break to spoil a one-line notification.
TEST(StoppedServiceReason, ExitCodesBecomeTheSystemsWords) {
  for (const std::uint32_t code : {1053u, 1066u, 1067u}) {
    const std::string text = SystemErrorMessage(code);
    std::printf("%u: %s\n", static_cast<unsigned>(code), text.c_str());
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find("System error"), std::string::npos) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace corvane::platform
