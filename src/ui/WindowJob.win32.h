#pragma once
// Background work for a window: the job posts to the window while it is there and to nobody
// once its owner has gone, and the window takes the result on its own thread.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "core/BackgroundJobs.h"

namespace corvane::ui {

// The window a worker reports to, for as long as the link is not cut. Copies share the link, so
// the worker's copy learns of the cut made by the owner.
class WindowLink {
 public:
  explicit WindowLink(HWND window) : state_(std::make_shared<State>()) { state_->window = window; }

  // Posts to the window; false (nothing posted) once the link is cut.
  bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    std::lock_guard lock(state_->mutex);
    return state_->window != nullptr && PostMessageW(state_->window, message, wParam, lParam) != 0;
  }
  // Sends to the window and waits for its answer (a question for the user); nothing once cut.
  // The lock is not held while the window answers: it may cut the link meanwhile.
  std::optional<LRESULT> Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    HWND window = nullptr;
    {
      std::lock_guard lock(state_->mutex);
      window = state_->window;
    }
    if (window == nullptr) return std::nullopt;
    return SendMessageW(window, message, wParam, lParam);
  }
  void Cut() const {
    std::lock_guard lock(state_->mutex);
    state_->window = nullptr;
  }

 private:
  struct State {
    std::mutex mutex;
    HWND window = nullptr;
  };
  std::shared_ptr<State> state_;
};

// Runs `work` as a BackgroundJob; when it returns, its result is kept and `message` posted to the
// window, whose handler takes it with Take. Destroying the job cuts the link (nothing more is
// posted) and asks the work to stop, without waiting for it.
template <class Result>
class WindowJob {
 public:
  using Work = std::function<Result(std::stop_token, const WindowLink&)>;

  WindowJob(HWND window, UINT message, Work work)
      : link_(window),
        slot_(std::make_shared<Slot>()),
        job_([link = link_, slot = slot_, message, work = std::move(work)](std::stop_token stop) {
          Result result = work(stop, link);
          {
            std::lock_guard lock(slot->mutex);
            slot->result = std::move(result);
          }
          link.Post(message);
        }) {}
  ~WindowJob() { link_.Cut(); }
  WindowJob(const WindowJob&) = delete;
  WindowJob& operator=(const WindowJob&) = delete;

  // On the window's thread, once its message has come: the result (nothing before, or twice).
  std::optional<Result> Take() {
    std::lock_guard lock(slot_->mutex);
    return std::exchange(slot_->result, std::nullopt);
  }
  const WindowLink& Link() const { return link_; }
  // Waits until the work has returned: only for an owner that lent the work something it must
  // not outlive (BackgroundJob::Wait).
  void Wait() const { job_.Wait(); }

 private:
  struct Slot {
    std::mutex mutex;
    std::optional<Result> result;
  };
  WindowLink link_;
  std::shared_ptr<Slot> slot_;
  BackgroundJob job_;  // last: goes first, while the link and the slot are still there
};

}  // namespace corvane::ui
