#pragma once
// The scheduled tasks the uninstaller takes away: those that start this copy of Corvane. Every
// copy (a portable one unzipped elsewhere, another install) registers its auto-start under the
// same fixed name and its renewals under the same "Corvane certificate renewal XXXXXXXX" names,
// so a name alone does not say whose task it is: the program it runs does.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TaskScheduler.h"

namespace corvane::app {

// corvane.exe's switch for the uninstaller, alone on the command line.
inline constexpr const char* kRemoveOwnTasksSwitch = "-remove-own-tasks";
// The names corvane-cert gives its daily renewal tasks (RenewalTaskName), in the root folder.
inline constexpr const char* kRenewalTaskPrefix = "Corvane certificate renewal ";
// What a renewal task's description says of the corvane-cert.exe that registered it, when the
// task runs the administrators' copy instead.
inline constexpr const char* kRegisteredBy = " Registered by ";

struct OwnTasksResult {
  std::vector<std::string> removed;  // this copy's, gone
  std::vector<std::string> kept;     // named like Corvane's but starting another program
  std::vector<std::string> refused;  // this copy's, the scheduler refused to delete (rights)
  std::vector<std::string> failed;   // could not be read or deleted for another reason
};

// Deletes, from the root folder, the auto-start task when it starts `programFolder`\corvane.exe
// and each renewal task that runs `programFolder`\corvane-cert.exe. A task whose program cannot
// be read is left as it is.
OwnTasksResult RemoveOwnTasks(platform::TaskScheduler& scheduler, const std::string& programFolder);

// The switch's exit code: 0 when no task of this copy is left; 5 (access denied) when one of
// them can be deleted only by an administrator (run the switch again elevated); 1 otherwise.
inline constexpr std::uint32_t kOwnTasksNeedAdministrator = 5;
std::uint32_t ExitCodeOf(const OwnTasksResult& result);

bool HasRemoveOwnTasksSwitch(const std::vector<std::string>& arguments);
// `ownProgram`: the running corvane.exe. Any other argument beside the switch is refused (the
// elevated copy acts only on what it works out itself): 160 (bad arguments), nothing touched.
std::uint32_t RunRemoveOwnTasksSwitch(const std::vector<std::string>& arguments,
                                      platform::TaskScheduler& scheduler,
                                      const std::string& ownProgram);

}  // namespace corvane::app
