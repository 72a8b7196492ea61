// Auto-start: the box, the scheduled task and the two markers move together; a registration the
// scheduler refuses says why and leaves the box unticked.
#include <gtest/gtest.h>

#include "autostart/AutoStart.h"
#include "fakes/FakeElevation.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeTaskScheduler.h"

namespace corvane::testing {
namespace {

using autostart::Choice;
using platform::RegistryHive;

// The fixture puts fakes behind the seams. A test sets the scheduler's behaviour and the prepared
// answer, then clicks, and reads back the tasks, the markers and the recorded texts.
class AutoStartTest : public ::testing::Test {
 protected:
  // The seams hold plain pointers to members of this fixture and lambdas that capture it, so they
  // must not be used after the test object is gone. The elevation seam is left alone here; clicks
  // then go straight to the scheduler.
  void SetUp() override {
    seams.registry = &registry;
    seams.customKey = "Software\\corvane64\\Custom";
    seams.scheduler = &scheduler;
    seams.program = "C:\\Stack\\corvane.exe";
    // Stands in for the question about the 32-bit task. It records the text, so a test can count
    // how often the user was asked, and returns whatever the test has put into answer.
    seams.ask32 = [this](const std::string& text) {
      questions.push_back(text);
      return answer;
    };
    // A success text is kept up to its first "\r"; a failure keeps its reason, on a line of its
    // own after the text.
    seams.message = [this](const std::string& text, bool error) {
      // Without a "\r" find returns npos and substr keeps the whole text, including a reason after
      // "\n". The prefix shows which messages were reported as errors.
      messages.push_back((error ? "error: " : "") + text.substr(0, text.find('\r')));
    };
  }
  // Returns SchedulerStartOnOff first and StarOnOff second. A dash means the value does not exist,
  // which differs from an existing empty one; a missing key gives two empty strings.
  std::pair<std::string, std::string> Markers() {
    auto key = registry.OpenKey(RegistryHive::CurrentUser, seams.customKey, false);
    if (!key) return {};
    return {key->ReadString("SchedulerStartOnOff").value_or("-"),
            key->ReadString("StarOnOff").value_or("-")};
  }

