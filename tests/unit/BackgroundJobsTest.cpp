// The process-wide list of background jobs: owners never wait, the exit waits for every job (up
// to its deadline), and a job's end is never lost, whoever lets go first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "core/BackgroundJobs.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A gate a job waits at until the test opens it; the job ignores stop requests meanwhile, as a
// call inside a library would.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Waits for the stop the way the update check and the ACME client do: until asked.
void WaitForStop(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any asked;
  std::unique_lock lock(mutex);
  asked.wait(lock, stop, [] { return false; });
}

class BackgroundJobsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(StopBackgroundJobs(10s)) << "a test left a job running";
    EXPECT_EQ(RunningBackgroundJobs(), 0u);
  }
};

TEST_F(BackgroundJobsTest, OwnersNeverWaitAndTheExitWaitsForEveryJob) {
  auto gate = std::make_shared<Gate>();
  std::atomic<int> ended{0};
  {
    BackgroundJob held([gate, &ended](std::stop_token) {
      gate->Wait();
      ++ended;
    });
    RunInBackground([gate, &ended](std::stop_token) {
      gate->Wait();
      ++ended;
    });
    // Leaving the scope must not wait for the gate (the test would hang here if it did).
  }
  EXPECT_EQ(RunningBackgroundJobs(), 2u);
  gate->Open();
  EXPECT_TRUE(StopBackgroundJobs(10s));
  EXPECT_EQ(ended, 2);
}

TEST_F(BackgroundJobsTest, TheExitAsksJobsToStopAndOwnersDoToo) {
  std::atomic<int> stopped{0};
  BackgroundJob running([&stopped](std::stop_token stop) {
    WaitForStop(stop);
    ++stopped;
  });
  std::optional<BackgroundJob> dropped(std::in_place, [&stopped](std::stop_token stop) {
    WaitForStop(stop);
    ++stopped;
  });
  dropped.reset();
  EXPECT_TRUE(StopBackgroundJobs(10s));
  EXPECT_EQ(stopped, 2);
  EXPECT_TRUE(running.Finished());
}

TEST_F(BackgroundJobsTest, AJobThatDoesNotStopIsReportedAtTheDeadline) {
  auto gate = std::make_shared<Gate>();
  RunInBackground([gate](std::stop_token) { gate->Wait(); });
  EXPECT_FALSE(StopBackgroundJobs(50ms));
  EXPECT_EQ(RunningBackgroundJobs(), 1u);
  gate->Open();  // TearDown's wait now succeeds
}

TEST_F(BackgroundJobsTest, ManyShortJobsAndAThrowingOneAllEnd) {
  std::atomic<int> ran{0};
  for (int i = 0; i < 200; ++i) {
    BackgroundJob job([&ran](std::stop_token) { ++ran; });
  }
  RunInBackground([](std::stop_token) { throw std::runtime_error("escaped"); });
  EXPECT_TRUE(StopBackgroundJobs(10s));
  EXPECT_EQ(ran, 200);
}

}  // namespace
}  // namespace corvane
