#pragma once
// The UI thread's longest stall as another thread sees it: the round trip of a message sent to
// the window every 10 ms, from Start until Stop.
// clang-format off
#include <windows.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <thread>

#include "support/WaitUntil.h"

class StallProbe {
 public:
  explicit StallProbe(HWND window) : window_(window) {
    thread_ = std::thread([this] {
      while (measuring_) {
        const auto start = std::chrono::steady_clock::now();
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (ms > longest_) longest_ = ms;
        ++probes_;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      done_ = true;
    });
  }
  ~StallProbe() { Stop(); }
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;

  // Called on the window's thread: the probe in flight needs its messages served to end.
  void Stop() {
    if (!thread_.joinable()) return;
    measuring_ = false;
    corvane::testing::WaitUntil([this] { return done_.load(); }, std::chrono::minutes(2));
    thread_.join();
  }
  double LongestMs() const { return longest_; }
  int Probes() const { return probes_; }

 private:
  HWND window_;
  std::atomic<bool> measuring_{true}, done_{false};
  std::atomic<double> longest_{0};
  std::atomic<int> probes_{0};
  std::thread thread_;
};