  FakeRegistry registry;
  FakeTaskScheduler scheduler;
  autostart::AutoStartSeams seams;
  Choice answer = Choice::Create;
  std::vector<std::string> questions, messages;
};

TEST_F(AutoStartTest, OnThenOffRegistersAndRemovesTheTaskOfCorvaneItself) {
  // On a first opening there is neither a key nor a task, and the box starts unticked.
  EXPECT_FALSE(autostart::AutoStartAtOpen(seams));
  // The result is the state the box must show afterwards, not whether the click succeeded.
  // Switching off below therefore returns false on success.
  EXPECT_TRUE(autostart::AutoStartClicked(seams, true));
  // Compares the whole map: exactly one task, and its program is the path of Corvane itself.
  EXPECT_EQ(scheduler.tasks,
            (std::map<std::string, std::string>{{"AutoStartZeffoSQ", seams.program}}));
  EXPECT_EQ(Markers(), (std::pair<std::string, std::string>{"True", "AutoTestZeffo"}));
  EXPECT_TRUE(autostart::AutoStartAtOpen(seams)) << "the box opens ticked";
  EXPECT_FALSE(autostart::AutoStartClicked(seams, false));
  EXPECT_TRUE(scheduler.tasks.empty());
  // Switching off empties StarOnOff but does not delete it, otherwise Markers would show a dash.
  EXPECT_EQ(Markers(), (std::pair<std::string, std::string>{"False", ""}));
  // Two messages for two clicks: opening the window, which happened twice as well, reports
  // nothing.
  EXPECT_EQ(messages, (std::vector<std::string>{"The Scheduled Task has been added.",
                                                "The Scheduled Task has been deleted."}));
}

// With the 32-bit task present, Create replaces it, Keep registers nothing and leaves it, and
// Closed registers the new task beside the old one. In the two failing rows the message carries
// the reason and the box stays unticked.
TEST_F(AutoStartTest, FailuresAndTheOldTaskLeaveTheBoxAsTheSchedulerIs) {
  const struct {
    const char* what;
    bool refuse, noEffect, task32;
    Choice answer;
    bool ticked;
    std::pair<std::string, std::string> markers;
    std::vector<std::string> messages;
    bool task32After;
  } cases[] = {
      {"not an administrator",
       true,
       false,
       false,
       Choice::Create,
       false,
       {"False", "-"},
       {"error: The Scheduled Task could not be created.\nAccess is denied."},
       false},
      {"registered but not listed",
       false,
       true,
       false,
       Choice::Create,
       false,
       {"False", "-"},
       {"error: The Scheduled Task could not be created.\nThe Task Scheduler does not list it."},
       false},
      {"32-bit task replaced",
       false,
       false,
       true,
       Choice::Create,
       true,
       {"True", "AutoTestZeffo"},
       {"The Scheduled Task has been added."},
       false},
      {"32-bit task kept",
       false,
       false,
       true,
       Choice::Keep,
       false,
       {"False", "-"},
       {"You have decided not to update your settings."},
       true},
      {"question closed",
       false,
       false,
       true,
       Choice::Closed,
       true,
       {"True", "AutoTestZeffo"},
       {"The Scheduled Task has been added."},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one fixture, so each starts by clearing what the last one left. With the key
    // gone, the dash expected after a failure shows that StarOnOff was not written at all.
    registry.DeleteKey(RegistryHive::CurrentUser, "Software\\corvane64");
    scheduler.tasks.clear();
    // The old task is recognised by its name, which differs from the new one in the last two
    // letters.
    if (c.task32) scheduler.tasks["AutoStartZeffoTD"] = "C:\\Old\\AutoStartZeffo.exe";
    scheduler.refuseRegistration = c.refuse;
    // Registration reports success but the task never appears in the list. The click must look the
    // task up afterwards instead of relying on the reported success.
    scheduler.registerWithoutEffect = c.noEffect;
    answer = c.answer;
    messages.clear();
    questions.clear();
    EXPECT_EQ(autostart::AutoStartClicked(seams, true), c.ticked);
    EXPECT_EQ(Markers(), c.markers);
    EXPECT_EQ(messages, c.messages);
    // The user is asked once when the old task exists, and not at all otherwise.
    EXPECT_EQ(questions.size(), c.task32 ? 1u : 0u);
    EXPECT_EQ(scheduler.tasks.count("AutoStartZeffoTD") > 0, c.task32After);
  }
}

// The scheduler decides, not the markers: they still say True when the window opens, and
// AutoStartAtOpen has to bring them back in line.
TEST_F(AutoStartTest, ATaskRemovedByHandResetsTheMarkersWhenTheWindowOpens) {
  ASSERT_TRUE(autostart::AutoStartClicked(seams, true));
  scheduler.tasks.clear();  // deleted in the Task Scheduler's own window
  EXPECT_FALSE(autostart::AutoStartAtOpen(seams));
  EXPECT_EQ(Markers(), (std::pair<std::string, std::string>{"False", ""}));
  // The corrected markers must not block a new registration.
  EXPECT_TRUE(autostart::AutoStartClicked(seams, true)) << "ticking registers again";
  EXPECT_EQ(scheduler.tasks.count("AutoStartZeffoSQ"), 1u);
}

// Under User Account Control the program is not elevated: it runs itself elevated with a switch
// that names only the operation, and reports the user's refusal and the copy's failure as such.
TEST_F(AutoStartTest, WithoutElevationAnElevatedCopyRegistersAndDeletes) {
  // Local to this test, with its address handed to the seams on the next line, so it has to live
  // through every click below.
  FakeElevation elevation;
  seams.elevation = &elevation;
  // The copy is the real switch, over the same scheduler, with the program as its own path.
  elevation.program = [this](const std::vector<std::string>& arguments) {
    // The return value is the exit code of the copy, the only thing the starting program learns
    // from it. A refusal by the scheduler comes back as 5 and is turned into the text about denied
    // access.
    return autostart::RunAutoStartSwitch(arguments, scheduler, seams.program);
  };
  // A recorded run is the program's path, a bar and its arguments. Comparing it whole proves that
  // the copy is the program itself and that just one switch was passed.
  const std::string self = seams.program + "|";
  const struct {
    const char* what;
    bool elevated, declines;
    std::uint32_t startError;
    bool refuse, task32;
    bool tick;  // the click: on, or off with the task registered
    std::vector<std::string> runs;
    bool ticked;
    std::pair<std::string, std::string> markers;
    std::string message;
    bool task, task32After;
  } cases[] = {
      {"elevated already: the scheduler directly",
       true,
       false,
       0,
       false,
       false,
       true,
       {},
       true,
       {"True", "AutoTestZeffo"},
       "The Scheduled Task has been added.",
       true,
       false},
      {"on through the elevated copy",
       false,
       false,
       0,
       false,
       false,
       true,
       {self + "-autostart-register"},
       true,
       {"True", "AutoTestZeffo"},
       "The Scheduled Task has been added.",
       true,
       false},
      {"prompt declined",
       false,
       true,
       0,
       false,
       false,
       true,
       {self + "-autostart-register"},
       false,
       {"False", "-"},
       "The Scheduled Task has not been created.\nWindows asked for administrator rights and the "
       "request was declined.",
       false,
       false},
      {"the copy is refused by the scheduler",
       false,
       false,
       0,
       true,
       false,
       true,
       {self + "-autostart-register"},
       false,
       {"False", "-"},
       "error: The Scheduled Task could not be created.\nAccess is denied.",
       false,
       false},
      {"the copy cannot start",
       false,
       false,
       2,
       false,
       false,
       true,
       {self + "-autostart-register"},
       false,
       {"False", "-"},
       "error: The Scheduled Task could not be created.\nThe system cannot find the file "
       "specified.",
       false,
       false},
      {"32-bit task replaced by the copy",
       false,
       false,
       0,
       false,
       true,
       true,
       {self + "-autostart-replace32"},
       true,
       {"True", "AutoTestZeffo"},
       "The Scheduled Task has been added.",
       true,
       false},
      {"off through the elevated copy",
       false,
       false,
       0,
       false,
       false,
       false,
       {self + "-autostart-delete"},
       false,
       {"False", ""},
       "The Scheduled Task has been deleted.",
       false,
       false},
      {"off declined",
       false,
       true,
       0,
       false,
       false,
       false,
       {self + "-autostart-delete"},
       true,
       {"True", "AutoTestZeffo"},
       "The Scheduled Task has not been deleted.\nWindows asked for administrator rights and the "
       "request was declined.",
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registry.DeleteKey(RegistryHive::CurrentUser, "Software\\corvane64");
    scheduler.tasks.clear();
    // The row before may have left the refusal on, which would make the preparing click below
    // fail.
    scheduler.refuseRegistration = false;
    if (!c.tick) {  // registered before, by an elevated run
      // An elevated click registers directly, so the preparation needs no prompt and the task
      // exists before the click under test.
      elevation.elevated = true;
      ASSERT_TRUE(autostart::AutoStartClicked(seams, true));
    }
    // Added after the preparation, so that the preparing click does not meet the old task and ask
    // about it.
    if (c.task32) scheduler.tasks["AutoStartZeffoTD"] = "C:\\Old\\AutoStartZeffo.exe";
    // The conditions of the row take effect from here on. Set any earlier, a refusal or a declined
    // prompt could spoil the preparation.
    elevation.elevated = c.elevated;
    elevation.declines = c.declines;
    elevation.startError = c.startError;
    scheduler.refuseRegistration = c.refuse;
    elevation.runs.clear();
    // Drops the success message of the preparing click, because exactly one message is expected
    // below.
    messages.clear();
    EXPECT_EQ(autostart::AutoStartClicked(seams, c.tick), c.ticked);
    // An elevated program expects an empty list: it must not start a copy of itself.
    EXPECT_EQ(elevation.runs, c.runs);
    // After a declined deletion the task still exists, so the markers stay True and the box stays
    // ticked.
    EXPECT_EQ(Markers(), c.markers);
    // A declined prompt is the user's own choice and comes without the error prefix. A copy that
    // cannot start, or that the scheduler refuses, is an error.
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(scheduler.tasks.count("AutoStartZeffoSQ") > 0, c.task);
    EXPECT_EQ(scheduler.tasks.count("AutoStartZeffoTD") > 0, c.task32After);
  }
}

// The elevated copy is started by whoever can start corvane.exe: it takes no name or path from
// its command line and does nothing for any argument but exactly one of its switches.
TEST_F(AutoStartTest, TheElevatedSwitchRefusesAnythingItDidNotComputeItself) {
  // The path is handed to RunAutoStartSwitch by its caller and does not come from the arguments.
  const std::string self = "C:\\Stack\\corvane.exe";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::uint32_t exitCode;
    std::map<std::string, std::string> tasks;
  } cases[] = {
      {"register",
       {"-autostart-register"},
       0,
       {{"AutoStartZeffoSQ", self}, {"AutoStartZeffoTD", "old"}}},
      {"any case",
       {"-AutoStart-Register"},
       0,
       {{"AutoStartZeffoSQ", self}, {"AutoStartZeffoTD", "old"}}},
      {"replace the 32-bit task", {"-autostart-replace32"}, 0, {{"AutoStartZeffoSQ", self}}},
      {"delete", {"-autostart-delete"}, 0, {{"AutoStartZeffoTD", "old"}}},
      {"a path after the switch",
       {"-autostart-register", "C:\\Evil\\evil.exe"},
       autostart::kSwitchRefused,
       {{"AutoStartZeffoTD", "old"}}},
      {"a task name before the switch",
       {"-tn=Evil", "-autostart-delete"},
       autostart::kSwitchRefused,
       {{"AutoStartZeffoTD", "old"}}},
      {"a path in the switch",
       {"-autostart-register=C:\\Evil\\evil.exe"},
       autostart::kSwitchRefused,
       {{"AutoStartZeffoTD", "old"}}},
      {"an unknown operation",
       {"/autostart-delete-all"},
       autostart::kSwitchRefused,
       {{"AutoStartZeffoTD", "old"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The old task is present in every row: register must leave it alone, replace32 must remove
    // it, and a refused call must change nothing.
    scheduler.tasks = {{"AutoStartZeffoTD", "old"}};
    // Deleting needs something to delete. The row with a name before the switch does not get this
    // task, as its first argument differs.
    if (c.arguments[0] == "-autostart-delete") scheduler.tasks["AutoStartZeffoSQ"] = self;
    // True even for arguments that are then refused. A malformed switch has to end in a refusal
    // and must not be taken for an ordinary start.
    EXPECT_TRUE(autostart::HasAutoStartSwitch(c.arguments)) << "never a tray start";
    EXPECT_EQ(autostart::RunAutoStartSwitch(c.arguments, scheduler, self), c.exitCode);
    EXPECT_EQ(scheduler.tasks, c.tasks);
  }
  // Other switches of the program are not claimed.
  EXPECT_FALSE(autostart::HasAutoStartSwitch({"-quit", "-id=x"}));
  // What the scheduler reports comes back as the exit code.
  scheduler.refuseRegistration = true;
  // 5 is the access denied code, passed on unchanged so that the starting program can explain the
  // failure.
  EXPECT_EQ(autostart::RunAutoStartSwitch({"-autostart-register"}, scheduler, self), 5u);
  scheduler.refuseRegistration = false;
  scheduler.registerWithoutEffect = true;
  // The copy looks for the task itself after registering, and has a code of its own for a
  // registration that left no trace.
  EXPECT_EQ(autostart::RunAutoStartSwitch({"-autostart-register"}, scheduler, self),
            autostart::kTaskNotListed);
}

}  // namespace
}  // namespace corvane::testing
