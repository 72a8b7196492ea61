/*
 * Converts durations between three forms: ISO 8601 text as stored in a task, English text as typed
 * or listed, and a count of seconds, through which the other two are translated. On top of these
 * conversions, the list functions match a stored value to an entry of a DurationList and turn
 * chosen or typed text back into ISO. Zero gets separate treatment because lists may have a worded
 * entry for it with its own ISO form. Text that cannot be read raises EDurationError, which the
 * functions that look up or display a stored value catch. The lists themselves are defined at the
 * end.
 */
#include "scheduler/TaskDurations.h"

#include <cctype>
#include <limits>

#include "core/AsciiText.h"

namespace corvane::scheduler {
namespace {

using text::TrimView;

constexpr std::int64_t kMinute = 60, kHour = 3600, kDay = 86400, kWeek = 7 * kDay;
// Far beyond any schedule; keeps sums clear of overflow.
constexpr std::int64_t kMaxSeconds = 100000LL * 366 * kDay;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// These words mean zero whichever list is in use, so "Immediately" typed into IdleWaitList is
// accepted and becomes that list's zero form, "PT0S".
bool IsZeroWord(std::string_view s) {
  return text::SameText(s, "Indefinitely") || text::SameText(s, "Immediately") ||
         text::SameText(s, "Do not wait");
}

// Zero parts are skipped, so 5400 seconds reads "1 hour 30 minutes" with no "0 days" or "0
// seconds".
void AddPart(std::string& out, std::int64_t n, const char* unit) {
  if (n == 0) return;
  if (!out.empty()) out += ' ';
  out += std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

// Reads number and unit pairs from left to right and adds them up. "P1DT2H30M" is 86400 + 7200 +
// 1800 = 95400.
std::int64_t SecondsFromIso(std::string_view iso) {
  auto bad = [&](const std::string& why) -> EDurationError {
    return EDurationError(Quoted(iso) + " is not a duration the scheduler accepts: " + why + ".");
  };
  std::string_view s = TrimView(iso);
  if (s.empty()) throw bad("it is empty");
  if (s[0] == '-') throw bad("it is negative");
  if (s[0] != 'P') throw bad("it does not start with P");
  s.remove_prefix(1);
  std::int64_t total = 0;
  bool inTime = false;
  bool anyPart = false;
  bool partSinceT = false;
  std::string_view seen;  // the designators in order, to refuse repeats and misordering
  while (!s.empty()) {
    if (s[0] == 'T') {
      if (inTime) throw bad("T appears twice");
      inTime = true;
      s.remove_prefix(1);
      continue;
    }
    std::int64_t n = 0;
    std::size_t digits = 0;
    while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) {
      n = n * 10 + (s[digits] - '0');
      // Checked after each digit so that n cannot overflow on a long run of digits. The cap is
      // about 3.2e12, and even times kWeek that is about 1.9e18, which fits in 64 bits.
      if (n > kMaxSeconds) throw bad("it is too long");
      ++digits;
    }
    if (digits == 0) throw bad("a number is missing before " + Quoted(s.substr(0, 1)));
    if (digits == s.size()) throw bad("the number " + std::string(s) + " has no unit");
    const char unit = s[digits];
    s.remove_prefix(digits + 1);
    if (unit == '.' || unit == ',') throw bad("fractions are not accepted");
    std::int64_t scale = 0;
    std::string_view order;
    // The letter M depends on T: before it M means months and is refused, after it M means
    // minutes. Hence T has to be tracked rather than skipped.
    if (!inTime) {
      if (unit == 'Y' || unit == 'M') throw bad("years and months have no fixed length");
      if (unit == 'W') scale = kWeek, order = "W";
      if (unit == 'D') scale = kDay, order = "D";
    } else {
      if (unit == 'H') scale = kHour, order = "H";
      if (unit == 'M') scale = kMinute, order = "m";
      if (unit == 'S') scale = 1, order = "S";
    }
    if (scale == 0) throw bad(std::string("'") + unit + "' is not a unit here");
    // Designators come at most once and in the order W D H M S.
    static constexpr std::string_view kOrder = "WDHmS";
    // The "less than or equal" catches both faults: an equal position is a repeat, a smaller one
    // is out of order. In "PT5M1H", H is at 2 after m at 3, so it is refused.
    if (!seen.empty() && kOrder.find(order) <= kOrder.find(seen.back())) {
      throw bad("its parts are repeated or out of order");
    }
    seen = kOrder.substr(kOrder.find(order), 1);
    total += n * scale;
    if (total > kMaxSeconds) throw bad("it is too long");
    anyPart = true;
    if (inTime) partSinceT = true;
  }
  // "P" and "PT" stop here; "P1DT" has a part and is caught by the next check instead.
  if (!anyPart) throw bad("it has no number of days, hours, minutes or seconds");
  if (inTime && !partSinceT) throw bad("nothing follows T");
  return total;
}

// The two styles differ in whether zero parts are written. 3600 becomes "PT1H0M" in
// DaysHoursMinutes but "PT1H" in Compact, and 86400 becomes "P1DT0H0M" or "P1D". Seconds appear in
// either style only when they are not zero.
std::string IsoFromSeconds(std::int64_t seconds, IsoStyle style) {
  if (seconds < 0) throw EDurationError("A duration cannot be negative.");
  // Each remainder drops the larger units before dividing. For 95400: d is 1, h is 9000 / 3600 =
  // 2, m is 1800 / 60 = 30 and s is 0.
  const std::int64_t d = seconds / kDay, h = seconds % kDay / kHour, m = seconds % kHour / kMinute,
                     s = seconds % kMinute;
  const std::string sec = s ? std::to_string(s) + "S" : "";
  if (style == IsoStyle::DaysHoursMinutes) {
    // In this style zero is empty text, not "PT0S", so callers must be ready for an empty result.
    if (seconds == 0) return {};
    if (d)
      return "P" + std::to_string(d) + "DT" + std::to_string(h) + "H" + std::to_string(m) + "M" +
             sec;
    if (h) return "PT" + std::to_string(h) + "H" + std::to_string(m) + "M" + sec;
    if (m) return "PT" + std::to_string(m) + "M" + sec;
    return "PT" + sec;
  }
  if (seconds == 0) return "PT0S";
  std::string out = "P";
  if (d) out += std::to_string(d) + "D";
  if (h || m || s) {
    out += "T";
    if (h) out += std::to_string(h) + "H";
    if (m) out += std::to_string(m) + "M";
    out += sec;
  }
  return out;
}

// More lenient than SecondsFromIso: parts may come in any order, repeat, and be separated by
// spaces, one comma or nothing. "30 minutes, 1 hour" is 1800 + 3600 = 5400. Weeks are not known
// here.
std::int64_t SecondsFromText(std::string_view text) {
  const std::string_view t = TrimView(text);
  if (IsZeroWord(t)) return 0;
  const auto bad = [&]() {
    return EDurationError(Quoted(text) +
                          " is not a duration: write a number and days, hours, minutes or seconds "
                          "(for example \"1 hour 30 minutes\" or \"30 seconds\").");
  };
  std::int64_t total = 0;
  std::size_t pos = 0;
  bool any = false;
  auto skipSpace = [&] {
    while (pos < t.size() && std::isspace(static_cast<unsigned char>(t[pos]))) ++pos;
  };
  while (pos < t.size()) {
    std::int64_t n = 0;
    const std::size_t start = pos;
    while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos]))) {
      n = n * 10 + (t[pos++] - '0');
      if (n > kMaxSeconds) throw bad();
    }
    // Stops anything that does not begin with a digit, such as a minus sign or the "and" in "1
    // hour and 30 minutes".
    if (pos == start) throw bad();
    skipSpace();
    const std::size_t wordStart = pos;
    while (pos < t.size() && std::isalpha(static_cast<unsigned char>(t[pos]))) ++pos;
    const std::string_view word = t.substr(wordStart, pos - wordStart);
    std::int64_t scale = 0;
    for (const auto& [singular, value] : {std::pair<std::string_view, std::int64_t>{"day", kDay},
                                          {"hour", kHour},
                                          {"minute", kMinute},
                                          {"second", 1}}) {
      // Singular and plural are accepted with any number, so "1 hours" passes.
      if (text::SameText(word, singular) || text::SameText(word, std::string(singular) + "s")) {
        scale = value;
      }
    }
    // A bare number such as "30" ends here too: its word is empty and matches no unit.
    if (scale == 0) throw bad();
    total += n * scale;
    if (total > kMaxSeconds) throw bad();
    any = true;
    skipSpace();
    if (pos < t.size() && t[pos] == ',') {
      ++pos;
      skipSpace();
    }
  }
  // Reached only for blank text, since a pass through the loop either throws or sets any.
  if (!any) throw bad();
  return total;
}

