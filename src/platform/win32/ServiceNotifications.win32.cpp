#include "platform/ServiceNotifications.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using Clock = std::chrono::steady_clock;
using win32::unique_handle;
using win32::unique_schandle;

constexpr DWORD kEveryState = SERVICE_NOTIFY_STOPPED | SERVICE_NOTIFY_START_PENDING |
                              SERVICE_NOTIFY_STOP_PENDING | SERVICE_NOTIFY_RUNNING |
                              SERVICE_NOTIFY_CONTINUE_PENDING | SERVICE_NOTIFY_PAUSE_PENDING |
                              SERVICE_NOTIFY_PAUSED | SERVICE_NOTIFY_DELETE_PENDING;

// The system's code for a client that left too many notifications untaken (MinGW's headers
// lack the name).
constexpr DWORD kNotifyClientLagging = 1294;

ServiceStatus ToServiceStatus(const SERVICE_STATUS_PROCESS& status) {
  ServiceStatus result;
  result.currentState = status.dwCurrentState;
  result.controlsAccepted = status.dwControlsAccepted;
  result.win32ExitCode = status.dwWin32ExitCode;
  result.serviceSpecificExitCode = status.dwServiceSpecificExitCode;
  result.checkPoint = status.dwCheckPoint;
  result.waitHint = status.dwWaitHint;
  return result;
}

// One watched service. The system writes into `notify` until the handle closes, so a watch
// never moves while its handle is open.
struct Watch {
  std::string name;
  std::wstring wideName;
  unique_schandle service;
  SERVICE_NOTIFYW notify{};
  bool armed = false;       // a notification is pending on `service`
  bool lost = false;        // the handle serves no more: close it and open a fresh one later
  bool reopened = false;    // missed or lost before: report its state once open
  Clock::time_point nextOpen{};  // when to try to open a closed one
};

// Everything the watcher thread touches; no other thread uses it while the thread runs.
struct WatchSet {
  std::vector<std::unique_ptr<Watch>> watches;
  ServiceChangeCallback onChange;
  std::chrono::milliseconds retryInterval;
  unique_schandle manager;
  bool delivering = true;  // false while the queue drains at the end
};

void Deliver(WatchSet& set, const Watch& watch, const ServiceStatus& status) {
  if (!set.delivering || !set.onChange) return;
  // A throwing callback must not end the thread (and with it the program): the news is lost,
  // the caller's timer catches up.
  try {
    set.onChange(watch.name, status);
  } catch (...) {
  }
}

struct Context {
  WatchSet* set;
  Watch* watch;
};

void CALLBACK Notified(void* parameter) {
  auto* notify = static_cast<SERVICE_NOTIFYW*>(parameter);
  auto* context = static_cast<Context*>(notify->pContext);
  Watch& watch = *context->watch;
  // The handle is closed by the thread's loop, never inside the system's own call.
  watch.armed = false;
  if (notify->dwNotificationStatus != ERROR_SUCCESS) {
    watch.lost = true;  // the service went away under the handle
    return;
  }
  // Holding the handle would keep a deleted service alive and block its reinstallation.
  if (notify->dwNotificationTriggered & SERVICE_NOTIFY_DELETE_PENDING) watch.lost = true;
  Deliver(*context->set, watch, ToServiceStatus(notify->ServiceStatus));
}

