// The host has no Task Scheduler.
#include "platform/TaskScheduler.h"

#include "core/Exceptions.h"

namespace corvane::platform {

namespace {

// Creating this object succeeds; it is the first call on it that throws.
class HostTaskScheduler : public TaskScheduler {
 public:
  bool Exists(const std::string&) override { Refuse(); }
  void RegisterLogonTask(const std::string&, const std::string&) override { Refuse(); }
  // Throws as well, although the interface treats a missing task as no error: here the scheduler
  // itself cannot be asked.
  void Delete(const std::string&) override { Refuse(); }
  void Connect(const std::string&) override { Refuse(); }
  std::string ConnectedComputer() override { Refuse(); }
  std::vector<std::string> Subfolders(const std::string&) override { Refuse(); }
  void CreateFolder(const std::string&) override { Refuse(); }
  void DeleteFolder(const std::string&) override { Refuse(); }
  std::vector<ScheduledTask> Tasks(const std::string&, bool) override { Refuse(); }
  void RunTask(const std::string&, const std::string&) override { Refuse(); }
  void StopTask(const std::string&, const std::string&) override { Refuse(); }
  void EnableTask(const std::string&, const std::string&, bool) override { Refuse(); }
  void DeleteTask(const std::string&, const std::string&) override { Refuse(); }
  std::string TaskXml(const std::string&, const std::string&) override { Refuse(); }
  void RegisterTaskXml(const std::string&, const std::string&, const std::string&,
                       const TaskRegistration&) override {
    Refuse();
  }

 private:
  // The noreturn mark is what lets the methods with a result end without a return statement.
  // Refuse must therefore throw on every path; if it came back, they would run off their end,
  // which is undefined behaviour.
  [[noreturn]] static void Refuse() {
    // The text is written out because the host's SystemErrorMessage does not list this code and
    // would give only "System error 1753".
    throw EOSError(1753, "There are no more endpoints available from the endpoint mapper.");
  }
};

}  // namespace

std::unique_ptr<TaskScheduler> CreateSystemTaskScheduler() {
  return std::make_unique<HostTaskScheduler>();
}

}  // namespace corvane::platform
