#pragma once
// A Task Scheduler in memory: tasks by name with the program they start, and a switch that
// refuses registrations as the scheduler refuses a user who is not an administrator.
#include <map>
#include <string>

#include "core/Exceptions.h"
#include "platform/TaskScheduler.h"

namespace corvane::testing {

class FakeTaskScheduler : public platform::TaskScheduler {
 public:
  std::map<std::string, std::string> tasks;  // name -> program
  bool refuseRegistration = false;
  bool registerWithoutEffect = false;  // says yes, lists nothing

  bool Exists(const std::string& name) override { return tasks.count(name) > 0; }
  void RegisterLogonTask(const std::string& name, const std::string& program) override {
    if (refuseRegistration) throw EOSError(5, "Access is denied.");
    if (!registerWithoutEffect) tasks[name] = program;
  }
  void Delete(const std::string& name) override { tasks.erase(name); }
};

}  // namespace corvane::testing
