#pragma once
// Durations: the scheduler's ISO 8601 text ("PT30S", "P1DT2H") and the texts of the editors'
// duration lists ("30 seconds", "1 hour", "Indefinitely"), both ways. Seconds are kept: a list
// text in seconds is never rounded to minutes, nor read as minutes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"

namespace corvane::scheduler {

// A duration text or ISO value that cannot be read; what() tells the user what is accepted.
class EDurationError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EDurationError"; }
};

// Whole seconds of "P[nW]" or "P[nD][T[nH][nM][nS]]". Years and months (no fixed length),
// fractions, signs and empty values are refused with EDurationError.
std::int64_t SecondsFromIso(std::string_view iso);

enum class IsoStyle {
  Compact,           // "P1D", "PT1H30M", "PT30S"; zero is "PT0S"
  DaysHoursMinutes,  // "P1DT0H0M", "PT1H0M", "PT30M", seconds appended ("PT1M30S"); zero is ""
};
std::string IsoFromSeconds(std::int64_t seconds, IsoStyle style);

// "1 day", "2 hours 30 minutes", "30 seconds" (unit words singular or plural, any letter case).
// "Indefinitely", "Immediately" and "Do not wait" are 0. Throws EDurationError.
std::int64_t SecondsFromText(std::string_view text);
// The text of a length of time: "1 day 2 hours", "30 seconds"; "" for 0.
std::string TextFromSeconds(std::int64_t seconds);

// One of the editors' drop-down lists of durations.
struct DurationList {
  std::vector<std::string_view> items;
  std::string_view zeroItem;  // the item that stands for no time ("" when the list has none)
  std::string_view zeroIso;   // what the zero item writes: "PT0S" or "" (no value)
  std::string_view defaultItem;
  IsoStyle style = IsoStyle::Compact;
};

// The ISO value to store for an item or typed text. Throws EDurationError for text that is
// not a duration.
std::string IsoFromListText(const DurationList& list, std::string_view text);
// The list index that shows a stored value: the zero item for zero (and for an empty value when
// the zero item writes ""), otherwise the item of the same length of time ("PT24H" selects
// "1 day"); nullopt when none does or the value cannot be read.
std::optional<std::size_t> ListIndexOfIso(const DurationList& list, std::string_view iso);
// The text to show for a stored value: the matching item, else the value as text ("45
// minutes"); the ISO value itself when it cannot be read, so that nothing is hidden.
std::string ListTextOfIso(const DurationList& list, std::string_view iso);

// The lists of the trigger editor.
const DurationList& TriggerDelayList();      // "Delay task for up to (random delay):"
const DurationList& RepeatEveryList();       // "Repeat task every:"
const DurationList& RepeatDurationList();    // "for a duration of:"
const DurationList& TriggerStopAfterList();  // "Stop task if it runs longer than:"
// The lists of the properties editor's Conditions and Settings pages.
const DurationList& IdleDurationList();        // "Start the task only if computer is idle for:"
const DurationList& IdleWaitList();            // "Wait for idle for:"
const DurationList& RestartIntervalList();     // "If the task fails, restart every:"
const DurationList& ExecutionTimeLimitList();  // "Stop the task if it runs longer than"
const DurationList&
DeleteExpiredList();  // "If the task is not scheduled to run again, delete it after:"

}  // namespace corvane::scheduler
