#pragma once
// The Windows Task Scheduler as auto-start needs it: tasks in the scheduler's root folder.
#include <memory>
#include <string>

namespace corvane::platform {

class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  // Whether a task of that name is registered. Throws EOSError when the scheduler cannot be
  // asked.
  virtual bool Exists(const std::string& name) = 0;
  // Registers (or replaces) a task that starts `program` when the current user logs on, with
  // the highest privileges. Throws EOSError with the system's reason (access denied for a user
  // who is not an administrator, for one).
  virtual void RegisterLogonTask(const std::string& name, const std::string& program) = 0;
  // Deletes the task; a task that is not there is no error. Throws EOSError otherwise.
  virtual void Delete(const std::string& name) = 0;
};

// Win32: ITaskService. Host: a scheduler that cannot be reached (every call throws).
std::unique_ptr<TaskScheduler> CreateSystemTaskScheduler();

}  // namespace corvane::platform