class Watcher {
 public:
  Watcher(std::vector<std::string> names, ServiceChangeCallback onChange,
          std::chrono::milliseconds retryInterval)
      : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    win32::ThrowLastErrorIf(!stop_);
    set_.onChange = std::move(onChange);
    set_.retryInterval = std::max(retryInterval, std::chrono::milliseconds(50));
    for (auto& name : names) {
      auto watch = std::make_unique<Watch>();
      watch->wideName = win32::Utf8ToWide(name);
      watch->name = std::move(name);
      set_.watches.push_back(std::move(watch));
    }
    contexts_.reserve(set_.watches.size());
    for (auto& watch : set_.watches) contexts_.push_back({&set_, watch.get()});
    for (std::size_t i = 0; i < set_.watches.size(); ++i) {
      SERVICE_NOTIFYW& notify = set_.watches[i]->notify;
      notify.dwVersion = SERVICE_NOTIFY_STATUS_CHANGE;
      notify.pfnNotifyCallback = Notified;
      notify.pContext = &contexts_[i];
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~Watcher() {
    SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
  }

  bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Run() {
    for (;;) {
      const auto now = Clock::now();
      auto wake = Clock::time_point::max();
      for (auto& watch : set_.watches) {
        Step(*watch, now);
        if (!watch->service) wake = std::min(wake, watch->nextOpen);
      }
      DWORD timeout = INFINITE;
      if (wake != Clock::time_point::max()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        timeout = static_cast<DWORD>(std::clamp<long long>(left, 1, 60 * 60 * 1000));
      }
      // Alertable: the system's notifications run here, as calls queued to this thread.
      if (WaitForSingleObjectEx(stop_.get(), timeout, TRUE) == WAIT_OBJECT_0) break;
    }
    // Closing a handle cancels its notification; one already queued would still run at the
    // next alertable wait, so drain the queue once, with nobody told, while the watches live.
    for (auto& watch : set_.watches) watch->service.reset();
    set_.manager.reset();
    set_.delivering = false;
    while (SleepEx(0, TRUE) == WAIT_IO_COMPLETION) {
    }
  }

  // Opens a closed watch when its time has come and arms an open one that is not armed.
  void Step(Watch& watch, Clock::time_point now) {
    if (watch.lost) {
      watch.lost = false;
      watch.reopened = true;
      watch.service.reset();
      watch.nextOpen = now + set_.retryInterval;
    }
    if (!watch.service) {
      if (now < watch.nextOpen) return;
      if (!Open(watch)) {
        watch.reopened = true;
        watch.nextOpen = now + set_.retryInterval;
        return;
      }
      if (watch.reopened) ReportCurrent(watch);
    }
    if (watch.armed) return;
    const DWORD error = NotifyServiceStatusChangeW(watch.service.get(), kEveryState, &watch.notify);
    if (error == ERROR_SUCCESS) {
      watch.armed = true;
      return;
    }
    // Marked for delete, or a client too slow to take its news: the handle is spent. Whatever
    // else went wrong, a fresh handle is the one thing left to try.
    watch.service.reset();
    watch.reopened = true;
    watch.nextOpen = now + (error == kNotifyClientLagging
                                ? std::chrono::milliseconds(0)
                                : set_.retryInterval);
  }

  bool Open(Watch& watch) {
    if (!set_.manager) set_.manager.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!set_.manager) return false;
    watch.service.reset(OpenServiceW(set_.manager.get(), watch.wideName.c_str(),
                                     SERVICE_QUERY_STATUS));
    // A service that is not there now may be installed later: it is reported once it is. The
    // next attempt connects afresh: Wine leaves the manager's handle spent after a failed open.
    if (!watch.service) {
      set_.manager.reset();
      return false;
    }
    watch.armed = false;
    return true;
  }

  void ReportCurrent(Watch& watch) {
    watch.reopened = false;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(watch.service.get(), SC_STATUS_PROCESS_INFO,
                             reinterpret_cast<BYTE*>(&status), sizeof status, &needed))
      Deliver(set_, watch, ToServiceStatus(status));
  }

  unique_handle stop_;
  WatchSet set_;
  std::vector<Context> contexts_;
  std::thread thread_;
};

class Win32ServiceNotifications : public ServiceNotifications {
 public:
  explicit Win32ServiceNotifications(std::chrono::milliseconds retryInterval)
      : retryInterval_(retryInterval) {}
  ~Win32ServiceNotifications() override { Stop(); }

  void Subscribe(const std::vector<std::string>& names, ServiceChangeCallback onChange) override {
    Stop();
    if (names.empty()) return;
    watcher_ = std::make_unique<Watcher>(names, std::move(onChange), retryInterval_);
  }

  void UnsubscribeAll() override { Stop(); }

 private:
  void Stop() {
    // Joining its own thread would never return.
    if (watcher_ && watcher_->OnThread())
      throw std::logic_error("service notifications changed from their own callback");
    watcher_.reset();
  }

  std::chrono::milliseconds retryInterval_;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace

std::unique_ptr<ServiceNotifications> CreateSystemServiceNotifications(
    std::chrono::milliseconds retryInterval) {
  return std::make_unique<Win32ServiceNotifications>(retryInterval);
}

}  // namespace corvane::platform