// Days are the largest unit, so a week reads "7 days". Zero gives empty text because AddPart drops
// every part.
std::string TextFromSeconds(std::int64_t seconds) {
  std::string out;
  AddPart(out, seconds / kDay, "day");
  AddPart(out, seconds % kDay / kHour, "hour");
  AddPart(out, seconds % kHour / kMinute, "minute");
  AddPart(out, seconds % kMinute, "second");
  return out;
}

std::string IsoFromListText(const DurationList& list, std::string_view text) {
  // Compared before parsing, so a list's zero item works even if its wording is not one that
  // IsZeroWord knows.
  if (!list.zeroItem.empty() && text::SameText(TrimView(text), list.zeroItem)) {
    return std::string(list.zeroIso);
  }
  const std::int64_t seconds = SecondsFromText(text);
  if (seconds == 0) {
    // A typed zero means the same as the list's zero item; a list without one has no use for
    // a zero duration ("Repeat task every: 0 minutes").
    if (!list.zeroItem.empty()) return std::string(list.zeroIso);
    throw EDurationError(Quoted(text) + " is no length of time; choose one of the list.");
  }
  return IsoFromSeconds(seconds, list.style);
}

// Finds the entry that means the same as a stored value, or nothing if the value is unreadable or
// not listed.
std::optional<std::size_t> ListIndexOfIso(const DurationList& list, std::string_view iso) {
  // An index equal to the item count stands for "no zero item".
  std::size_t zeroIndex = list.items.size();
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (list.items[i] == list.zeroItem) zeroIndex = i;
  }
  const bool hasZero = zeroIndex < list.items.size();
  // Blank text would make SecondsFromIso throw, so it is settled first: it selects the zero item
  // only in a list whose zeroIso is empty.
  if (TrimView(iso).empty()) {
    if (hasZero && list.zeroIso.empty()) return zeroIndex;
    return std::nullopt;
  }
  std::int64_t seconds = 0;
  try {
    seconds = SecondsFromIso(iso);
  } catch (const EDurationError&) {
    return std::nullopt;
  }
  if (seconds == 0) return hasZero ? std::optional<std::size_t>(zeroIndex) : std::nullopt;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    // Comparing seconds rather than text lets "PT60M" find "1 hour" and "PT24H" find "1 day". This
    // call is outside the try block, so an item other than the zero item that SecondsFromText
    // cannot read would throw out of the lookup.
    if (i != zeroIndex && SecondsFromText(list.items[i]) == seconds) return i;
  }
  return std::nullopt;
}

