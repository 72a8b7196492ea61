// Task definitions read from and written to the scheduler's XML: the exported files survive a
// round trip byte for byte, their fields land in the model, edits go to the schema's place, and
// broken files are refused with a text that says where.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/TextFile.h"
#include "scheduler/TaskEditing.h"
#include "scheduler/TaskXml.h"

namespace corvane::scheduler {
namespace {

// Feeds task XML to the reader and writer, from fixture files and from strings built in place, and
// checks the model, the bytes and the error texts. Fixtures are opened in binary mode, because the
// round trip compares encoding marks and line ends too. Reading goes from bytes through
// ReadTaskFile to a TaskDefinition, and writing goes back through TaskToXml or WriteTaskFile. The
// edit tests change the model in between and look at the order of the resulting elements. The last
// tests give broken, out-of-range and cut-off input and expect ETaskXmlError.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TEST_DATA) + "/tasks/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the kinds in file order. A definition without triggers gives an empty list, so a row can
// simply expect {}.
std::vector<TriggerKind> Kinds(const TaskDefinition& d) {
  std::vector<TriggerKind> kinds;
  if (d.triggers) {
    for (const auto& t : d.triggers->items) kinds.push_back(t.kind);
  }
  return kinds;
}

// The same for actions; a definition without any compares as empty instead of dereferencing a
// missing value.
std::vector<ActionKind> ActionKinds(const TaskDefinition& d) {
  std::vector<ActionKind> kinds;
  if (d.actions) {
    for (const auto& a : d.actions->items) kinds.push_back(a.kind);
  }
  return kinds;
}

using TK = TriggerKind;
using AK = ActionKind;

// One fixture and what the model must hold after reading it. The field logon is the effective type
// of the main principal, which for groups and service accounts is derived and not read from the
// file.
struct FixtureCase {
  std::string file;
  XmlEncoding encoding;
  std::vector<TriggerKind> triggers;
  LogonType logon;
  std::vector<ActionKind> actions;
  std::size_t unknownSettings;  // settings the model keeps without knowing them
};

// Checks the bytes first and the model second. Equal bytes alone would also come from a reader
// that kept everything aside as unknown, so the counts and kinds below make sure that the fields
// were really filled.
TEST(TaskXml, FixturesRoundTripByteForByteAndFillTheModel) {
  const FixtureCase cases[] = {
      {"logon-interactive.xml",
       XmlEncoding::Utf16LE,
       {TK::Logon},
       LogonType::InteractiveToken,
       {AK::Exec},
       0},
      {"time-password-restart.xml",
       XmlEncoding::Utf16LE,
       {TK::Time},
       LogonType::Password,
       {AK::Exec, AK::Exec, AK::SendEmail, AK::ShowMessage},
       0},
      {"calendar-daily-weekly-s4u.xml",
       XmlEncoding::Utf16LE,
       {TK::Daily, TK::Weekly},
       LogonType::S4U,
       {AK::Exec},
       2},
      {"calendar-monthly-group.xml",
       XmlEncoding::Utf16LE,
       {TK::MonthlyDate, TK::MonthlyDayOfWeek},
       LogonType::Group,
       {AK::Exec},
       0},
      {"system-events-unknown.xml",
       XmlEncoding::Utf16LE,
       {TK::Boot, TK::Idle, TK::Registration, TK::SessionStateChange, TK::SessionStateChange,
        TK::SessionStateChange, TK::SessionStateChange, TK::Event, TK::Unknown},
       LogonType::ServiceAccount,
       {AK::Exec, AK::ComHandler},
       3},
      {"utf8-minimal.xml", XmlEncoding::Utf8, {}, LogonType::None, {AK::Exec}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadFixture(c.file);
    const TaskFile file = ReadTaskFile(bytes);
    EXPECT_EQ(file.encoding, c.encoding);
    // Compares encoding mark, blanks and line ends as well, so the writer has to reproduce the
    // exported layout exactly.
    EXPECT_EQ(WriteTaskFile(file), bytes);
    // Written and read again, the model is the same (not only the bytes).
    EXPECT_EQ(ReadTaskFile(WriteTaskFile(file)), file);

    // A copy that can be changed: MainPrincipal returns a writable reference and adds a principal
    // when the definition has none.
    TaskDefinition d = file.definition;
    EXPECT_EQ(Kinds(d), c.triggers);
    EXPECT_EQ(ActionKinds(d), c.actions);
    EXPECT_EQ(EffectiveLogonType(MainPrincipal(d)), c.logon);
    // Every fixture is expected to have settings; the next line reads through them, so a missing
    // one ends the test here.
    ASSERT_TRUE(d.settings);
    EXPECT_EQ(d.settings->extras.elements.size(), c.unknownSettings);
    // Everything the model knows is in its fields, not kept aside as unknown.
    if (d.triggers) {
      // This holds for the trigger of unknown kind as well: its element is kept in the trigger's
      // unknown member and not among the extras.
      for (const auto& t : d.triggers->items) {
        EXPECT_TRUE(t.extras.elements.empty());
        EXPECT_TRUE(t.scheduleExtras.elements.empty());
      }
    }
    if (d.registrationInfo) {
      EXPECT_LE(d.registrationInfo->extras.elements.size(), 1u);  // SecurityDescriptor
    }
  }
}

// Picks single values out of four fixtures, chosen so that each sort of field is seen once: texts,
// durations, flags, numbers, bit sets and kept unknown elements.
TEST(TaskXml, FieldsOfTheFixturesAreReadAsValues) {
  const auto time = ReadTaskFile(ReadFixture("time-password-restart.xml")).definition;
  // All four parts are dereferenced below, so the test stops here if one is missing.
  ASSERT_TRUE(time.registrationInfo && time.settings && time.triggers && time.actions);
  EXPECT_EQ(time.registrationInfo->description,
            "Nightly dump of the web & mail databases to \\\\nas\\dumps (keeps <7> days).");
  // at() throws on a missing item, which makes the test fail instead of reading past the end.
  const Trigger& once = time.triggers->items.at(0);
  EXPECT_EQ(once.id, "first-run");
  ASSERT_TRUE(once.repetition);
  EXPECT_EQ(once.repetition->interval, "PT1H");
  EXPECT_EQ(once.repetition->duration, "P1DT12H");
  EXPECT_EQ(once.repetition->stopAtDurationEnd, true);
  EXPECT_EQ(once.endBoundary, "2027-05-12T01:30:00+02:00");
  EXPECT_EQ(once.randomDelay, "PT10M");
  const TaskSettings& s = *time.settings;
  EXPECT_EQ(s.multipleInstancesPolicy, MultipleInstancesPolicy::Queue);
  ASSERT_TRUE(s.restartOnFailure && s.idleSettings);
  EXPECT_EQ(s.restartOnFailure->interval, "PT5M");
  EXPECT_EQ(s.restartOnFailure->count, 3);
  EXPECT_EQ(s.idleSettings->waitTimeout, "PT1H");
  EXPECT_EQ(s.idleSettings->restartOnIdle, true);
  EXPECT_EQ(s.priority, 5);
  EXPECT_EQ(time.actions->items.at(1).id, "compress");
  EXPECT_EQ(time.actions->items.at(1).workingDirectory, "\\\\nas\\dumps");
  // Items 2 and 3 are the e-mail and the message action that the round-trip table lists for this
  // fixture; their details come as a single line.
  EXPECT_EQ(ActionDetails(time.actions->items.at(2)), "ops@example.test Dump finished");
  EXPECT_EQ(ActionDetails(time.actions->items.at(3)), "Database dump");

  const auto weekly = ReadTaskFile(ReadFixture("calendar-daily-weekly-s4u.xml")).definition;
  const Trigger& w = weekly.triggers->items.at(1);
  EXPECT_EQ(w.daysOfWeek, days::kMonday | days::kFriday);
  EXPECT_EQ(w.weeksInterval, 2);
  // The value false was written in the file, which is different from an element that is missing
  // and leaves the field unset.
  EXPECT_EQ(w.enabled, false);
  EXPECT_EQ(weekly.triggers->items.at(0).daysInterval, 1);

  const auto monthly = ReadTaskFile(ReadFixture("calendar-monthly-group.xml")).definition;
  const Trigger& byDate = monthly.triggers->items.at(0);
  // Day n is bit n - 1, so bits 0 and 14 are days 1 and 15; the last day of the month is a
  // separate flag, since its number changes with the month.
  EXPECT_EQ(byDate.daysOfMonth, (1u << 0) | (1u << 14) | days::kLastDayOfMonth);
  // Bits 0 and 6 are January and July.
  EXPECT_EQ(byDate.months, (1u << 0) | (1u << 6));
  const Trigger& byWeek = monthly.triggers->items.at(1);
  EXPECT_EQ(byWeek.weeks, 1u | days::kLastWeek);
  // Twelve bits set, one for each month.
  EXPECT_EQ(byWeek.months, 0xFFFu);
  EXPECT_EQ(monthly.principals->items.at(0).groupId, "S-1-5-32-545");

  const auto events = ReadTaskFile(ReadFixture("system-events-unknown.xml")).definition;
  // The positions used below follow the trigger list of this fixture in the round-trip table: 0 is
  // Boot, 3 to 6 are the session changes, 7 is the event and 8 the unknown one.
  const auto& triggers = events.triggers->items;
  EXPECT_EQ(triggers.at(0).delay, "PT2M");
  EXPECT_EQ(triggers.at(3).stateChange, SessionStateChange::ConsoleConnect);
  EXPECT_EQ(triggers.at(3).userId, "WORKSTATION\\marta");
  EXPECT_EQ(triggers.at(6).stateChange, SessionStateChange::SessionUnlock);
  const Trigger& event = triggers.at(7);
  // The subscription is itself XML but is held as plain text. Its first 44 characters are exactly
  // the two opening tags, so the rest of the query is not compared.
  EXPECT_EQ(event.subscription->substr(0, 44), "<QueryList><Query Id=\"0\" Path=\"Application\">");
  ASSERT_TRUE(event.valueQueries);
  // The order of the queries is part of the comparison.
  EXPECT_EQ(*event.valueQueries,
            (std::vector<ValueQuery>{{"service", "Event/EventData/Data[@Name='param1']"},
                                     {"code", "Event/System/EventID"}}));
  // An unknown trigger keeps its whole element, so it can be written back under its own name.
  EXPECT_EQ(triggers.at(8).unknown->name, "WnfStateChangeTrigger");
  EXPECT_EQ(events.settings->networkSettings->name, "Office LAN");
  EXPECT_EQ(events.settings->runOnlyIfNetworkAvailable, true);
  EXPECT_EQ(events.settings->hidden, true);
  ASSERT_EQ(events.extras.elements.size(), 1u);
  // The markup is the text of the extra element and not a child: the reader resolves the escapes
  // once and does not parse the result again.
  EXPECT_EQ(events.extras.elements[0].text, "<restart service=\"Apache2.4\" />");
  EXPECT_EQ(events.actions->context, "LocalSystem");
}

// The other encodings a user's file may come in read to the same task.
TEST(TaskXml, EncodingsReadAlike) {
  const std::string utf16 = ReadFixture("logon-interactive.xml");
  // The first two bytes are the byte-order mark and are not part of the text to convert.
  const std::string utf8 = Utf16LeToUtf8(utf16.substr(2));
  // Starts with the big-endian mark; the loop then swaps the two bytes of every unit after it. The
  // character '<', stored as 3C 00, becomes 00 3C.
  std::string bigEndian = "\xFE\xFF" + utf16.substr(2);
  for (std::size_t i = 2; i + 1 < bigEndian.size(); i += 2)
    std::swap(bigEndian[i], bigEndian[i + 1]);
  // Only the definitions are compared, because the encoding kept in the TaskFile differs from case
  // to case by design.
  const TaskDefinition expected = ReadTaskFile(utf16).definition;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"UTF-16 LE without mark", utf16.substr(2)},
               {"UTF-16 BE", bigEndian},
               {"UTF-8", utf8},
               {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8},
               {"LF line ends", [&] {
                  // Works on a copy, so the other UTF-8 cases keep their carriage returns.
                  std::string s = utf8;
                  std::erase(s, '\r');
                  return s;
                }()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadTaskFile(c.bytes).definition, expected);
  }
  // A UTF-8 file keeps its byte-order mark, or its lack of one.
  const std::string minimal = ReadFixture("utf8-minimal.xml");
  for (const std::string& bytes : {minimal, "\xEF\xBB\xBF" + minimal}) {
    EXPECT_EQ(WriteTaskFile(ReadTaskFile(bytes)), bytes);
  }
}

// Lists direct children in document order, repeated names included, which is what the order checks
// compare.
std::vector<std::string> ChildNames(const XmlElement& e) {
  std::vector<std::string> names;
  for (const auto& c : e.children) names.push_back(c.name);
  return names;
}

// Finds the first direct child of that name. The reference points into e, so the element passed in
// has to outlive its use.
const XmlElement& Child(const XmlElement& e, std::string_view name) {
  for (const auto& c : e.children) {
    if (c.name == name) return c;
  }
  // A missing element ends the test with its name in the message, as there is nothing a reference
  // could be returned to.
  throw std::runtime_error("no " + std::string(name));
}

// Values an editor sets go where the schema puts them among those the file had; values it
// clears leave no element; unknown elements stay where they were.
TEST(TaskXml, EditsKeepTheFilesOrderAndPutNewElementsInTheSchemasPlace) {
  TaskDefinition d = ReadTaskFile(ReadFixture("calendar-daily-weekly-s4u.xml")).definition;
  // Refers into d, so the changes below are what TaskToXml sees.
  auto& s = *d.settings;
  // Together with the cleared author and repetition this covers removal: no empty IdleSettings
  // element may remain in the list below.
  s.idleSettings.reset();
  s.restartOnFailure = RestartOnFailure{"PT10M", 2, {}};
  s.deleteExpiredTaskAfter = "PT0S";
  s.networkProfileName = "Home";
  d.registrationInfo->description = "added";
  d.registrationInfo->author.reset();
  auto& weekly = d.triggers->items.at(1);
  weekly.repetition.reset();
  weekly.executionTimeLimit = "PT30S";
  weekly.endBoundary = "2027-01-01T00:00:00";

  const XmlElement root = TaskToXml(d);
  // The values set above appear at their places: NetworkProfileName follows
  // RunOnlyIfNetworkAvailable, DeleteExpiredTaskAfter stands before Priority, and RestartOnFailure
  // comes last. IdleSettings is gone.
  EXPECT_EQ(ChildNames(Child(root, "Settings")),
            (std::vector<std::string>{
                "MultipleInstancesPolicy", "DisallowStartIfOnBatteries", "StopIfGoingOnBatteries",
                "AllowHardTerminate", "StartWhenAvailable", "RunOnlyIfNetworkAvailable",
                "NetworkProfileName", "AllowStartOnDemand", "Enabled", "Hidden", "RunOnlyIfIdle",
                "DisallowStartOnRemoteAppSession", "UseUnifiedSchedulingEngine", "WakeToRun",
                "ExecutionTimeLimit", "DeleteExpiredTaskAfter", "Priority", "RestartOnFailure"}));
  // Description lands between Date and URI instead of at the end, and Author has left no element.
  EXPECT_EQ(ChildNames(Child(root, "RegistrationInfo")),
            (std::vector<std::string>{"Date", "Description", "URI"}));
  // Taken by position, because both triggers are calendar triggers and Child would find the daily
  // one first.
  EXPECT_EQ(ChildNames(Child(root, "Triggers").children.at(1)),
            (std::vector<std::string>{"StartBoundary", "EndBoundary", "ExecutionTimeLimit",
                                      "Enabled", "RandomDelay", "ScheduleByWeek"}));
  // And what was written reads back as what was set.
  TaskFile file{d, XmlEncoding::Utf16LE, false};
  // The order of the elements alone would not show a wrong value, so the edited fields are read
  // back from the written bytes.
  const auto back = ReadTaskFile(WriteTaskFile(file)).definition;
  EXPECT_EQ(back.settings->restartOnFailure->interval, "PT10M");
  EXPECT_EQ(back.settings->restartOnFailure->count, 2);
  EXPECT_EQ(back.triggers->items.at(1).executionTimeLimit, "PT30S");
}

// A definition made from nothing, as the wizard makes one, is written in the schema's order.
TEST(TaskXml, NewDefinitionIsWrittenInSchemaOrder) {
  // The parts are filled in an order different from the schema's, actions before triggers and
  // settings last, so a writer that followed some order of editing would be caught.
  TaskDefinition d;
  d.version = "1.2";
  d.actions.emplace();
  d.actions->items.push_back(
      Action{ActionKind::Exec, {}, "C:\\a b\\x.exe", "\"Task name\"", {}, {}, {}});
  Trigger t;
  t.kind = TriggerKind::Weekly;
  t.weeksInterval = 1;
  t.daysOfWeek = days::kSunday | days::kSaturday;
  t.startBoundary = "2026-01-01T10:00:00";
  d.triggers.emplace();
  d.triggers->items.push_back(t);
  d.registrationInfo.emplace();
  d.registrationInfo->author = "Corvane";
  d.settings.emplace();
  d.settings->enabled = true;
  // No principal exists yet, so this call creates one. That is why Principals appears among the
  // children below and why the actions get a Context, though neither was set directly.
  MainPrincipal(d).logonType = XmlLogonType::InteractiveToken;

  const XmlElement root = TaskToXml(d);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"RegistrationInfo", "Triggers",
                                                        "Principals", "Settings", "Actions"}));
  const XmlElement& weekly = Child(Child(root, "Triggers"), "CalendarTrigger");
  // Fields left unset write nothing: the trigger has no Enabled element, as t.enabled was not
  // given.
  EXPECT_EQ(ChildNames(weekly), (std::vector<std::string>{"StartBoundary", "ScheduleByWeek"}));
  EXPECT_EQ(ChildNames(Child(weekly, "ScheduleByWeek")),
            (std::vector<std::string>{"WeeksInterval", "DaysOfWeek"}));
  // The days come out in the order of the week, from Sunday to Saturday.
  EXPECT_EQ(ChildNames(Child(Child(weekly, "ScheduleByWeek"), "DaysOfWeek")),
            (std::vector<std::string>{"Sunday", "Saturday"}));
  // The context written here has to be the id of the principal made above.
  EXPECT_EQ(*Child(root, "Actions").Attribute("Context"), "Author");
  // Reads the written tree, writes that model and reads it again. The two models must be equal, so
  // one pass through the XML already gives a stable result.
  EXPECT_EQ(TaskFromXml(root), TaskFromXml(TaskToXml(TaskFromXml(root))));
}

