#pragma once
// The Windows Task Scheduler: auto-start's logon task in the root folder, and for the task
// browser the folders and tasks of the local or a remote computer. Definitions cross the seam
// as the scheduler's XML text (UTF-8 here); scheduler/TaskService.h turns them into the model.
// Folder paths are the scheduler's: "\" the root, "\A\B" below it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// The scheduler's task states, in its own order (TASK_STATE).
enum class TaskState { Unknown, Disabled, Queued, Ready, Running };

// The logon types a registration takes, in the scheduler's order (TASK_LOGON_TYPE).
enum class TaskLogonType {
  None,
  Password,
  S4U,
  InteractiveToken,
  Group,
  ServiceAccount,
  InteractiveTokenOrPassword
};

struct ScheduledTask {
  std::string name;
  std::string path;  // "\Folder\Name"
  TaskState state = TaskState::Unknown;
  // OLE automation dates in local time (days since 30 December 1899); 0 when never.
  double lastRunTime = 0;
  double nextRunTime = 0;
  std::int32_t lastResult = 0;  // the program's exit code or the scheduler's HRESULT
  std::string author;
  bool hidden = false;
  std::string xml;  // the definition as the scheduler keeps it
};

// Who a registration runs the task as.
struct TaskRegistration {
  std::string user;                     // empty: the definition's own principal
  std::optional<std::string> password;  // only with the Password logon type
  TaskLogonType logonType = TaskLogonType::None;
};

class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;

  // ---- Auto-start: the root folder of the local computer ----
  // Whether a task of that name is registered. Throws EOSError when the scheduler cannot be
  // asked.
  virtual bool Exists(const std::string& name) = 0;
  // Registers (or replaces) a task that starts `program` when the user of this process's
  // session logs on (the user at the screen, also for an elevated copy running under an
  // administrator's account), with the highest privileges. Throws EOSError with the system's reason
  // (access denied for a user who is not an administrator, for one).
  virtual void RegisterLogonTask(const std::string& name, const std::string& program) = 0;
  // Deletes the task; a task that is not there is no error. Throws EOSError otherwise.
  virtual void Delete(const std::string& name) = 0;

  // ---- The browser. Every call throws EOSError with the system's text on failure. ----
  // Later calls address that computer; empty is the local one. The target changes only when
  // the computer answers.
  virtual void Connect(const std::string& computer) = 0;
  // The computer the calls go to, by name (the local computer's name when local).
  virtual std::string ConnectedComputer() = 0;
  // The names of a folder's sub-folders, in the scheduler's order.
  virtual std::vector<std::string> Subfolders(const std::string& folder) = 0;
  virtual void CreateFolder(const std::string& path) = 0;
  virtual void DeleteFolder(const std::string& path) = 0;
  // The tasks of a folder; hidden ones only when asked for.
  virtual std::vector<ScheduledTask> Tasks(const std::string& folder, bool includeHidden) = 0;
  virtual void RunTask(const std::string& folder, const std::string& name) = 0;
  virtual void StopTask(const std::string& folder, const std::string& name) = 0;
  virtual void EnableTask(const std::string& folder, const std::string& name, bool enabled) = 0;
  virtual void DeleteTask(const std::string& folder, const std::string& name) = 0;
  // The task's definition as XML text.
  virtual std::string TaskXml(const std::string& folder, const std::string& name) = 0;
  // Registers (creates or replaces) the task from its XML text.
  virtual void RegisterTaskXml(const std::string& folder, const std::string& name,
                               const std::string& xml, const TaskRegistration& account) = 0;
};

// Win32: ITaskService. Host: a scheduler that cannot be reached (every call throws).
std::unique_ptr<TaskScheduler> CreateSystemTaskScheduler();

}  // namespace corvane::platform
