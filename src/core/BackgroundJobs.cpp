#include "core/BackgroundJobs.h"

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane {

struct BackgroundJob::Entry {
  std::jthread thread;
  bool finished = false;
  bool owned = true;
};

namespace {

struct JobList {
  std::mutex mutex;
  std::condition_variable changed;
  std::list<std::unique_ptr<BackgroundJob::Entry>> entries;

  // Joins and forgets the jobs that have finished and that no owner holds any more. The thread
  // of a finished job does nothing after it said so, so the join does not wait.
  void Reap() {
    entries.remove_if([](const std::unique_ptr<BackgroundJob::Entry>& e) {
      if (!e->finished || e->owned) return false;
      if (e->thread.joinable()) e->thread.join();
      return true;
    });
  }
};

// Never destroyed: a job may still finish while the exit runs the static destructors.
JobList& Jobs() {
  static JobList* const jobs = new JobList;
  return *jobs;
}

BackgroundJob::Entry* Start(std::function<void(std::stop_token)> work, bool owned) {
  JobList& jobs = Jobs();
  std::lock_guard lock(jobs.mutex);
  jobs.Reap();
  auto entry = std::make_unique<BackgroundJob::Entry>();
  BackgroundJob::Entry* raw = entry.get();
  raw->owned = owned;
  // The thread says it has finished under the list's lock, which is held until it is stored.
  raw->thread = std::jthread([raw, &jobs, work = std::move(work)](std::stop_token stop) {
    try {
      work(stop);
    } catch (...) {
    }
    std::lock_guard done(jobs.mutex);
    raw->finished = true;
    jobs.changed.notify_all();
  });
  jobs.entries.push_back(std::move(entry));
  return raw;
}

}  // namespace

BackgroundJob::BackgroundJob(std::function<void(std::stop_token)> work)
    : entry_(Start(std::move(work), true)) {}

BackgroundJob::~BackgroundJob() {
  JobList& jobs = Jobs();
  std::lock_guard lock(jobs.mutex);
  entry_->thread.request_stop();
  entry_->owned = false;
  jobs.Reap();
}

void BackgroundJob::RequestStop() {
  std::lock_guard lock(Jobs().mutex);
  entry_->thread.request_stop();
}

bool BackgroundJob::Finished() const {
  std::lock_guard lock(Jobs().mutex);
  return entry_->finished;
}

void BackgroundJob::Wait() const {
  JobList& jobs = Jobs();
  std::unique_lock lock(jobs.mutex);
  jobs.changed.wait(lock, [&] { return entry_->finished; });
}

void RunInBackground(std::function<void(std::stop_token)> work) { Start(std::move(work), false); }

bool StopBackgroundJobs(std::chrono::milliseconds deadline) {
  JobList& jobs = Jobs();
  std::unique_lock lock(jobs.mutex);
  for (const auto& e : jobs.entries) e->thread.request_stop();
  const bool allDone = jobs.changed.wait_for(lock, deadline, [&] {
    for (const auto& e : jobs.entries)
      if (!e->finished) return false;
    return true;
  });
  jobs.Reap();
  return allDone;
}

std::size_t RunningBackgroundJobs() {
  JobList& jobs = Jobs();
  std::lock_guard lock(jobs.mutex);
  std::size_t running = 0;
  for (const auto& e : jobs.entries)
    if (!e->finished) ++running;
  return running;
}

}  // namespace corvane
