// The auto-start switches that the settings window starts elevated when the program runs without
// administrator rights. Wine makes every process an administrator, so here corvane.exe is run
// with the switch directly: it changes the task in Wine's Task Scheduler and ends with a status,
// without a window; anything beside the one switch is refused and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "e2e/Harness.h"
#include "platform/TaskScheduler.h"
#include "scheduler/TaskBrowser.h"
#include "scheduler/TaskXml.h"

namespace corvane::testing::e2e {
namespace {

constexpr const char* kTask = "AutoStartZeffoSQ";

// A task under auto-start's name that Wine's scheduler keeps (it has no logon triggers).
void PutTaskInPlace(platform::TaskScheduler& scheduler) {
  const char definition[] =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      "  <Triggers>\r\n    <TimeTrigger>\r\n"
      "      <StartBoundary>2030-01-01T09:00:00</StartBoundary>\r\n    </TimeTrigger>\r\n"
      "  </Triggers>\r\n"
      "  <Actions>\r\n    <Exec>\r\n      <Command>cmd.exe</Command>\r\n    </Exec>\r\n"
      "  </Actions>\r\n</Task>";
  scheduler::RegisterTaskDefinition(scheduler, "\\", kTask,
                                    scheduler::ReadTaskFile(definition).definition);
}

TEST(AutoStartSwitch, ChangesOnlyItsOwnTaskAndRefusesForeignArguments) {
  auto scheduler = platform::CreateSystemTaskScheduler();
  ProgramFolder folder;
  // What the scheduler answers this very registration: the switch must end with that answer.
  DWORD registration = 0;
  try {
    scheduler->RegisterLogonTask(kTask, folder.ExePath());
  } catch (const EOSError& e) {
    registration = e.ErrorCode();
  }
  scheduler->Delete(kTask);

  const struct {
    const char* what;
    bool taskBefore;
    std::vector<std::string> arguments;
    DWORD exitCode;
    bool taskAfter;
  } steps[] = {
      {"a program path after the switch",
       false,
       {"-autostart-register", "C:\\Evil\\evil.exe"},
       160,
       false},
      {"a path inside the switch", false, {"-autostart-register=C:\\Evil\\evil.exe"}, 160, false},
      {"register", false, {"-autostart-register"}, registration, registration == 0},
      {"a task name beside delete", true, {"-autostart-delete", "-tn=Other"}, 160, true},
      {"an unknown operation", true, {"/autostart-delete-all"}, 160, true},
      {"delete", true, {"-autostart-delete"}, 0, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    scheduler->Delete(kTask);
    if (step.taskBefore) PutTaskInPlace(*scheduler);
    CorvaneProcess run(folder, step.arguments);
    const auto exitCode = run.WaitForExit(60s);
    ASSERT_TRUE(exitCode.has_value()) << Describe(run);
    EXPECT_EQ(*exitCode, step.exitCode);
    EXPECT_EQ(scheduler->Exists(kTask), step.taskAfter);
    EXPECT_FALSE(folder.ReadIni().has_value()) << "no tray start: nothing written";
  }
  scheduler->Delete(kTask);
}

}  // namespace
}  // namespace corvane::testing::e2e
