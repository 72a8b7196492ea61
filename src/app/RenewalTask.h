#pragma once
// The daily task `corvane-cert renew DIR --schedule` registers: it runs corvane-cert.exe itself
// (no shell, no script), every day at one minute of the day picked at random so that the
// machines of many users do not ask their CA at the same moment.
#include <string>

#include "scheduler/TaskDefinition.h"

namespace corvane::certcli {

// One task per folder, named after it: "Corvane certificate renewal 1a2b3c4d". The hash keeps
// the folder's path (with its back slashes) out of the task's name.
std::string RenewalTaskName(const std::string& folder);

struct RenewalTaskRequest {
  std::string program;         // the full path of corvane-cert.exe; with a service to restart,
                               // a copy that only administrators can change
  std::string registeredBy;    // the corvane-cert.exe that registered the task, when `program`
                               // is the administrators' copy: the uninstaller of that copy
                               // finds its tasks by it
  std::string folder;          // absolute
  std::string restartService;  // empty: restart nothing
  int minuteOfDay = 0;         // 0 .. 1439
  std::string startDate;       // "YYYY-MM-DD": the first day
};

// Runs at the highest level only when a service is restarted: stopping and starting one needs
// an administrator. Its runs carry --scheduled; an elevated one starts in the program's folder. Runs as the user who registers it, while that user is logged on, and late
// when the machine was off at its time.
scheduler::TaskDefinition RenewalTaskDefinition(const RenewalTaskRequest& request);


}  // namespace corvane::certcli