// Text with the characters XML reserves, line breaks and tabs comes back as it was, in element
// text and in attributes.
TEST(TaskXml, ReservedCharactersSurviveInTextAndAttributes) {
  // XML folds CR LF and a lone CR in text into LF, and turns tabs and line breaks in attributes
  // into blanks, unless they are written as character references; those rows fail if the writer
  // puts them out raw. The text "]]>" may not stand unescaped in element text. The last value
  // needs more than one UTF-8 byte for some characters and a surrogate pair in UTF-16 for the
  // emoji.
  const std::string values[] = {
      "a & b < c > d", "\"quoted\" and 'single'", "line one\r\nline two",  "lone\nLF and lone\rCR",
      "\ttabbed\t",    "  spaces kept  ",         "]]> and <![CDATA[x]]>", "Zoë – „Temp“ 😀"};
  for (const auto& v : values) {
    SCOPED_TRACE(v);
    for (const auto encoding : {XmlEncoding::Utf16LE, XmlEncoding::Utf8}) {
      // Puts the same value in an attribute of the root and in the text of a child, since the two
      // places need different escapes.
      const XmlDocument doc{XmlElement{"Task", {{"note", v}}, {}, {XmlElement{"Text", {}, v, {}}}},
                            encoding, true};
      const XmlDocument back = ReadXml(WriteXml(doc));
      EXPECT_EQ(back, doc);
    }
  }
  // XML 1.0 has no way to write U+0007, not even as a reference, so the writer has to refuse it
  // instead of making a file that cannot be read.
  const XmlDocument control{XmlElement{"Task", {}, "bell \x07", {}}, XmlEncoding::Utf8, false};
  EXPECT_THROW(WriteXml(control), ETaskXmlError);
}

