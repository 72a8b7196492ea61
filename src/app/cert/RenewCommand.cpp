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

constexpr CommandOption kOptions[] = {
    {"--force", "", false, "renew every certificate now, due or not"},
    {"--then-restart", "SERVICE", false,
     "restart this Windows service, when it runs, after a certificate was renewed",
     "--then-restart needs a service name"},
    {"--schedule", "", false, "register a daily task that renews the folder's certificates"},
    {"--unschedule", "", false, "remove the folder's daily task"},
    {"--scheduled", "", false, "marks the daily task's own runs"},
};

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

// The clients of one run, one per directory and bundle: each directory is read once.
class Clients {
 public:
  Clients(const CertCommandSeams& seams, const std::filesystem::path& folder)
      : http_(HttpClientOf(seams)), folder_(folder) {}

  acme::AcmeClient& For(const acme::OrderRecord& record) {
    const std::string key = record.directory + '\n' + record.caBundle;
    auto& client = clients_[key];
    if (!client) {
      acme::AcmeOptions options;
      options.directoryUrl = record.directory;
      if (!record.caBundle.empty())
        options.caBundlePem =
            ReadWholeFile(Utf8FromPath(ResolveRecorded(record.caBundle, folder_)), "CA bundle");
      client = std::make_unique<acme::AcmeClient>(*http_, std::move(options));
    }
    return *client;
  }

 private:
  std::unique_ptr<platform::HttpClient> http_;
  std::filesystem::path folder_;
  std::map<std::string, std::unique_ptr<acme::AcmeClient>> clients_;
};

std::vector<std::filesystem::path> OrderRecordsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> records;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = Utf8FromPath(entry.path().filename());
    if (entry.is_regular_file(error) && name.size() > acme::kOrderRecordSuffix.size() &&
        name.ends_with(acme::kOrderRecordSuffix))
      records.push_back(entry.path());
  }
  if (error)
    throw ECertificateError("Cannot read the folder " + Utf8FromPath(folder) + ": " +
                            error.message());
  std::sort(records.begin(), records.end());
  return records;
}

// The files a record names, before any of them is read.
void RequireOwnRecordFiles(platform::WriteAccess& access, const acme::OrderRecord& record,
                           const std::filesystem::path& folder) {
  RequireOwnNamedFile(access, ResolveRecorded(record.accountKey, folder), folder, "account key");
  if (!record.caBundle.empty())
    RequireOwnNamedFile(access, ResolveRecorded(record.caBundle, folder), folder, "CA bundle");
}

