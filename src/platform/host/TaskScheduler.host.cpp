// The host has no Task Scheduler.
#include "platform/TaskScheduler.h"

#include "core/Exceptions.h"

namespace corvane::platform {

namespace {

class HostTaskScheduler : public TaskScheduler {
 public:
  bool Exists(const std::string&) override { Refuse(); }
  void RegisterLogonTask(const std::string&, const std::string&) override { Refuse(); }
  void Delete(const std::string&) override { Refuse(); }

 private:
  [[noreturn]] static void Refuse() {
    throw EOSError(1753, "There are no more endpoints available from the endpoint mapper.");
  }
};

}  // namespace

std::unique_ptr<TaskScheduler> CreateSystemTaskScheduler() {
  return std::make_unique<HostTaskScheduler>();
}

}  // namespace corvane::platform
