// The Task Scheduler seam against the system's scheduler: folders made and deleted, a task
// registered from a definition lands as the scheduler's file and goes again, the scheduler's
// errors come with its text, and a computer that is not there leaves the target alone.
// Wine's scheduler lists no tasks and keeps no triggers or actions in its files, so what it
// stores is checked by the file, and the round trip of the whole definition is left to the
// host tests over the fake.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "core/Exceptions.h"
#include "platform/TaskScheduler.h"
#include "scheduler/TaskBrowser.h"
#include "scheduler/TaskXml.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

const char kDefinition[] =
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
    "  <RegistrationInfo>\r\n    <Author>Corvane test</Author>\r\n"
    "    <Description>Registered by the seam's test</Description>\r\n  </RegistrationInfo>\r\n"
    "  <Triggers>\r\n    <TimeTrigger>\r\n"
    "      <StartBoundary>2030-01-01T09:00:00</StartBoundary>\r\n    </TimeTrigger>\r\n"
    "  </Triggers>\r\n"
    "  <Settings>\r\n    <Enabled>true</Enabled>\r\n  </Settings>\r\n"
    "  <Actions>\r\n    <Exec>\r\n      <Command>cmd.exe</Command>\r\n"
    "      <Arguments>/c exit 0</Arguments>\r\n    </Exec>\r\n  </Actions>\r\n"
    "</Task>";

fs::path TasksFolder() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  return fs::path(system) / L"Tasks";
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TaskSchedulerTest, FoldersAndARegisteredDefinitionReachTheScheduler) {
  auto scheduler = CreateSystemTaskScheduler();
  const std::string folder = "\\CorvaneSeam" + std::to_string(GetCurrentProcessId());
  const std::string inner = folder + "\\Inner";
  // What a run stopped halfway may have left.
  for (const auto& [path, task] : {std::pair{folder, "Probe"}}) try {
      scheduler->DeleteTask(path, task);
    } catch (const EOSError&) {
    }
  for (const std::string& path : {inner, folder}) try {
      scheduler->DeleteFolder(path);
    } catch (const EOSError&) {
    }
  scheduler->CreateFolder(folder);
  scheduler->CreateFolder(inner);
  auto names = scheduler->Subfolders("\\");
  EXPECT_NE(std::find(names.begin(), names.end(), folder.substr(1)), names.end());
  EXPECT_EQ(scheduler->Subfolders(folder), std::vector<std::string>{"Inner"});
  EXPECT_THROW(scheduler->CreateFolder(inner), EOSError) << "it is there already";

  const auto definition = scheduler::ReadTaskFile(kDefinition).definition;
  scheduler::RegisterTaskDefinition(*scheduler, folder, "Probe", definition);
  const fs::path file = TasksFolder() / fs::path(folder.substr(1)) / L"Probe";
  ASSERT_TRUE(fs::is_regular_file(file)) << file.string();
  // The registration info came through (Wine writes UTF-8 and empties triggers and actions:
  // its <Exec/> has no command, which the model rightly refuses to read as a task).
  const std::string stored = ReadFile(file);
  EXPECT_NE(stored.find("<Author>Corvane test</Author>"), std::string::npos) << stored;
  EXPECT_NE(stored.find("<Description>Registered by the seam's test</Description>"),
            std::string::npos);
  if (stored.find("<Command>cmd.exe</Command>") == std::string::npos)
    std::cout << "[ note     ] the stored file lost the program action\n";

  // Replaced in place (create or update), then deleted with its file.
  scheduler::RegisterTaskDefinition(*scheduler, folder, "Probe", definition);
  scheduler->DeleteTask(folder, "Probe");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_THROW(scheduler->DeleteTask(folder, "Probe"), EOSError);

  scheduler->DeleteFolder(inner);
  scheduler->DeleteFolder(folder);
  names = scheduler->Subfolders("\\");
  EXPECT_EQ(std::find(names.begin(), names.end(), folder.substr(1)), names.end());
  try {
    scheduler->DeleteFolder(folder);
    ADD_FAILURE() << "a folder that is not there was deleted";
  } catch (const EOSError& e) {
    EXPECT_FALSE(std::string(e.what()).empty()) << "the error carries the system's text";
  }
}

TEST(TaskSchedulerTest, AComputerThatIsNotThereLeavesTheTargetAlone) {
  auto scheduler = CreateSystemTaskScheduler();
  const std::string before = scheduler->ConnectedComputer();
  EXPECT_FALSE(before.empty());
  try {
    scheduler->Connect("corvane-no-such-host.invalid");
    std::cout << "[ note     ] this scheduler accepted a computer that is not there\n";
  } catch (const EOSError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
    EXPECT_EQ(scheduler->ConnectedComputer(), before);
  }
  scheduler->Connect("");
  EXPECT_EQ(scheduler->ConnectedComputer(), before);
  // Wine's scheduler cannot enumerate tasks; its answer must still be an error with a text.
  try {
    scheduler->Tasks("\\", true);
  } catch (const EOSError& e) {
    std::cout << "[ note     ] listing tasks: " << e.what() << "\n";
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

}  // namespace
}  // namespace corvane::platform
