#include "shell/ServiceWatch.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/ServiceControlManager.h"
#include "script/ScriptText.h"

namespace corvane {

namespace state = platform::service_state;

namespace {

std::string DelayWords(std::chrono::seconds delay) {
  if (delay.count() % 60 == 0) {
    const auto minutes = delay.count() / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return std::to_string(delay.count()) + (delay.count() == 1 ? " second" : " seconds");
}

// UTF-16 units of a UTF-8 text: a character beyond the basic plane takes two.
std::size_t Utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;
  }
  return units;
}

// The longest start of `text` that takes at most `units`, ending on a whole character.
std::string_view CutToUnits(std::string_view text, std::size_t units) {
  std::size_t used = 0, end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const std::size_t cost = Utf16Units(text.substr(pos, next - pos));
    if (used + cost > units) break;
    used += cost;
    end = pos = next;
  }
  return text.substr(0, end);
}

}  // namespace

std::string NoticeText(const WatchNotice& notice, const std::vector<std::string>& logTail,
                       std::size_t limit) {
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // one unit
  auto fit = [&](std::string_view text, std::size_t room) {
    if (Utf16Units(text) <= room) return std::string(text);
    if (room == 0) return std::string();
    return std::string(CutToUnits(text, room - 1)) + std::string(kEllipsis);
  };
  std::string head = fit(notice.text, limit);
  std::size_t room = limit - Utf16Units(head);
  std::vector<std::string> kept;  // newest first
  for (auto line = logTail.rbegin(); line != logTail.rend(); ++line) {
    if (room < 2) break;  // the line break and at least one character
    std::string piece = fit(*line, room - 1);
    room -= 1 + Utf16Units(piece);
    kept.push_back(std::move(piece));
  }
  for (auto line = kept.rbegin(); line != kept.rend(); ++line) head += (head.empty() ? "" : "\n") + *line;
  return head;
}

std::string ServiceLogPath(const TCvService& service, const VariableList& variables,
                           std::string_view programFolder) {
  if (service.LogFile.empty()) return {};
  // A stop is no moment to ask the user anything: a prompt variable stands for its default.
  VariableList quiet;
  quiet.reserve(variables.size());
  for (const auto& variable : variables) {
    auto copy = std::make_unique<TVariable>();
    copy->Name = variable->Name;
    copy->Flags = variable->Flags;
    copy->Kind = variable->Kind;
    copy->SetValue(variable->Kind == VariableKind::Prompt ? variable->StoredValue()
                                                          : variable->GetValue());
    quiet.push_back(std::move(copy));
  }
  const std::string expanded = script::Trim(ExpandVariables(service.LogFile, quiet));
  if (expanded.empty()) return {};
  return script::ResolveScriptPath(programFolder, expanded);
}

ServiceWatch::ServiceWatch(Seams seams) : seams_(std::move(seams)) {}

void ServiceWatch::Load(std::vector<WatchedService> services) {
  records_.clear();
  records_.reserve(services.size());
  for (auto& service : services) {
    Record r;
    r.service = std::move(service);
    records_.push_back(std::move(r));
  }
}

void ServiceWatch::BeginAsked(std::size_t service) {
  if (service >= records_.size()) return;
  Record& r = records_[service];
  ++r.askedDepth;
  // The user has taken the service in hand: a restart planned earlier would undo what they ask.
  if (r.phase == Phase::Waiting) r.phase = Phase::Idle;
}

void ServiceWatch::EndAsked(std::size_t service) {
  if (service >= records_.size()) return;
  Record& r = records_[service];
  if (r.askedDepth > 0 && --r.askedDepth == 0) r.askedUntil = seams_.now() + kAskedGrace;
}

bool ServiceWatch::Asked(const Record& r, Clock::time_point now) const {
  return r.askedDepth > 0 || (r.askedUntil && now < *r.askedUntil);
}

std::string ServiceWatch::ErrorWords(std::uint32_t code) const {
  std::string words = seams_.errorText ? seams_.errorText(code) : std::string();
  if (words.empty()) return "Error " + std::to_string(code) + ".";
  return words;
}

std::string ServiceWatch::StopReason(const WatchedState& seen) const {
  if (seen.win32ExitCode == kServiceSpecificError) {
    const std::uint32_t own = seen.serviceSpecificExitCode;
    std::string words = seams_.errorText ? seams_.errorText(own) : std::string();
    return "The service ended with its own error code " + std::to_string(own) +
           (words.empty() ? "." : ": " + words);
  }
  if (seen.win32ExitCode == 0) return "The service gave no reason.";
  return ErrorWords(seen.win32ExitCode);
}

