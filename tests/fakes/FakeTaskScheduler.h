#pragma once
// Task Schedulers in memory.
// FakeTaskFolders: folders and tasks as the browser sees them, definitions kept as the XML text
// a registration passed, so a test sees exactly what would be registered; computers that do not
// answer and tasks whose deletion fails. Guarded by a mutex, as the page lists on a thread.
// FakeTaskScheduler: auto-start's view, tasks by name with the program they start, and a switch
// that refuses registrations as the scheduler refuses a user who is not an administrator.
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Exceptions.h"
#include "platform/TaskScheduler.h"
#include "scheduler/TaskXml.h"

namespace corvane::testing {

class FakeTaskFolders : public platform::TaskScheduler {
 public:
  struct Task {
    platform::ScheduledTask info;
    platform::TaskRegistration account;
  };
  std::mutex mutex;
  std::map<std::string, std::map<std::string, Task>> folders{{"\\", {}}};  // path -> name -> task
  std::string localName = "WORKSTATION";
  std::string computer;               // empty: local
  std::set<std::string> unreachable;  // computers that do not answer
  std::set<std::string> failDelete;   // task names whose deletion fails
  std::vector<std::string> runs, stops, connects;
  int unreachableDelayMs = 0;
  std::string listingError;  // set: listing tasks fails with it (as Wine's scheduler does)  // how
                             // long a computer that does not answer keeps the caller

  // A task put in place without a registration (state, times and author as given).
  void Add(const std::string& folder, platform::ScheduledTask task) {
    std::lock_guard lock(mutex);
    task.path = Join(folder, task.name);
    folders[folder][task.name].info = task;
  }

  bool Exists(const std::string&) override { return false; }
  void RegisterLogonTask(const std::string&, const std::string&) override {}
  void Delete(const std::string&) override {}

  void Connect(const std::string& target) override {
    std::unique_lock lock(mutex);
    connects.push_back(target);
    if (unreachable.count(target)) {
      const int delay = unreachableDelayMs;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      throw EOSError(1722, "The RPC server is unavailable.");
    }
    computer = target;
  }
  std::string ConnectedComputer() override {
    std::lock_guard lock(mutex);
    return computer.empty() ? localName : computer;
  }
  std::vector<std::string> Subfolders(const std::string& folder) override {
    std::lock_guard lock(mutex);
    FolderOf(folder);
    std::vector<std::string> names;
    const std::string prefix = folder == "\\" ? folder : folder + "\\";
    for (const auto& [path, tasks] : folders)
      if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
          path.find('\\', prefix.size()) == std::string::npos)
        names.push_back(path.substr(prefix.size()));
    return names;
  }
  void CreateFolder(const std::string& path) override {
    std::lock_guard lock(mutex);
    if (folders.count(path))
      throw EOSError(183, "Cannot create a file when that file already exists.");
    const auto cut = path.find_last_of('\\');
    if (path.empty() || path[0] != '\\' || cut == path.size() - 1)
      throw EOSError(123, "The filename, directory name, or volume label syntax is incorrect.");
    if (!folders.count(cut == 0 ? "\\" : path.substr(0, cut)))
      throw EOSError(3, "The system cannot find the path specified.");
    folders[path];
  }
  void DeleteFolder(const std::string& path) override {
    std::lock_guard lock(mutex);
    if (path == "\\") throw EOSError(5, "Access is denied.");
    if (!FolderOf(path).empty()) throw EOSError(145, "The directory is not empty.");
    for (const auto& [other, tasks] : folders)
      if (other.size() > path.size() && other.compare(0, path.size() + 1, path + "\\") == 0)
        throw EOSError(145, "The directory is not empty.");
    folders.erase(path);
  }
  std::vector<platform::ScheduledTask> Tasks(const std::string& folder,
                                             bool includeHidden) override {
    std::lock_guard lock(mutex);
    if (!listingError.empty()) throw EOSError(0x80004001, listingError);
    std::vector<platform::ScheduledTask> list;
    for (const auto& [name, task] : FolderOf(folder))
      if (includeHidden || !task.info.hidden) list.push_back(task.info);
    return list;
  }
  void RunTask(const std::string& folder, const std::string& name) override {
    std::lock_guard lock(mutex);
    TaskOf(folder, name).info.state = platform::TaskState::Running;
    runs.push_back(Join(folder, name));
  }
  void StopTask(const std::string& folder, const std::string& name) override {
    std::lock_guard lock(mutex);
    TaskOf(folder, name).info.state = platform::TaskState::Ready;
    stops.push_back(Join(folder, name));
  }
  void EnableTask(const std::string& folder, const std::string& name, bool enabled) override {
    std::lock_guard lock(mutex);
    TaskOf(folder, name).info.state =
        enabled ? platform::TaskState::Ready : platform::TaskState::Disabled;
  }
  void DeleteTask(const std::string& folder, const std::string& name) override {
    std::lock_guard lock(mutex);
    TaskOf(folder, name);
    if (failDelete.count(name)) throw EOSError(5, "Access is denied.");
    folders[folder].erase(name);
  }
  std::string TaskXml(const std::string& folder, const std::string& name) override {
    std::lock_guard lock(mutex);
    return TaskOf(folder, name).info.xml;
  }
  void RegisterTaskXml(const std::string& folder, const std::string& name, const std::string& xml,
                       const platform::TaskRegistration& account) override {
    // What the scheduler would refuse: text that is no task.
    scheduler::TaskDefinition definition;
    try {
      definition = scheduler::ReadTaskFile(xml).definition;
    } catch (const scheduler::ETaskXmlError& e) {
      throw EOSError(0x8004131A, std::string("The task XML is malformed. ") + e.what());
    }
    std::lock_guard lock(mutex);
    FolderOf(folder);
    Task& task = folders[folder][name];
    task.info.name = name;
    task.info.path = Join(folder, name);
    task.info.xml = xml;
    task.account = account;
    const auto& settings = definition.settings;
    task.info.hidden = settings && settings->hidden.value_or(false);
    task.info.state = settings && !settings->enabled.value_or(true) ? platform::TaskState::Disabled
                                                                    : platform::TaskState::Ready;
    const auto& info = definition.registrationInfo;
    task.info.author = info && info->author ? *info->author : "";
  }

  static std::string Join(const std::string& folder, const std::string& name) {
    return folder == "\\" ? folder + name : folder + "\\" + name;
  }

 private:
  std::map<std::string, Task>& FolderOf(const std::string& folder) {
    const auto found = folders.find(folder);
    if (found == folders.end()) throw EOSError(2, "The system cannot find the file specified.");
    return found->second;
  }
  Task& TaskOf(const std::string& folder, const std::string& name) {
    auto& tasks = FolderOf(folder);
    const auto found = tasks.find(name);
    if (found == tasks.end()) throw EOSError(2, "The system cannot find the file specified.");
    return found->second;
  }
};

class FakeTaskScheduler : public FakeTaskFolders {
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
