#pragma once
// An exception that may not pass where it was thrown (a callback the system calls: a window's
// creation, a WinHTTP status callback, a subclass procedure, a COM method) is kept there and
// thrown again on the caller's side, once the system's code has returned. The first one counts;
// the callback may run on another thread.
#include <exception>
#include <mutex>
#include <utility>

namespace corvane {

class KeptError {
 public:
  // Runs `work`; what it throws is kept and the callback goes on as if nothing had been done.
  template <class Work>
  void Run(Work&& work) noexcept {
    try {
      std::forward<Work>(work)();
    } catch (...) {
      Keep();
    }
  }
  // The same for a callback that answers: `fallback` is its answer when `work` threw.
  template <class Work, class Result>
  Result Run(Work&& work, Result fallback) noexcept {
    try {
      return std::forward<Work>(work)();
    } catch (...) {
      Keep();
      return fallback;
    }
  }
  // Inside a catch block: keeps the exception being handled (the first one only).
  void Keep() noexcept {
    std::lock_guard lock(mutex_);
    if (!kept_) kept_ = std::current_exception();
  }
  bool Kept() const noexcept {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(kept_);
  }
  // On the caller's side: throws what was kept (once); nothing when nothing was.
  void Rethrow() {
    std::exception_ptr kept;
    {
      std::lock_guard lock(mutex_);
      kept = std::exchange(kept_, nullptr);
    }
    if (kept) std::rethrow_exception(kept);
  }

 private:
  mutable std::mutex mutex_;
  std::exception_ptr kept_;
};

}  // namespace corvane
