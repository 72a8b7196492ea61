// corvane-cert renew: renews the due certificates of a folder's order records, and registers or
// removes the daily task that does it.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "app/PasswordFile.h"
#include "app/RenewalGuard.h"
#include "app/RenewalTask.h"
#include "app/ServiceRestart.h"
#include "app/cert/CertShared.h"
#include "certificates/CertificateEngine.h"
#include "certificates/PendingFiles.h"
#include "certificates/RootTrust.h"
#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/ChallengeResponder.h"
#include "certificates/acme/Renewal.h"
#include "certificates/acme/RenewalRun.h"
#include "core/AsciiText.h"
#include "core/TextFile.h"
#include "core/Utf8Codec.h"
#include "platform/CertificateStore.h"
#include "platform/Elevation.h"
#include "platform/Environment.h"
#include "platform/HttpClient.h"
#include "platform/PrivateFile.h"
#include "platform/ServiceControlManager.h"
#include "platform/TaskScheduler.h"
#include "platform/WriteAccess.h"
#include "scheduler/TaskBrowser.h"

namespace corvane::certcli {
namespace {

using namespace certificates;

constexpr std::string_view kUsage[] = {
    "corvane-cert renew DIR [--force] [--then-restart SERVICE] [--scheduled]",
    "corvane-cert renew DIR --schedule [--then-restart SERVICE] | --unschedule",
};

// An empty second string makes the option a flag. The last string of --then-restart refuses
// "--then-restart=", which would otherwise read as not given and silently skip the restart.
constexpr CommandOption kOptions[] = {
    {"--force", "", false, "renew every certificate now, due or not"},
    {"--then-restart", "SERVICE", false,
     "restart this Windows service, when it runs, after a certificate was renewed",
     "--then-restart needs a service name"},
    {"--schedule", "", false, "register a daily task that renews the folder's certificates"},
    {"--unschedule", "", false, "remove the folder's daily task"},
    {"--scheduled", "", false, "marks the daily task's own runs"},
};

// Parse checks these in order, so the first broken rule supplies the message. --schedule and
// --then-restart may stand together, because the service is passed on to the registered task.
constexpr OptionRule kRules[] = {
    {"--schedule", RuleKind::Excludes, "--unschedule"},
    {"--scheduled", RuleKind::Excludes, "--schedule",
     "--scheduled marks the daily task's own runs, not its registration"},
    {"--scheduled", RuleKind::Excludes, "--unschedule",
     "--scheduled marks the daily task's own runs, not its registration"},
    {"--force", RuleKind::Excludes, "--schedule", "--force is for one run, not for a schedule"},
    {"--force", RuleKind::Excludes, "--unschedule", "--force is for one run, not for a schedule"},
    {"--unschedule", RuleKind::Excludes, "--then-restart", "--unschedule takes no --then-restart"},
};

// The guarded run's checks, over the system's (or the test's) access checks.
class GuardChecks final : public acme::RenewalChecks {
 public:
  // Only a reference is kept, so the access checks must outlive this object.
  explicit GuardChecks(platform::WriteAccess& access) : access_(access) {}
  void RequireOwnFolder(const std::filesystem::path& folder) override {
    // The certcli:: prefix is needed: inside the class the plain name finds this member, which
    // hides the namespace's function.
    certcli::RequireOwnFolder(access_, folder);
  }
  void RequireOwnRecord(const std::filesystem::path& recordFile) override {
    certcli::RequireOwnRecord(access_, recordFile);
  }
  void RequireOwnNamedFile(const std::filesystem::path& file, const std::filesystem::path& folder,
                           std::string_view what) override {
    certcli::RequireOwnNamedFile(access_, file, folder, what);
  }

