#include "app/RenewalTask.h"

#include <cstdint>
#include <cstdio>

#include "app/OwnTasks.h"
#include "scheduler/TaskEditing.h"

namespace corvane::certcli {

std::string RenewalTaskName(const std::string& folder) {
  // Windows compares paths without regard to case: one folder, one task.
  std::uint32_t hash = 2166136261u;
  // Folds A to Z to lower case and "/" to "\" before hashing, so "C:/Certs" and "c:\certs" share a
  // name. The unsigned product wraps at 32 bits; changing any step would rename the tasks of
  // existing folders.
  for (const char c : folder) {
    hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c == '/' ? '\\' : c);
    hash *= 16777619u;
  }
  // Eight digits, zero-padded, and the terminator.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", hash);
  return std::string("Corvane certificate renewal ") + hex;
}

namespace {

std::string ProgramFolder(const std::string& program) {
  const auto slash = program.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

scheduler::TaskDefinition RenewalTaskDefinition(const RenewalTaskRequest& request) {
  using namespace scheduler;
  TaskDefinition task;
  task.version = "1.2";
  RegistrationInfo info;
  info.author = "Corvane";
  info.description = "Renews the ACME certificates recorded in " + request.folder + ".";
  if (!request.registeredBy.empty() && request.registeredBy != request.program)
    *info.description += app::kRegisteredBy + request.registeredBy + ".";
  task.registrationInfo = info;

  Trigger daily;
  daily.kind = TriggerKind::Daily;
  char start[32];
  std::snprintf(start, sizeof start, "%sT%02d:%02d:00", request.startDate.c_str(),
                request.minuteOfDay / 60 % 24, request.minuteOfDay % 60);
  daily.startBoundary = start;
  daily.enabled = true;
  daily.daysInterval = 1;
  task.triggers = Triggers{{daily}, {}};

  Principal principal;
  principal.id = "Author";
  principal.logonType = XmlLogonType::InteractiveToken;
  principal.runLevel =
      request.restartService.empty() ? RunLevel::LeastPrivilege : RunLevel::HighestAvailable;
  task.principals = Principals{{principal}, {}};

  TaskSettings settings;
  settings.multipleInstancesPolicy = MultipleInstancesPolicy::IgnoreNew;
  settings.disallowStartIfOnBatteries = false;
  settings.stopIfGoingOnBatteries = false;
  settings.startWhenAvailable = true;
  settings.runOnlyIfNetworkAvailable = true;
  settings.executionTimeLimit = "PT1H";
  settings.enabled = true;
  task.settings = settings;

  Action run;
  run.kind = ActionKind::Exec;
  run.command = request.program;
  // Each value is one argument as the program reads its command line back: a folder or a
  // service name cannot add an option of its own.
  // --scheduled: nobody watches these runs, so they refuse records that others can change.
  std::string arguments = "renew " + QuoteArgument(request.folder) + " --scheduled";
  if (!request.restartService.empty())
    arguments += " --then-restart " + QuoteArgument(request.restartService);
  run.arguments = arguments;
  // An elevated run starts in the program's own folder, which only administrators can change,
  // not in a folder that the user's unelevated programs can fill with DLLs.
  run.workingDirectory = request.restartService.empty() ? request.folder
                                                        : ProgramFolder(request.program);
  Actions actions;
  actions.context = "Author";
  actions.items.push_back(run);
  task.actions = actions;
  return task;
}

}  // namespace corvane::certcli
