#include "app/OwnTasks.h"

#include <exception>

#include "autostart/AutoStart.h"
#include "core/AsciiText.h"
#include "core/Exceptions.h"
#include "scheduler/TaskXml.h"

namespace corvane::app {

namespace {

constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kBadArguments = 160;

// A path as Windows compares it here: quotes around it dropped, either slash, any letter case.
std::string Comparable(std::string_view path) {
  std::string text = text::Trim(path);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  for (char& c : text) c = c == '/' ? '\\' : text::LowerAscii(c);
  return text;
}

std::string Join(const std::string& folder, const char* file) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + file;
  return folder + "\\" + file;
}

// Whether every action of the task runs `program` (and there is one): a task someone made to
// run something else under Corvane's name is not Corvane's to delete.
bool RunsOnly(const std::string& xml, const std::string& program) {
  const scheduler::TaskDefinition definition = scheduler::ReadTaskFile(xml).definition;
  if (!definition.actions || definition.actions->items.empty()) return false;
  for (const scheduler::Action& action : definition.actions->items)
    if (action.kind != scheduler::ActionKind::Exec ||
        Comparable(action.command) != Comparable(program))
      return false;
  return true;
}

// A renewal task that restarts a service runs the administrators' copy of corvane-cert
// (ProgramData\Corvane\bin), which every copy of Corvane shares; its description names the
// corvane-cert.exe that registered it, so it goes with that copy and no other.
bool RunsTheCopyFor(const std::string& xml, const std::string& program) {
  const scheduler::TaskDefinition definition = scheduler::ReadTaskFile(xml).definition;
  if (!definition.registrationInfo || !definition.registrationInfo->description ||
      !definition.actions || definition.actions->items.empty())
    return false;
  const std::string description = Comparable(*definition.registrationInfo->description);
  if (!description.ends_with(Comparable(std::string(kRegisteredBy) + program + ".")))
    return false;
  for (const scheduler::Action& action : definition.actions->items)
    if (action.kind != scheduler::ActionKind::Exec ||
        !Comparable(action.command).ends_with("\\corvane\\bin\\corvane-cert.exe"))
      return false;
  return true;
}

void Consider(platform::TaskScheduler& scheduler, const std::string& name, const std::string& xml,
              const std::string& program, OwnTasksResult& result, bool sharedCopy = false) {
  bool ours = false;
  try {
    ours = RunsOnly(xml, program) || (sharedCopy && RunsTheCopyFor(xml, program));
  } catch (const std::exception&) {
    result.failed.push_back(name);
    return;
  }
  if (!ours) {
    result.kept.push_back(name);
    return;
  }
  try {
    scheduler.DeleteTask("\\", name);
    result.removed.push_back(name);
  } catch (const EOSError& e) {
    (e.ErrorCode() == kAccessDenied ? result.refused : result.failed).push_back(name);
  } catch (const std::exception&) {
    result.failed.push_back(name);
  }
}

}  // namespace

OwnTasksResult RemoveOwnTasks(platform::TaskScheduler& scheduler,
                              const std::string& programFolder) {
  OwnTasksResult result;
  // Asked for by name: a scheduler that lists no tasks may still hand one out.
  std::string xml;
  bool found = false;
  try {
    xml = scheduler.TaskXml("\\", autostart::kTaskName);
    found = true;
  } catch (const EOSError& e) {
    if (e.ErrorCode() != kFileNotFound) result.failed.push_back(autostart::kTaskName);
  } catch (const std::exception&) {
    result.failed.push_back(autostart::kTaskName);
  }
  if (found)
    Consider(scheduler, autostart::kTaskName, xml, Join(programFolder, "corvane.exe"), result);

  std::vector<platform::ScheduledTask> tasks;
  try {
    tasks = scheduler.Tasks("\\", true);
  } catch (const std::exception&) {
    result.failed.push_back(std::string(kRenewalTaskPrefix) + "*");
    return result;
  }
  const std::string prefix = text::LowerCase(kRenewalTaskPrefix);
  for (const platform::ScheduledTask& task : tasks)
    if (text::LowerCase(task.name).starts_with(prefix))
      Consider(scheduler, task.name, task.xml, Join(programFolder, "corvane-cert.exe"), result,
               true);
  return result;
}

std::uint32_t ExitCodeOf(const OwnTasksResult& result) {
  if (!result.refused.empty()) return kOwnTasksNeedAdministrator;
  return result.failed.empty() ? 0 : 1;
}

bool HasRemoveOwnTasksSwitch(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments)
    if (text::SameText(argument, kRemoveOwnTasksSwitch)) return true;
  return false;
}

std::uint32_t RunRemoveOwnTasksSwitch(const std::vector<std::string>& arguments,
                                      platform::TaskScheduler& scheduler,
                                      const std::string& ownProgram) {
  if (arguments.size() != 1 || !text::SameText(arguments[0], kRemoveOwnTasksSwitch))
    return kBadArguments;
  const auto cut = ownProgram.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : ownProgram.substr(0, cut);
  return ExitCodeOf(RemoveOwnTasks(scheduler, folder));
}

}  // namespace corvane::app