 private:
  platform::WriteAccess& access_;
};

// A task with the highest privileges runs a program that only administrators can change: the
// user's own copy (under the profile, say) is open to any unelevated process of theirs, which
// could put its own program in its place and be started elevated the next day.
std::string AdministratorsProgram(GuardSeams& guard, const std::string& program) {
  // Elevation is checked before anything is copied, so a refusal here leaves nothing behind.
  if (!guard.Elevation().IsElevated())
    throw ECertificateError(
        "A task that restarts a service runs with the highest privileges, so it must start a "
        "copy of corvane-cert that only administrators can change; only an elevated "
        "corvane-cert can put it there. Run this from an elevated prompt (Run as "
        "administrator). Nothing was registered.");
  try {
    // The result is the path of the installed copy, and it is this path, not the one passed in,
    // that the task must start.
    return Utf8FromPath(guard.Access().InstallAdministratorsCopy(PathFromUtf8(program)));
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot put a copy of " + program +
                            " where only administrators can change it: " + e.what());
  }
}

// Removes or registers the folder's daily task. Removal needs only the task's name; registration
// first checks the folder, its records and who can change them, then fills a RenewalTaskRequest
// and registers the definition made from it.
int RunSchedule(const Parsed& parsed, const std::filesystem::path& folder,
                const CertCommandSeams& seams, std::ostream& err) {
  // Owns the system's scheduler when the caller supplied none, and keeps it alive until the
  // function returns; a supplied one stays the caller's.
  std::unique_ptr<platform::TaskScheduler> own;
  platform::TaskScheduler* scheduler = seams.scheduler;
  if (scheduler == nullptr) scheduler = (own = platform::CreateSystemTaskScheduler()).get();
  // One folder, one task, however it was written: "certs", "certs\" and its full path.
  std::error_code error;
  auto full = std::filesystem::absolute(folder, error).lexically_normal();
  // A trailing separator survives lexically_normal and leaves the filename empty, so "certs\" is
  // cut back to "certs". A drive root such as "C:\" has no relative path and stays as it is.
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  const std::string absolute = Utf8FromPath(full);
  // Registering and removing both derive the name from this normalized path; a change to how it is
  // built would leave already registered tasks unfound.
  const std::string name = RenewalTaskName(absolute);
  const std::string path = std::string(scheduler::kRootFolder) + name;
  if (parsed.Flag("--unschedule")) {
    // A task that is not there is reported but counts as done, so --unschedule can be repeated.
    if (!scheduler::TaskExistsAtPath(*scheduler, path)) {
      err << "No daily renewal task for " << absolute << " (\"" << name << "\").\n";
      return kExitDone;
    }
    scheduler->DeleteTask(std::string(scheduler::kRootFolder), name);
    err << "Removed the daily task \"" << name << "\".\n";
    return kExitDone;
  }
  std::error_code missing;
  // With an error_code the call returns false instead of throwing, so a path that cannot be
  // queried gets the same message as one that does not exist.
  if (!std::filesystem::is_directory(folder, missing))
    throw ECertificateError("The folder " + parsed.name + " does not exist.");
  const auto records = acme::OrderRecordsIn(folder);
  if (records.empty())
    throw ECertificateError("No order records in " + absolute +
                            ": corvane-cert acme writes one beside each certificate.");
  GuardSeams guard(seams);
  // The task's runs refuse what others can change: better said now than each day in a log.
  GuardChecks checks(guard.Access());
  // Placed before AdministratorsProgram, so a folder refused here does not leave an installed copy
  // of the program behind.
  acme::RequireOwnScheduledFolder(checks, folder, records);
  std::string program = seams.programPath;
  if (program.empty()) program = platform::CreateProcessEnvironment()->ExecutablePath();
  RenewalTaskRequest request;
  request.folder = absolute;
  request.restartService = Option(parsed, "--then-restart");
  if (!request.restartService.empty()) {
    // Has to be set before the next line, which replaces program with the path of the
    // administrators' copy. Without a service to restart, the task starts the program where it is.
    request.registeredBy = program;
    program = AdministratorsProgram(guard, program);
  }
  request.program = program;
  // The remainder is from 0 to 1439, a minute within one day. random_device yields an unsigned
  // number, so it cannot be negative.
  request.minuteOfDay = static_cast<int>(std::random_device()() % (24 * 60));
  // Rounding down to whole days gives the UTC date, not the local one.
  const auto today = std::chrono::floor<std::chrono::days>(Now(seams));
  const std::chrono::year_month_day date{today};
  char start[48];
  // Month and day are padded to two digits, so month 3 and day 7 are written as 03 and 07.
  std::snprintf(start, sizeof start, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  request.startDate = start;
  try {
    scheduler::RegisterTaskAtPath(*scheduler, path, RenewalTaskDefinition(request), {});
  } catch (const EOSError& e) {
    std::string text = "Cannot register the daily task \"" + name + "\": " + e.what();
    // The hint about elevation is added only when a restart was asked for, since only then does
    // the task run with the highest privileges.
    if (!request.restartService.empty())
      text +=
          " (a task that restarts a service runs with the highest privileges; registering "
          "it needs an elevated prompt)";
    throw ECertificateError(text);
  }
  char at[32];
  // Minute 125 is shown as 02:05.
  std::snprintf(at, sizeof at, "%02d:%02d", request.minuteOfDay / 60, request.minuteOfDay % 60);
  err << "Registered the daily task \"" << name << "\" at " << at << ".\n";
  return kExitDone;
}

// Runs one renewal of the folder, or hands over to RunSchedule. The request is filled with
// callbacks and raw pointers into this function's locals, so they must all live until RenewFolder
// returns.
int RunRenew(const Parsed& parsed, const CertCommandSeams& seams, std::ostream& out,
             std::ostream& err) {
  const auto folder = PathFromUtf8(parsed.name);
  // A folder that is gone still has its task: the task's name comes from the path alone.
  if (parsed.Flag("--schedule") || parsed.Flag("--unschedule"))
    return RunSchedule(parsed, folder, seams, err);
  // Declared before checks, which holds a reference into it: locals are destroyed in reverse
  // order.
  GuardSeams guard(seams);
  // Stays empty until the guard callback fills it, and gives the checks a place that outlasts that
  // callback.
  std::optional<GuardChecks> checks;
  const auto http = HttpClientOf(seams);
  acme::RenewalRequest request;
  request.folder = folder;
  request.folderText = parsed.name;
  request.force = parsed.Flag("--force");
  request.guard = [&]() -> acme::RenewalChecks* {
    // A null result means the run goes without the access checks. The system's WriteAccess is
    // created only when the run is guarded and the caller supplied none.
    if (!RenewalIsGuarded(guard.Elevation(), parsed.Flag("--scheduled"))) return nullptr;
    return &checks.emplace(guard.Access());
  };
  request.http = http.get();
  request.now = [&seams] { return Now(seams); };
  // Lives outside the callback so that a manager created in it is still there afterwards and is
  // released when this function ends.
  std::unique_ptr<platform::ServiceControlManager> ownManager;
  if (const auto service = Option(parsed, "--then-restart"); !service.empty()) {
    // The service name is captured by copy because it goes out of scope with this if statement,
    // before RenewFolder calls back; seams and ownManager last longer and are captured by
    // reference.
    request.afterRenewal = [&seams, &ownManager, service] {
      platform::ServiceControlManager* manager = seams.services;
      if (manager == nullptr)
        manager = (ownManager = platform::CreateSystemServiceControlManager()).get();
      return RestartRunningService(*manager, service);
    };
  }
  const auto failures = acme::RenewFolder(request, out, err).failures;
  if (failures.empty()) return kExitDone;
  // The failures are listed together after the run, and a single one is enough for kExitFailed.
  err << failures.size() << (failures.size() == 1 ? " failure:\n" : " failures:\n");
  for (const auto& failure : failures) err << "  " << failure << '\n';
  return kExitFailed;
}

int Run(const Parsed& parsed, const CommandContext& context) {
  return RunRenew(parsed, context.seams, context.out, context.err);
}

}  // namespace

// constinit makes the compiler refuse an entry that would need code at startup, so the table can
// be read at any time. checkValues is left null, and Parse then skips that step. With
// EmptyOperand::Missing, an empty DIR gets "the DIR is missing" instead of "empty name".
constinit const Command kRenewCommand{
    .name = "renew",
    .summary = "renews the due certificates of DIR's order records, or schedules it daily",
    .usage = kUsage,
    .usageNote = {},
    .operand = {"DIR", "the DIR is missing", EmptyOperand::Missing},
    .options = kOptions,
    .required = {},
    .rules = kRules,
    .run = Run,
};

}  // namespace corvane::certcli