std::string ServiceWatch::Schedule(Record& r, Clock::time_point now) {
  std::erase_if(r.tries, [&](Clock::time_point t) { return now - t >= kTryWindow; });
  if (r.tries.size() >= std::size(kBackOff)) {
    r.phase = Phase::Idle;
    return "Corvane gave up starting it again after " + std::to_string(r.tries.size()) +
           " tries in " + DelayWords(kTryWindow) + ".";
  }
  const std::chrono::seconds delay = kBackOff[r.tries.size()];
  r.phase = Phase::Waiting;
  r.due = now + delay;
  return "Corvane starts it again in " + DelayWords(delay) + ".";
}

std::optional<WatchNotice> ServiceWatch::Notice(WatchNoticeKind kind, std::size_t service,
                                                std::string text, bool withLog) const {
  if (!notify_) return std::nullopt;
  static constexpr const char* kTitles[] = {" stopped", " did not start", " restarted",
                                            " could not be restarted"};
  WatchNotice notice;
  notice.kind = kind;
  notice.service = service;
  notice.title = records_[service].service.displayName + kTitles[static_cast<int>(kind)];
  notice.text = std::move(text);
  notice.withLog = withLog;
  return notice;
}

std::optional<WatchNotice> ServiceWatch::Observe(std::size_t service, const WatchedState& seen) {
  if (service >= records_.size()) return std::nullopt;
  Record& r = records_[service];
  const bool first = !r.last;
  if (!first && *r.last == seen.state) return std::nullopt;  // the same stop is told once
  r.last = seen.state;
  const auto now = seams_.now();

  switch (seen.state) {
    case state::kStartPending:
      if (r.up == Up::No) r.up = Up::Starting;
      if (r.phase == Phase::Waiting) r.phase = Phase::Idle;  // started by someone else
      return std::nullopt;
    case state::kStopPending:
      // Up or not, as before: the stop that follows tells which.
      return std::nullopt;
    case state::kStopped:
      break;
    case state::kRunning:
    case state::kPaused:
    case state::kPausePending:
    case state::kContinuePending: {
      r.up = Up::Running;
      if (r.askedDepth == 0) r.askedUntil.reset();  // what was asked has settled
      if (r.phase == Phase::Waiting) r.phase = Phase::Idle;
      if ((r.phase == Phase::Starting || r.phase == Phase::Confirming) &&
          seen.state == state::kRunning) {
        r.phase = Phase::Idle;
        return Notice(WatchNoticeKind::Restarted, service, "It is running again.", false);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }

  // Stopped.
  const Up wasUp = first ? Up::No : r.up;
  r.up = Up::No;
  if (r.phase == Phase::Confirming) {
    // The start we asked for was taken, and the service stopped during it.
    std::string text = StopReason(seen) + "\n" + Schedule(r, now);
    return Notice(WatchNoticeKind::CouldNotRestart, service, std::move(text), true);
  }
  if (wasUp == Up::No) return std::nullopt;
  if (Asked(r, now)) {
    if (r.askedDepth == 0) r.askedUntil.reset();  // the one stop the ended action asked for
    return std::nullopt;
  }
  const WatchNoticeKind kind =
      wasUp == Up::Starting ? WatchNoticeKind::DidNotStart : WatchNoticeKind::Stopped;
  std::string text = StopReason(seen);
  if (r.service.restart) {
    if (seams_.mayStart && !seams_.mayStart(service))
      text += "\nCorvane does not start it again: you have no rights to start this service.";
    else
      text += "\n" + Schedule(r, now);
  }
  return Notice(kind, service, std::move(text), true);
}

std::optional<ServiceWatch::Clock::time_point> ServiceWatch::NextRestart() const {
  std::optional<Clock::time_point> next;
  for (const Record& r : records_)
    if (r.phase == Phase::Waiting && (!next || r.due < *next)) next = r.due;
  return next;
}

std::vector<std::size_t> ServiceWatch::TakeDueRestarts() {
  std::vector<std::size_t> due;
  const auto now = seams_.now();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    Record& r = records_[i];
    if (r.phase != Phase::Waiting || r.due > now) continue;
    r.phase = Phase::Starting;
    r.tries.push_back(now);
    due.push_back(i);
  }
  return due;
}

std::optional<WatchNotice> ServiceWatch::RestartDone(std::size_t service,
                                                     const RestartResult& result) {
  if (service >= records_.size()) return std::nullopt;
  Record& r = records_[service];
  if (r.phase != Phase::Starting) return std::nullopt;
  if (result.started) {
    r.phase = Phase::Confirming;
    return std::nullopt;
  }
  std::string text = ErrorWords(result.errorCode);
  if (result.errorCode == kAccessDenied) {
    r.phase = Phase::Idle;
    text += "\nCorvane does not start it again: you have no rights to start this service.";
  } else {
    text += "\n" + Schedule(r, seams_.now());
  }
  return Notice(WatchNoticeKind::CouldNotRestart, service, std::move(text), true);
}

}  // namespace corvane