// Renews one recorded certificate when it is due. True when it was renewed.
bool RenewOne(const std::filesystem::path& recordFile, const Parsed& parsed,
              const CertCommandSeams& seams, Clients& clients, std::string& label,
              std::ostream& out, std::ostream& err, platform::WriteAccess* guard) {
  const auto folder = recordFile.parent_path();
  std::string stem = Utf8FromPath(recordFile.filename());
  stem.resize(stem.size() - acme::kOrderRecordSuffix.size());
  if (guard) RequireOwnRecord(*guard, recordFile);
  const acme::OrderRecord record = acme::ParseOrderRecord(
      ReadWholeFile(Utf8FromPath(recordFile), "order record"), Utf8FromPath(recordFile));
  label = record.names.front();
  if (guard) RequireOwnRecordFiles(*guard, record, folder);
  std::optional<std::filesystem::path> bundle;
  if (!record.caBundle.empty()) bundle = ResolveRecorded(record.caBundle, folder);
  CheckOwnFiles(folder, stem, KeptFiles(folder, ResolveRecorded(record.accountKey, folder), bundle),
                "The order record " + Utf8FromPath(recordFile.filename()) + " is not renewed");
  const auto certificateFile = folder / (stem + ".crt");

  std::optional<acme::CertificateFacts> facts;
  if (std::filesystem::exists(certificateFile)) {
    try {
      facts =
          acme::ReadCertificateFacts(ReadWholeFile(Utf8FromPath(certificateFile), "certificate"));
    } catch (const acme::AcmeError& e) {
      err << label << ": " << e.what() << " Ordering a new one.\n";
    }
  }
  const auto now = Now(seams);
  const bool force = parsed.Flag("--force");
  acme::AcmeClient& client = clients.For(record);
  auto decision = acme::DecideRenewal(facts, std::nullopt, now, force, 0);
  std::optional<acme::RenewalWindow> window;
  if (!decision.renew && !facts->renewalId.empty()) {
    // The CA may want it sooner (a mass revocation ahead); without an answer our own rule holds.
    try {
      window = client.RenewalInfo(facts->renewalId);
    } catch (const acme::AcmeError& e) {
      err << label << ": no renewal information (" << e.what() << "); deciding by its lifetime.\n";
    }
    decision =
        acme::DecideRenewal(facts, window, now, force, acme::WindowPointFor(facts->renewalId));
  }
  if (!decision.renew) {
    err << label << ": current until " << acme::TimeText(facts->notAfter) << ", due from "
        << acme::TimeText(decision.dueFrom) << ".\n";
    return false;
  }
  err << label << ": renewing: " << acme::ReasonText(decision.reason) << ".\n";
  if (record.challenge == "dns-01")
    throw ECertificateError(
        "its names are proven with DNS records set by hand: run corvane-cert acme with "
        "--dns-manual again.");
  const std::string accountKey =
      ReadWholeFile(Utf8FromPath(ResolveRecorded(record.accountKey, folder)), "account key");
  client.SetAccountKey(accountKey, {});
  client.Register(record.contact);
  Proof proof;
  proof.httpPort = static_cast<std::uint16_t>(record.httpPort);
  std::optional<acme::ChallengeResponder> responder;
  std::istringstream noInput;
  const Issued issued =
      OrderCertificate(client, record.names, proof, facts ? facts->renewalId : std::string(),
                       responder, err, noInput);
  // The old pair stays until the new chain has shown it is the one asked for.
  acme::VerifyIssuedChain(issued.chain, issued.key, record.names, Now(seams));
  platform::RemoveStaleTemporaries(folder);
  InstallIssued(folder, stem, issued, out);
  err << label << ": renewed.\n";
  return true;
}

// What a scheduled run will check, checked when it is scheduled. A record that cannot be read
// is left to the run, which lists it.
void RequireOwnScheduledFolder(platform::WriteAccess& access, const std::filesystem::path& folder,
                               const std::vector<std::filesystem::path>& records) {
  RequireOwnFolder(access, folder);
  for (const auto& recordFile : records) {
    RequireOwnRecord(access, recordFile);
    std::optional<acme::OrderRecord> record;
    try {
      record = acme::ParseOrderRecord(ReadWholeFile(Utf8FromPath(recordFile), "order record"));
    } catch (const std::exception&) {
      continue;
    }
    RequireOwnRecordFiles(access, *record, folder);
  }
}

// A task with the highest privileges runs a program that only administrators can change: the
// user's own copy (under the profile, say) is open to any unelevated process of theirs, which
// could put its own program in its place and be started elevated the next day.
std::string AdministratorsProgram(GuardSeams& guard, const std::string& program) {
  if (!guard.Elevation().IsElevated())
    throw ECertificateError(
        "A task that restarts a service runs with the highest privileges, so it must start a "
        "copy of corvane-cert that only administrators can change; only an elevated "
        "corvane-cert can put it there. Run this from an elevated prompt (Run as "
        "administrator). Nothing was registered.");
  try {
    return Utf8FromPath(guard.Access().InstallAdministratorsCopy(PathFromUtf8(program)));
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot put a copy of " + program +
                            " where only administrators can change it: " + e.what());
  }
}