TEST(TaskXml, ReaderTakesCdataCommentsAndReferences) {
  // Comments stand before the root and between the children, the attribute uses single quotes, and
  // the text of x is made of a CDATA section directly followed by a reference.
  const XmlDocument d = ReadXml(
      "<?xml version='1.0'?>\n<!-- exported -->\n<r a='&#x41;&#66;&lt;'><x><![CDATA[<b>&amp;]]>"
      "&#x1F600;</x><!-- c --><y/></r>\n");
  // Hexadecimal 41 is A, decimal 66 is B, and the named reference gives '<'.
  EXPECT_EQ(*d.root.Attribute("a"), "AB<");
  // Inside CDATA nothing is resolved, so &amp; stays as five characters. The reference after it
  // becomes the four UTF-8 bytes of U+1F600, joined to the same text.
  EXPECT_EQ(d.root.children.at(0).text, "<b>&amp;\xF0\x9F\x98\x80");
  // Comments leave no child, while the empty element y counts as one.
  EXPECT_EQ(ChildNames(d.root), (std::vector<std::string>{"x", "y"}));
}

// Just the opening tag, so that a case can also use it alone as a file whose root is not closed.
constexpr const char* kHead =
    "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">";

// Wraps a body in a valid root, which leaves the body as the one reason for a refusal.
std::string Task(const std::string& body) { return std::string(kHead) + body + "</Task>"; }