// A value outside the list is spelled out, "PT45M" as "45 minutes", and one that cannot be read is
// returned unchanged, so the user still sees what the task holds.
std::string ListTextOfIso(const DurationList& list, std::string_view iso) {
  if (const auto index = ListIndexOfIso(list, iso)) return std::string(list.items[*index]);
  try {
    return TextFromSeconds(SecondsFromIso(iso));
  } catch (const EDurationError&) {
    return std::string(iso);
  }
}

// The list is built on the first call and shared by later ones. The macro has to be variadic:
// braces do not shield commas from the preprocessor, so the item list arrives as several arguments
// and __VA_ARGS__ joins them again.
#define CORVANE_DURATION_LIST(function, ...)     \
  const DurationList& function() {               \
    static const DurationList list{__VA_ARGS__}; \
    return list;                                 \
  }

using S = IsoStyle;
// Values fill DurationList by position, starting with the items, the zero item and its ISO form,
// and ending with the style. A zero item must be spelled exactly as in the items, because
// ListIndexOfIso finds it with ==.
CORVANE_DURATION_LIST(TriggerDelayList,
                      {"30 seconds", "1 minute", "30 minutes", "1 hour", "8 hours", "1 day"}, "",
                      "", "1 hour", S::DaysHoursMinutes)
CORVANE_DURATION_LIST(RepeatEveryList,
                      {"5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour"}, "", "",
                      "1 hour", S::DaysHoursMinutes)
CORVANE_DURATION_LIST(RepeatDurationList,
                      {"Indefinitely", "15 minutes", "30 minutes", "1 hour", "12 hours", "1 day"},
                      "Indefinitely", "", "1 day", S::DaysHoursMinutes)
CORVANE_DURATION_LIST(TriggerStopAfterList,
                      {"30 minutes", "1 hour", "2 hours", "4 hours", "8 hours", "12 hours", "1 day",
                       "3 days"},
                      "", "", "3 days", S::DaysHoursMinutes)
CORVANE_DURATION_LIST(IdleDurationList,
                      {"1 minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour"},
                      "", "", "10 minutes", S::Compact)
CORVANE_DURATION_LIST(IdleWaitList,
                      {"Do not wait", "1 minute", "5 minutes", "10 minutes", "15 minutes",
                       "30 minutes", "1 hour", "2 hours"},
                      "Do not wait", "PT0S", "1 hour", S::Compact)
CORVANE_DURATION_LIST(RestartIntervalList,
                      {"1 minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour",
                       "2 hours"},
                      "", "", "1 minute", S::Compact)
CORVANE_DURATION_LIST(ExecutionTimeLimitList,
                      {"1 hour", "2 hours", "4 hours", "8 hours", "12 hours", "1 day", "3 days"},
                      "", "", "3 days", S::Compact)
CORVANE_DURATION_LIST(DeleteExpiredList,
                      {"Immediately", "30 days", "90 days", "180 days", "365 days"}, "Immediately",
                      "PT0S", "30 days", S::Compact)
#undef CORVANE_DURATION_LIST

}  // namespace corvane::scheduler