int RunSchedule(const Parsed& parsed, const std::filesystem::path& folder,
                const CertCommandSeams& seams, std::ostream& err) {
  std::unique_ptr<platform::TaskScheduler> own;
  platform::TaskScheduler* scheduler = seams.scheduler;
  if (scheduler == nullptr) scheduler = (own = platform::CreateSystemTaskScheduler()).get();
  // One folder, one task, however it was written: "certs", "certs\" and its full path.
  std::error_code error;
  auto full = std::filesystem::absolute(folder, error).lexically_normal();
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  const std::string absolute = Utf8FromPath(full);
  const std::string name = RenewalTaskName(absolute);
  const std::string path = std::string(scheduler::kRootFolder) + name;
  if (parsed.Flag("--unschedule")) {
    if (!scheduler::TaskExistsAtPath(*scheduler, path)) {
      err << "No daily renewal task for " << absolute << " (\"" << name << "\").\n";
      return kExitDone;
    }
    scheduler->DeleteTask(std::string(scheduler::kRootFolder), name);
    err << "Removed the daily task \"" << name << "\".\n";
    return kExitDone;
  }
  std::error_code missing;
  if (!std::filesystem::is_directory(folder, missing))
    throw ECertificateError("The folder " + parsed.name + " does not exist.");
  const auto records = OrderRecordsIn(folder);
  if (records.empty())
    throw ECertificateError("No order records in " + absolute +
                            ": corvane-cert acme writes one beside each certificate.");
  GuardSeams guard(seams);
  // The task's runs refuse what others can change: better said now than each day in a log.
  RequireOwnScheduledFolder(guard.Access(), folder, records);
  std::string program = seams.programPath;
  if (program.empty()) program = platform::CreateProcessEnvironment()->ExecutablePath();
  RenewalTaskRequest request;
  request.folder = absolute;
  request.restartService = Option(parsed, "--then-restart");
  if (!request.restartService.empty()) {
    request.registeredBy = program;
    program = AdministratorsProgram(guard, program);
  }
  request.program = program;
  request.minuteOfDay = static_cast<int>(std::random_device()() % (24 * 60));
  const auto today = std::chrono::floor<std::chrono::days>(Now(seams));
  const std::chrono::year_month_day date{today};
  char start[48];
  std::snprintf(start, sizeof start, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  request.startDate = start;
  try {
    scheduler::RegisterTaskAtPath(*scheduler, path, RenewalTaskDefinition(request), {});
  } catch (const EOSError& e) {
    std::string text = "Cannot register the daily task \"" + name + "\": " + e.what();
    if (!request.restartService.empty())
      text +=
          " (a task that restarts a service runs with the highest privileges; registering "
          "it needs an elevated prompt)";
    throw ECertificateError(text);
  }
  char at[32];
  std::snprintf(at, sizeof at, "%02d:%02d", request.minuteOfDay / 60, request.minuteOfDay % 60);
  err << "Registered the daily task \"" << name << "\" at " << at << ".\n";
  return kExitDone;
}

int RunRenew(const Parsed& parsed, const CertCommandSeams& seams, std::ostream& out,
             std::ostream& err) {
  const auto folder = PathFromUtf8(parsed.name);
  // A folder that is gone still has its task: the task's name comes from the path alone.
  if (parsed.Flag("--schedule") || parsed.Flag("--unschedule"))
    return RunSchedule(parsed, folder, seams, err);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    throw ECertificateError("The folder " + parsed.name + " does not exist.");
  GuardSeams guard(seams);
  platform::WriteAccess* checks = nullptr;
  if (RenewalIsGuarded(guard.Elevation(), parsed.Flag("--scheduled"))) {
    checks = &guard.Access();
    RequireOwnFolder(*checks, folder);
  }
  const auto records = OrderRecordsIn(folder);
  if (records.empty())
    throw ECertificateError("No order records in " + parsed.name +
                            ": corvane-cert acme writes one beside each certificate.");
  Clients clients(seams, folder);
  std::vector<std::string> failures;
  int renewed = 0;
  for (const auto& record : records) {
    std::string label = Utf8FromPath(record.filename());
    try {
      if (RenewOne(record, parsed, seams, clients, label, out, err, checks)) ++renewed;
    } catch (const std::exception& e) {
      failures.push_back(label + ": " + ForConsole(e.what()));
      err << label << ": renewal failed: " << ForConsole(e.what()) << '\n';
    }
  }
  if (const auto service = Option(parsed, "--then-restart"); !service.empty() && renewed > 0) {
    std::unique_ptr<platform::ServiceControlManager> own;
    platform::ServiceControlManager* manager = seams.services;
    if (manager == nullptr) manager = (own = platform::CreateSystemServiceControlManager()).get();
    try {
      err << RestartRunningService(*manager, service) << '\n';
    } catch (const std::exception& e) {
      failures.push_back(ForConsole(e.what()));
      err << ForConsole(e.what()) << '\n';
    }
  }
  if (failures.empty()) return kExitDone;
  err << failures.size() << (failures.size() == 1 ? " failure:\n" : " failures:\n");
  for (const auto& failure : failures) err << "  " << failure << '\n';
  return kExitFailed;
}

int Run(const Parsed& parsed, const CommandContext& context) {
  return RunRenew(parsed, context.seams, context.out, context.err);
}

}  // namespace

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
