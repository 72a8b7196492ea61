// Durations between the scheduler's ISO 8601 text and the editors' list texts, both ways,
// seconds included.
#include <gtest/gtest.h>

#include "scheduler/TaskDurations.h"

namespace corvane::scheduler {
namespace {

// Checks durations in three forms: ISO text, seconds and the wording of the editors' lists.
// Seconds are the common form, so different spellings of one length meet there; PT72H and P3D are
// both 259200. The list functions add rules of their own on top: which ISO style is stored, what
// zero and an empty value mean, and which item a stored value selects. Text that can't be read as
// a duration throws EDurationError, and the tests check its message as well.
TEST(TaskDurations, IsoValuesReadAsSeconds) {
  // Parts are added up: P3DT4H5M6S is 259200 + 14400 + 300 + 6 = 273906. Blanks around the value
  // are ignored.
  const struct {
    const char* iso;
    std::int64_t seconds;
  } cases[] = {{"PT30S", 30},       {"PT1H30M", 5400},      {"P1DT2H", 93600}, {"P1D", 86400},
               {"PT0S", 0},         {"PT72H", 259200},      {"P1W", 604800},   {"PT1H0M", 3600},
               {"P1DT0H0M", 86400}, {"P3DT4H5M6S", 273906}, {" PT5M ", 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(SecondsFromIso(c.iso), c.seconds);
  }
}

TEST(TaskDurations, BadIsoValuesAreRefusedSayingWhy) {
  // The letter M depends on its place: before T it means months and is refused, after T it means
  // minutes. Units may appear once, from large to small.
  const struct {
    const char* iso;
    const char* why;
  } cases[] = {{"", "it is empty"},
               {"P", "no number"},
               {"PT", "no number"},
               {"P1DT", "nothing follows T"},
               {"1H", "does not start with P"},
               {"-PT1H", "negative"},
               {"P1M", "years and months have no fixed length"},
               {"P1Y", "years and months have no fixed length"},
               {"PT1.5S", "fractions"},
               {"PT1H2H", "repeated or out of order"},
               {"PT30M1H", "repeated or out of order"},
               {"P1H", "'H' is not a unit here"},
               {"PT5X", "'X' is not a unit here"},
               {"PT10", "has no unit"},
               {"PTH", "a number is missing"},
               {"P99999999999D", "too long"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    try {
      SecondsFromIso(c.iso);
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const EDurationError& e) {
      const std::string text = e.what();
      // The message has to quote the input exactly as given, so a user can find the bad value.
      EXPECT_NE(text.find(std::string("\"") + c.iso + "\""), std::string::npos) << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
  }
}

TEST(TaskDurations, SecondsWriteInBothStyles) {
  // Compact leaves out parts that are zero. The other style, once it has written a larger part,
  // writes the smaller ones down to minutes: 86400 becomes P1DT0H0M, but 90 stays PT1M30S. Seconds
  // appear only when they are not zero.
  const struct {
    std::int64_t seconds;
    const char* compact;
    const char* daysHoursMinutes;
  } cases[] = {{30, "PT30S", "PT30S"},
               {60, "PT1M", "PT1M"},
               {90, "PT1M30S", "PT1M30S"},
               {3600, "PT1H", "PT1H0M"},
               {5400, "PT1H30M", "PT1H30M"},
               {86400, "P1D", "P1DT0H0M"},
               {93600, "P1DT2H", "P1DT2H0M"},
               {86401, "P1DT1S", "P1DT0H0M1S"},
               {0, "PT0S", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(IsoFromSeconds(c.seconds, IsoStyle::Compact), c.compact);
    EXPECT_EQ(IsoFromSeconds(c.seconds, IsoStyle::DaysHoursMinutes), c.daysHoursMinutes);
    // Zero can't make the round trip in both styles: one writes it as an empty string, which
    // SecondsFromIso refuses.
    if (c.seconds != 0) {
      EXPECT_EQ(SecondsFromIso(c.compact), c.seconds);
      EXPECT_EQ(SecondsFromIso(c.daysHoursMinutes), c.seconds);
    }
  }
}

TEST(TaskDurations, TextsReadAndWrite) {
  // Reading is looser than writing: commas and capitals are accepted but not written back, and "24
  // hours" returns as "1 day". The three phrases without a number all read as 0.
  const struct {
    const char* text;
    std::int64_t seconds;
    const char* written;  // how the length of time is shown
  } cases[] = {{"30 seconds", 30, "30 seconds"},
               {"1 minute", 60, "1 minute"},
               {"1 hour", 3600, "1 hour"},
               {"2 hours 30 minutes", 9000, "2 hours 30 minutes"},
               {"1 hour, 15 minutes", 4500, "1 hour 15 minutes"},
               {"24 hours", 86400, "1 day"},
               {"3 DAYS", 259200, "3 days"},
               {"1 day 2 hours 3 minutes 4 seconds", 93784, "1 day 2 hours 3 minutes 4 seconds"},
               {"Indefinitely", 0, ""},
               {"Immediately", 0, ""},
               {"do not wait", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SecondsFromText(c.text), c.seconds);
    // Zero gives an empty text, since the seconds alone don't tell which of the phrases was meant.
    EXPECT_EQ(TextFromSeconds(c.seconds), c.written);
  }
  // A number and a known unit are both required; signs, fractions and joining words are refused.
  for (const char* bad : {"", "soon", "5", "5 fortnights", "hour", "1 hour and 5 minutes",
                          "-5 minutes", "1.5 hours"}) {
    SCOPED_TRACE(bad);
    try {
      SecondsFromText(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EDurationError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a duration"), std::string::npos);
    }
  }
}

// The name goes into the trace, because an item text such as "1 hour" occurs in more than one
// list.
struct NamedList {
  const char* name;
  const DurationList& list;
};

// The round-trip test covers just the lists named here, so a new list has to be added to be
// checked.
const NamedList kLists[] = {{"delay", TriggerDelayList()},
                            {"repeat every", RepeatEveryList()},
                            {"repeat duration", RepeatDurationList()},
                            {"trigger stop after", TriggerStopAfterList()},
                            {"idle duration", IdleDurationList()},
                            {"idle wait", IdleWaitList()},
                            {"restart interval", RestartIntervalList()},
                            {"execution time limit", ExecutionTimeLimitList()},
                            {"delete expired", DeleteExpiredList()}};

// Every item stores a value that selects that item again: no item is lost to a neighbour of a
// similar length ("1 hour" and "1 day") or to rounding ("30 seconds").
TEST(TaskDurationLists, EveryItemComesBackAsItself) {
  for (const auto& [name, list] : kLists) {
    SCOPED_TRACE(name);
    // The default must be spelled exactly like one of the items, otherwise it is not found.
    bool defaultFound = false;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      SCOPED_TRACE(list.items[i]);
      // Text to stored value and back to the index: two items of equal length would store the same
      // value, and one of them would come back as the other.
      const std::string iso = IsoFromListText(list, list.items[i]);
      EXPECT_EQ(ListIndexOfIso(list, iso), i);
      EXPECT_EQ(ListTextOfIso(list, iso), list.items[i]);
      defaultFound = defaultFound || list.items[i] == list.defaultItem;
    }
    EXPECT_TRUE(defaultFound);
  }
}

TEST(TaskDurationLists, ItemsAndTypedTextStoreTheListsForm) {
  // The same text is stored differently by list: "1 hour" is PT1H0M for repeating but PT1H for the
  // execution limit. A phrase for zero may be stored as an empty string or as PT0S. Typed text
  // need not be an item: "90 seconds" becomes PT1M30S.
  const struct {
    const DurationList& list;
    const char* text;
    const char* iso;
  } cases[] = {
      {RepeatEveryList(), "1 hour", "PT1H0M"},
      {RepeatDurationList(), "1 day", "P1DT0H0M"},
      {RepeatDurationList(), "Indefinitely", ""},
      {TriggerDelayList(), "30 seconds", "PT30S"},
      {TriggerDelayList(), "1 minute 30 seconds", "PT1M30S"},
      {TriggerStopAfterList(), "45 minutes", "PT45M"},
      {IdleWaitList(), "Do not wait", "PT0S"},
      {IdleWaitList(), "0 minutes", "PT0S"},
      {DeleteExpiredList(), "Immediately", "PT0S"},
      {ExecutionTimeLimitList(), "1 hour", "PT1H"},
      {ExecutionTimeLimitList(), "3 days", "P3D"},
      {RestartIntervalList(), "90 seconds", "PT1M30S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsoFromListText(c.list, c.text), c.iso);
  }
  // Zero is refused for this list, although the idle wait list stores the same text as PT0S.
  EXPECT_THROW(IsoFromListText(RepeatEveryList(), "0 minutes"), EDurationError);
  EXPECT_THROW(IsoFromListText(RepeatEveryList(), "every hour"), EDurationError);
}

TEST(TaskDurationLists, StoredValuesSelectTheirItem) {
  // Left empty, it stands for "no item selected", which is not the same as index 0.
  const std::optional<std::size_t> none;
  // Items are matched by length, not by spelling: PT24H selects "1 day" at index 5. The repeat
  // duration takes both an empty value and PT0S as "Indefinitely", while for deletion an empty
  // value selects nothing.
  const struct {
    const DurationList& list;
    const char* iso;
    std::optional<std::size_t> index;
    const char* shown;
  } cases[] = {
      {ExecutionTimeLimitList(), "PT1H", 0, "1 hour"},
      {ExecutionTimeLimitList(), "PT24H", 5, "1 day"},
      {ExecutionTimeLimitList(), "PT72H", 6, "3 days"},
      {IdleDurationList(), "PT1M", 0, "1 minute"},
      {TriggerDelayList(), "PT30S", 0, "30 seconds"},
      {RepeatDurationList(), "", 0, "Indefinitely"},
      {RepeatDurationList(), "PT0S", 0, "Indefinitely"},
      {IdleWaitList(), "PT0S", 0, "Do not wait"},
      {DeleteExpiredList(), "PT0S", 0, "Immediately"},
      {DeleteExpiredList(), "", none, ""},
      {RestartIntervalList(), "PT7M", none, "7 minutes"},
      {RepeatEveryList(), "PT1H0M", 4, "1 hour"},
      {TriggerStopAfterList(), "P1M", none, "P1M"},  // unreadable: shown as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(ListIndexOfIso(c.list, c.iso), c.index);
    // Checked apart from the index, because a value without an item still has a text: PT7M selects
    // nothing and is shown as "7 minutes".
    EXPECT_EQ(ListTextOfIso(c.list, c.iso), c.shown);
  }
}

}  // namespace
}  // namespace corvane::scheduler
