#pragma once
// What to do when a watched service changes state: tell the user that it stopped or did not
// start, and start it again when its [Services] line asks for that. The states come from the
// caller (a change notification or a status pass), and so do the clock, the system's words for
// an exit code and whether the user may start the service, so the whole table runs on any host.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/Service.h"
#include "actions/Variables.h"

namespace corvane {

// The file a service's Log names, its variables replaced now and a relative path taken from the
// program's folder, as the script's other file names are; empty without Log.
std::string ServiceLogPath(const TCvService& service, const VariableList& variables,
                           std::string_view programFolder);

// A service's state as the Service Control Manager reports it.
struct WatchedState {
  std::uint32_t state = 0;  // platform::service_state::k*
  std::uint32_t win32ExitCode = 0;
  std::uint32_t serviceSpecificExitCode = 0;
};

// One [Services] line as watching needs it.
struct WatchedService {
  std::string displayName;
  bool restart = false;  // Restart: yes
};

enum class WatchNoticeKind : std::uint8_t {
  Stopped,          // "<name> stopped"
  DidNotStart,      // "<name> did not start"
  Restarted,        // "<name> restarted"
  CouldNotRestart,  // "<name> could not be restarted"
};

// A notification to show by the tray icon.
struct WatchNotice {
  WatchNoticeKind kind = WatchNoticeKind::Stopped;
  std::size_t service = 0;
  std::string title;
  std::string text;
  // The service's log tail belongs below the text (a stop or a failed start); a click opens the
  // log, or the Services console when there is none.
  bool withLog = false;
};

// The notification's text: the notice's own, then the log's last lines, within `limit` UTF-16
// units (a balloon holds 255). The newest log lines win the room; a line that does not fit whole
// is cut at a character with an ellipsis.
std::string NoticeText(const WatchNotice& notice, const std::vector<std::string>& logTail,
                       std::size_t limit = 255);

// How a start that the watch asked for went.
struct RestartResult {
  bool started = false;         // the system took the start request
  std::uint32_t errorCode = 0;  // otherwise, the system's error
};

class ServiceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Seams {
    std::function<Clock::time_point()> now;
    // The system's words for an error code (FormatMessage on Windows); may be empty.
    std::function<std::string(std::uint32_t code)> errorText;
    // Whether the user holds the right to start the service.
    std::function<bool(std::size_t service)> mayStart;
  };

  static constexpr std::uint32_t kServiceSpecificError = 1066;  // ERROR_SERVICE_SPECIFIC_ERROR
  static constexpr std::uint32_t kAccessDenied = 5;             // ERROR_ACCESS_DENIED
  // The waits before the first, second and third restart; more tries than these in kTryWindow
  // and the watch gives up on the service.
  static constexpr std::chrono::seconds kBackOff[] = {std::chrono::seconds(5),
                                                      std::chrono::seconds(30),
                                                      std::chrono::minutes(2)};
  static constexpr std::chrono::minutes kTryWindow{10};
  // A stop that Corvane asked for may finish after its action has ended (a stop request returns
  // at once): it still counts as asked when it comes this soon after.
  static constexpr std::chrono::minutes kAskedGrace{2};

  explicit ServiceWatch(Seams seams);

  // At every configuration load: everything known about the old services goes, pending
  // restarts with it. Service numbers are indexes into `services`.
  void Load(std::vector<WatchedService> services);
  // The "Notify me when a service stops" setting. Restarts happen either way.
  void SetNotify(bool on) { notify_ = on; }

  // Around each action of Corvane's own that controls the service (a service action, a built-in,
  // a restart of ours): a stop seen meanwhile, or soon after, was asked for.
  void BeginAsked(std::size_t service);
  void EndAsked(std::size_t service);
  class AskedScope {
   public:
    AskedScope(ServiceWatch& watch, std::size_t service) : watch_(watch), service_(service) {
      watch_.BeginAsked(service_);
    }
    ~AskedScope() { watch_.EndAsked(service_); }
    AskedScope(const AskedScope&) = delete;
    AskedScope& operator=(const AskedScope&) = delete;

   private:
    ServiceWatch& watch_;
    std::size_t service_;
  };

  // A state seen for the service (repeats of the last state are fine and do nothing).
  std::optional<WatchNotice> Observe(std::size_t service, const WatchedState& seen);

  // When the next restart is due, for the caller's timer.
  std::optional<Clock::time_point> NextRestart() const;
  // The services whose restart is due now. The caller starts each one (inside an AskedScope is
  // not needed: the watch knows) and reports with RestartDone.
  std::vector<std::size_t> TakeDueRestarts();
  // A result for a service that is no longer being restarted (a load came between) is ignored.
  std::optional<WatchNotice> RestartDone(std::size_t service, const RestartResult& result);

  // The reason in words for a stop: the service's own code when the system says the service
  // gave one.
  std::string StopReason(const WatchedState& seen) const;

 private:
  enum class Up : std::uint8_t { No, Starting, Running };
  enum class Phase : std::uint8_t { Idle, Waiting, Starting, Confirming };
  struct Record {
    WatchedService service;
    std::optional<std::uint32_t> last;  // the last state seen; none before the first
    Up up = Up::No;
    int askedDepth = 0;
    std::optional<Clock::time_point> askedUntil;  // the grace after an asked action
    Phase phase = Phase::Idle;
    Clock::time_point due{};
    std::vector<Clock::time_point> tries;
  };

  bool Asked(const Record& r, Clock::time_point now) const;
  std::string ErrorWords(std::uint32_t code) const;
  // Plans the next try, or gives up; returns the sentence for the notification.
  std::string Schedule(Record& r, Clock::time_point now);
  std::optional<WatchNotice> Notice(WatchNoticeKind kind, std::size_t service, std::string text,
                                    bool withLog) const;

  Seams seams_;
  bool notify_ = true;
  std::vector<Record> records_;
};

}  // namespace corvane
