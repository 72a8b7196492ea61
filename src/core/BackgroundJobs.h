#pragma once
// Work on threads of their own. Their owners never wait for them (a server that does not answer
// must not hold a window, a key that takes seconds must not freeze one), but the program does
// before it ends: a thread still inside OpenSSL or WinHTTP while the exit's clean-up runs would
// race it. Every such thread is a BackgroundJob, kept in one list for the whole process.
#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>

namespace corvane {

class BackgroundJob {
 public:
  // Starts `work` at once on a thread of its own. `work` reports its own errors; an exception
  // that still escapes it ends the job, not the program.
  explicit BackgroundJob(std::function<void(std::stop_token)> work);
  // Asks the work to stop and lets it finish on its own: never waits. The thread is joined when
  // it has finished, by a later job or by StopBackgroundJobs.
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  void RequestStop();
  bool Finished() const;
  // Waits until the work has returned. Only for an owner that lends the work something it
  // cannot keep alive otherwise; everyone else lets go and never waits.
  void Wait() const;

  struct Entry;

 private:
  Entry* entry_;  // the list's; lives until the job has finished and its owner has let go
};

// A job nobody holds (a clean-up that may block): it runs to its end, and the exit waits for it
// like for any other.
void RunInBackground(std::function<void(std::stop_token)> work);

// Once, as the program ends: asks every job to stop, then waits until all have finished or
// `deadline` has passed. True when none runs any more; the finished ones are joined. False
// leaves the rest running: the caller must then end the process without the exit's clean-up.
bool StopBackgroundJobs(std::chrono::milliseconds deadline);

// Jobs that have not finished yet.
std::size_t RunningBackgroundJobs();

}  // namespace corvane