// Goes from broken XML through a wrong root element to values the task schema does not allow. Each
// case checks a part of the message, so refusing the file for another reason is a failure too.
TEST(TaskXml, MalformedOrInvalidFilesAreRefusedSayingWhy) {
  std::string deep;
  // A hundred elements that are never closed. The depth limit has to stop the reader first, as the
  // expected text speaks of nesting and not of a missing end tag.
  for (int i = 0; i < 100; ++i) deep += "<a>";
  const struct {
    std::string bytes;
    std::string message;  // a part of the error's text
  } cases[] = {
      {"", "line 1, column 1: expected the task's root element"},
      {"   \n  ", "line 2, column 3: expected the task's root element"},
      {Task("<Triggers>"), "</Task> closes <Triggers>"},
      {kHead, "<Task> is not closed"},
      {"<!DOCTYPE Task [<!ENTITY x \"y\">]>" + Task(""), "document type declarations"},
      {Task("<RegistrationInfo><Author>&nbsp;</Author></RegistrationInfo>"),
       "unknown entity '&nbsp;'"},
      {Task("<RegistrationInfo><Author>a & b</Author></RegistrationInfo>"), "an '&' that starts"},
      {Task("<X>&#0;</X>"), "no allowed character"},
      {"<Task a=b/>", "an attribute value without quotes"},
      {"<Task a='1' a='2'/>", "the attribute 'a' twice"},
      {"<Task a='<'/>", "'<' inside an attribute value"},
      {Task("") + "<Task/>", "text after the root element"},
      {Task("<Settings>text<Enabled>true</Enabled></Settings>"), "mixes text and elements"},
      {"<r>\n" + deep, "nested too deeply"},
      {"\xFF\xFE<\0", "odd length"},
      {std::string("<Task note=\"\xC3\x28\"/>"), "not valid UTF-8"},
      {"<Task/>", "not a scheduled task"},
      {"<Task xmlns=\"urn:other\"/>", "not a scheduled task"},
      {Task("<Settings><Enabled>yes</Enabled></Settings>"),
       "has \"yes\" in <Enabled>; allowed are true and false."},
      {Task("<Settings><Priority>11</Priority></Settings>"), "from 0 to 10"},
      {Task("<Settings><Enabled>true</Enabled><Enabled>false</Enabled></Settings>"),
       "has <Enabled> twice"},
      {Task("<Principals><Principal><LogonType>Batch</LogonType></Principal></Principals>"),
       "allowed are S4U, Password, InteractiveToken, InteractiveTokenOrPassword"},
      {Task("<Triggers><CalendarTrigger><StartBoundary>2026-01-01T00:00:00</StartBoundary>"
            "</CalendarTrigger></Triggers>"),
       "<CalendarTrigger> without a schedule"},
      {Task("<Triggers><CalendarTrigger><ScheduleByWeek><DaysOfWeek><Funday/></DaysOfWeek>"
            "</ScheduleByWeek></CalendarTrigger></Triggers>"),
       "has <Funday> inside <DaysOfWeek>"},
      {Task("<Triggers><CalendarTrigger><ScheduleByMonth><DaysOfMonth><Day>32</Day>"
            "</DaysOfMonth></ScheduleByMonth></CalendarTrigger></Triggers>"),
       "from 1 to 31"},
      {Task("<Triggers><TimeTrigger><Repetition><Duration>P1D</Duration></Repetition>"
            "</TimeTrigger></Triggers>"),
       "<Repetition> without <Interval>"},
      {Task("<Actions><Exec><Arguments>x</Arguments></Exec></Actions>"),
       "<Exec> action without <Command>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Caught by hand and not with EXPECT_THROW, because the text of the error is what matters
    // here.
    try {
      ReadTaskFile(c.bytes);
      // Reached when no error was thrown; it records the failure and goes on with the next case.
      ADD_FAILURE() << "accepted";
    } catch (const ETaskXmlError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Numbers that no signed 64-bit value holds, or that are not written in ASCII digits, are
// refused as any other wrong number. The UTF-16 file is the one a fuzzing run found.
TEST(TaskXml, NumbersBeyondAnyRangeAreRefusedLikeOthers) {
  std::ifstream in(std::string(CORVANE_TEST_DATA) +
                       "/../fuzz/taskxml/crashes/week-holds-letters-utf16.xml",
                   std::ios::binary);
  // If the file cannot be opened, the test stops here; otherwise an empty text would be tried in
  // its place.
  ASSERT_TRUE(in);
  const std::string found{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The schedule around the number is otherwise filled in, so the text inside Week is what gets
  // refused.
  const auto week = [](const std::string& text) {
    return Task("<Triggers><CalendarTrigger><ScheduleByMonthDayOfWeek><Weeks><Week>" + text +
                "</Week></Weeks><DaysOfWeek><Monday/></DaysOfWeek></ScheduleByMonthDayOfWeek>"
                "</CalendarTrigger></Triggers>");
  };
  // Twenty-five nines are far beyond the largest signed 64-bit value, which has 19 digits. "1x"
  // starts as a number but does not end as one, and -1 is a proper number below the allowed range.
  // All of them have to end in the same message as an ordinary wrong number.
  const std::string cases[] = {
      found,
      week(std::string(25, '9')),
      week("\xD9\xA3"),  // an Arabic-Indic three
      week("1x"),
      Task("<Settings><Priority>99999999999999999999999</Priority></Settings>"),
      Task("<Settings><Priority>-1</Priority></Settings>"),
  };
  for (const auto& bytes : cases) {
    // Cut to 200 bytes to keep the trace of a failure short.
    SCOPED_TRACE(bytes.substr(0, 200));
    try {
      ReadTaskFile(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const ETaskXmlError& e) {
      // Looks for the part of the message that all ranges share, as Week and Priority have
      // different limits.
      EXPECT_NE(std::string(e.what()).find("allowed is a whole number from"), std::string::npos)
          << e.what();
    }
  }
}

// A file cut off anywhere (a failed copy, a full disk) is refused, never read as a smaller task
// and never a hang.
TEST(TaskXml, TruncatedFilesAreRefused) {
  // The fixture is UTF-16, and it is the one with the most kinds of triggers, so the cuts fall
  // inside many different elements.
  const std::string whole = ReadFixture("system-events-unknown.xml");
  // Steps of six bytes stay on whole two-byte units, so a cut is refused for what is missing and
  // not for an odd length. The bound leaves at least the last two units off, so the complete file
  // is not among the cuts; length 0 tries the empty file.
  for (std::size_t length = 0; length + 2 < whole.size(); length += 6) {
    EXPECT_THROW(ReadTaskFile(whole.substr(0, length)), ETaskXmlError) << length;
  }
}

}  // namespace
}  // namespace corvane::scheduler
