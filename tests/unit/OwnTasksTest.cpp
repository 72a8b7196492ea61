// The uninstaller's choice of scheduled tasks: only the tasks that start the copy being
// uninstalled go; a portable copy's auto-start (the same name) and renewals, and tasks that
// merely look like Corvane's, stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/OwnTasks.h"
#include "app/RenewalTask.h"
#include "autostart/AutoStart.h"
#include "fakes/FakeTaskScheduler.h"
#include "scheduler/TaskXml.h"

namespace corvane::app {
namespace {

const std::string kInstalled = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Corvane";
const std::string kPortable = "D:\\Tools\\Corvane";

std::string TaskRunning(const std::string& command, const std::string& arguments = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         "<Task version=\"1.2\" "
         "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
         "  <Actions Context=\"Author\">\r\n    <Exec>\r\n      <Command>" +
         command + "</Command>\r\n" +
         (arguments.empty() ? "" : "      <Arguments>" + arguments + "</Arguments>\r\n") +
         "    </Exec>\r\n  </Actions>\r\n</Task>";
}

void Add(testing::FakeTaskFolders& scheduler, const std::string& name, const std::string& xml) {
  platform::ScheduledTask task;
  task.name = name;
  task.xml = xml;
  scheduler.Add("\\", task);
}

std::vector<std::string> Left(testing::FakeTaskFolders& scheduler) {
  std::vector<std::string> names;
  for (const auto& [name, task] : scheduler.folders["\\"]) names.push_back(name);
  return names;
}

TEST(OwnTasksTest, RenewalTaskNamesCarryThePrefixTheUninstallerLooksFor) {
  EXPECT_TRUE(certcli::RenewalTaskName("C:\\certs").starts_with(kRenewalTaskPrefix));
}

TEST(OwnTasksTest, TheAutoStartTaskGoesOnlyWhenItStartsThisCopy) {
  struct Case {
    const char* what;
    std::string xml;
    bool removed;
  } cases[] = {
      {"this copy", TaskRunning(kInstalled + "\\corvane.exe"), true},
      {"this copy, quoted, other letter case and slashes",
       TaskRunning("\"c:/users/ann/appdata/local/programs/CORVANE/Corvane.exe\""), true},
      {"a portable copy", TaskRunning(kPortable + "\\corvane.exe"), false},
      {"another program of this folder", TaskRunning(kInstalled + "\\corvane-cert.exe"), false},
      {"a program whose path starts like it", TaskRunning(kInstalled + "\\corvane.exe.bak"), false},
      {"no action (all a scheduler may keep)",
       "<?xml version=\"1.0\"?><Task version=\"1.2\" "
       "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"></Task>",
       false},
      {"not a task at all", "garbage", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeTaskFolders scheduler;
    Add(scheduler, autostart::kTaskName, c.xml);
    const OwnTasksResult result = RemoveOwnTasks(scheduler, kInstalled);
    EXPECT_EQ(scheduler.folders["\\"].count(autostart::kTaskName) == 0, c.removed);
    EXPECT_EQ(result.removed.size(), c.removed ? 1u : 0u);
    // Nothing of this copy is left either way: the uninstaller carries on.
    EXPECT_EQ(ExitCodeOf(result), c.xml == "garbage" ? 1u : 0u);
  }
}

TEST(OwnTasksTest, RenewalTasksGoOnlyWhenTheyRunThisCopysCorvaneCert) {
  testing::FakeTaskFolders scheduler;
  const std::string mine = certcli::RenewalTaskName("C:\\stack\\certs");
  const std::string mineElsewhere = certcli::RenewalTaskName("E:\\more certs");
  const std::string portables = certcli::RenewalTaskName("D:\\Tools\\certs");
  const std::string impostor = certcli::RenewalTaskName("F:\\x");
  Add(scheduler, mine,
      TaskRunning(kInstalled + "\\corvane-cert.exe", "renew \"C:\\stack\\certs\""));
  Add(scheduler, mineElsewhere,
      TaskRunning(kInstalled + "\\corvane-cert.exe",
                  "renew \"E:\\more certs\" --then-restart Apache2.4"));
  Add(scheduler, portables,
      TaskRunning(kPortable + "\\corvane-cert.exe", "renew D:\\Tools\\certs"));
  Add(scheduler, impostor, TaskRunning("C:\\Windows\\System32\\cmd.exe", "/c del *"));
  // This copy's program, but not a task corvane-cert makes: not the uninstaller's to judge.
  Add(scheduler, "Nightly backup", TaskRunning(kInstalled + "\\corvane-cert.exe", "renew C:\\b"));
  Add(scheduler, autostart::kTaskName, TaskRunning(kPortable + "\\corvane.exe"));

  const OwnTasksResult result = RemoveOwnTasks(scheduler, kInstalled + "\\");
  EXPECT_EQ(ExitCodeOf(result), 0u);
  const std::vector<std::string> left = Left(scheduler);
  for (const std::string& gone : {mine, mineElsewhere})
    EXPECT_EQ(std::count(left.begin(), left.end(), gone), 0) << gone;
  for (const std::string& kept :
       {portables, impostor, std::string("Nightly backup"), std::string(autostart::kTaskName)})
    EXPECT_EQ(std::count(left.begin(), left.end(), kept), 1) << kept;
  EXPECT_EQ(result.removed.size(), 2u);
}

// A renewal that restarts a service runs the administrators' copy every copy of Corvane shares;
// it goes with the copy that registered it (its description says which), as corvane-cert
// writes it.
TEST(OwnTasksTest, AnElevatedRenewalGoesWithTheCopyThatRegisteredIt) {
  const std::string shared = "C:\\ProgramData\\Corvane\\bin\\corvane-cert.exe";
  const auto task = [&](const std::string& folder, const std::string& registeredBy,
                        const std::string& program) {
    certcli::RenewalTaskRequest request;
    request.program = program;
    request.registeredBy = registeredBy;
    request.folder = folder;
    request.restartService = "Apache2.4";
    request.startDate = "2027-01-05";
    scheduler::TaskFile file;
    file.definition = certcli::RenewalTaskDefinition(request);
    return scheduler::WriteTaskFile(file);
  };
  testing::FakeTaskFolders scheduler;
  const std::string mine = certcli::RenewalTaskName("C:\\stack\\certs");
  const std::string portables = certcli::RenewalTaskName("D:\\Tools\\certs");
  const std::string elsewhere = certcli::RenewalTaskName("E:\\x");
  Add(scheduler, mine, task("C:\\stack\\certs", kInstalled + "\\corvane-cert.exe", shared));
  Add(scheduler, portables, task("D:\\Tools\\certs", kPortable + "\\corvane-cert.exe", shared));
  // Says it was registered by this copy but runs a program of its own choosing.
  Add(scheduler, elsewhere,
      task("E:\\x", kInstalled + "\\corvane-cert.exe", "C:\\Users\\Ann\\evil\\corvane-cert.exe"));

  const OwnTasksResult result = RemoveOwnTasks(scheduler, kInstalled);
  EXPECT_EQ(result.removed, std::vector<std::string>{mine});
  const std::vector<std::string> left = Left(scheduler);
  EXPECT_EQ(std::count(left.begin(), left.end(), portables), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), elsewhere), 1);
}

TEST(OwnTasksTest, ATaskOnlyAnAdministratorMayDeleteAsksForTheElevatedRun) {
  testing::FakeTaskFolders scheduler;
  Add(scheduler, autostart::kTaskName, TaskRunning(kInstalled + "\\corvane.exe"));
  scheduler.failDelete.insert(autostart::kTaskName);  // "Access is denied."
  const OwnTasksResult result = RemoveOwnTasks(scheduler, kInstalled);
  EXPECT_EQ(result.refused, std::vector<std::string>{autostart::kTaskName});
  EXPECT_EQ(ExitCodeOf(result), kOwnTasksNeedAdministrator);
}

TEST(OwnTasksTest, ASchedulerThatListsNoTasksStillGivesUpTheAutoStartTaskByName) {
  testing::FakeTaskFolders scheduler;
  Add(scheduler, autostart::kTaskName, TaskRunning(kInstalled + "\\corvane.exe"));
  scheduler.listingError = "Not implemented";
  const OwnTasksResult result = RemoveOwnTasks(scheduler, kInstalled);
  EXPECT_EQ(result.removed, std::vector<std::string>{autostart::kTaskName});
  // The renewals could not be looked at: said so, not passed over in silence.
  EXPECT_EQ(ExitCodeOf(result), 1u);
}

TEST(OwnTasksTest, TheSwitchTakesNothingButItself) {
  struct Case {
    std::vector<std::string> arguments;
    std::uint32_t code;
  } cases[] = {
      {{"-remove-own-tasks"}, 0},
      {{"-REMOVE-OWN-TASKS"}, 0},
      {{"-remove-own-tasks", "-id=x"}, 160},
      {{"-remove-own-tasks", "D:\\Tools"}, 160},
  };
  for (const Case& c : cases) {
    testing::FakeTaskFolders scheduler;
    Add(scheduler, autostart::kTaskName, TaskRunning(kInstalled + "\\corvane.exe"));
    EXPECT_TRUE(HasRemoveOwnTasksSwitch(c.arguments));
    EXPECT_EQ(RunRemoveOwnTasksSwitch(c.arguments, scheduler, kInstalled + "\\corvane.exe"),
              c.code);
    EXPECT_EQ(scheduler.folders["\\"].count(autostart::kTaskName), c.code == 0 ? 0u : 1u);
  }
  EXPECT_FALSE(HasRemoveOwnTasksSwitch({"-quit", "-id=remove-own-tasks"}));
}

}  // namespace
}  // namespace corvane::app
