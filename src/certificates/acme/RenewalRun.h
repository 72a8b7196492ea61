#pragma once
// A renewal run over a folder of order records, as `corvane-cert renew` starts it: each record
// read and checked, its certificate's due date decided (with the CA's renewal information when
// it offers it), a due one ordered again as the record says, its chain checked and saved. What
// the run writes for people goes to `err` a line at a time, the paths written to `out`; a
// record that fails is listed and the run goes on with the next one.
#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/acme/Renewal.h"
#include "platform/HttpClient.h"

namespace corvane::certificates::acme {

// What a guarded run (elevated, or the daily task's) asks before it trusts a file: each throws,
// naming the path and who else can change it (app/RenewalGuard over the system's access checks).
class RenewalChecks {
 public:
  virtual ~RenewalChecks() = default;
  virtual void RequireOwnFolder(const std::filesystem::path& folder) = 0;
  virtual void RequireOwnRecord(const std::filesystem::path& recordFile) = 0;
  virtual void RequireOwnNamedFile(const std::filesystem::path& file,
                                   const std::filesystem::path& folder, std::string_view what) = 0;
};

// The account key and CA bundle a record names, before either is read.
void RequireOwnRecordFiles(RenewalChecks& checks, const OrderRecord& record,
                           const std::filesystem::path& folder);
// What a scheduled run will check, checked when it is scheduled. A record that cannot be read is
// left to the run, which lists it.
void RequireOwnScheduledFolder(RenewalChecks& checks, const std::filesystem::path& folder,
                               const std::vector<std::filesystem::path>& records);

struct RenewalRequest {
  std::filesystem::path folder;
  std::string folderText;  // as the user wrote it, for the messages
  bool force = false;
  // Asked once the folder is known to exist: the checks of a guarded run, nullptr otherwise.
  std::function<RenewalChecks*()> guard;
  platform::HttpClient* http = nullptr;
  std::function<Clock::time_point()> now;
  // Run once after a run that renewed something (the web server restarted to pick up its new
  // certificate): the line it returns goes to the log; what it throws is a failure of the run.
  std::function<std::string()> afterRenewal;
};

struct RenewalResult {
  int renewed = 0;
  std::vector<std::string> failures;  // "label: why", for the summary
};

// Throws ECertificateError when the folder is missing, refused or holds no order record.
RenewalResult RenewFolder(const RenewalRequest& request, std::ostream& out, std::ostream& err);

}  // namespace corvane::certificates::acme
