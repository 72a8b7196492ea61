// Auto-start: the box, the scheduled task and the two markers move together; a registration the
// scheduler refuses says why and leaves the box unticked.
#include <gtest/gtest.h>

#include "autostart/AutoStart.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeTaskScheduler.h"

namespace corvane::testing {
namespace {

using autostart::Choice;
using platform::RegistryHive;

class AutoStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seams.registry = &registry;
    seams.customKey = "Software\\corvane64\\Custom";
    seams.scheduler = &scheduler;
    seams.program = "C:\\Stack\\corvane.exe";
    seams.ask32 = [this](const std::string& text) {
      questions.push_back(text);
      return answer;
    };
    seams.message = [this](const std::string& text, bool error) {
      messages.push_back((error ? "error: " : "") + text.substr(0, text.find('\r')));
    };
  }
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
  EXPECT_FALSE(autostart::AutoStartAtOpen(seams));
  EXPECT_TRUE(autostart::AutoStartClicked(seams, true));
  EXPECT_EQ(scheduler.tasks,
            (std::map<std::string, std::string>{{"AutoStartZeffoSQ", seams.program}}));
  EXPECT_EQ(Markers(), (std::pair<std::string, std::string>{"True", "AutoTestZeffo"}));
  EXPECT_TRUE(autostart::AutoStartAtOpen(seams)) << "the box opens ticked";
  EXPECT_FALSE(autostart::AutoStartClicked(seams, false));
  EXPECT_TRUE(scheduler.tasks.empty());
  EXPECT_EQ(Markers(), (std::pair<std::string, std::string>{"False", ""}));
  EXPECT_EQ(messages, (std::vector<std::string>{"The Scheduled Task has been added.",
                                                "The Scheduled Task has been deleted."}));
}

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
       {"error: The Scheduled Task could not be created."},
       false},
      {"registered but not listed",
       false,
       true,
       false,
       Choice::Create,
       false,
       {"False", "-"},
       {"error: The Scheduled Task could not be created."},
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
    registry.DeleteKey(RegistryHive::CurrentUser, "Software\\corvane64");
    scheduler.tasks.clear();
    if (c.task32) scheduler.tasks["AutoStartZeffoTD"] = "C:\\Old\\AutoStartZeffo.exe";
    scheduler.refuseRegistration = c.refuse;
    scheduler.registerWithoutEffect = c.noEffect;
    answer = c.answer;
    messages.clear();
    questions.clear();
    EXPECT_EQ(autostart::AutoStartClicked(seams, true), c.ticked);
    EXPECT_EQ(Markers(), c.markers);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(questions.size(), c.task32 ? 1u : 0u);
    EXPECT_EQ(scheduler.tasks.count("AutoStartZeffoTD") > 0, c.task32After);
  }
}

TEST_F(AutoStartTest, ATaskRemovedByHandResetsTheMarkersWhenTheWindowOpens) {
  ASSERT_TRUE(autostart::AutoStartClicked(seams, true));
  scheduler.tasks.clear();  // deleted in the Task Scheduler's own window
  EXPECT_FALSE(autostart::AutoStartAtOpen(seams));
  EXPECT_EQ(Markers(), (std::pair<std::string, std::string>{"False", ""}));
  EXPECT_TRUE(autostart::AutoStartClicked(seams, true)) << "ticking registers again";
  EXPECT_EQ(scheduler.tasks.count("AutoStartZeffoSQ"), 1u);
}

}  // namespace
}  // namespace corvane::testing
