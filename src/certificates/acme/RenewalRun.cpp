/*
 * Renews the due certificates of a folder, one order record after another. RenewFolder checks the
 * folder and passes each record to RenewOne, which reads it, decides, orders, verifies the new
 * chain and only then saves it. The records share one Clients object, so those with the same
 * directory and CA bundle use the same AcmeClient. An exception from one record becomes a failure
 * in the result and the next record still gets its turn. RequireOwnScheduledFolder applies the
 * ownership checks to a whole folder without renewing anything.
 */
#include "certificates/acme/RenewalRun.h"

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "certificates/acme/OrderFiles.h"
#include "certificates/acme/OrderFlow.h"
#include "core/TextFile.h"
#include "platform/PrivateFile.h"

namespace corvane::certificates::acme {

namespace {

// The clients of one run, one per directory and bundle: each directory is read once.
class Clients {
 public:
  Clients(platform::HttpClient& http, const std::filesystem::path& folder)
      : http_(http), folder_(folder) {}

  AcmeClient& For(const OrderRecord& record) {
    // The line break keeps the two parts apart, so that different pairs cannot run together into
    // one key. The bundle counts as written: two spellings of one path make two clients.
    const std::string key = record.directory + '\n' + record.caBundle;
    // Inserts an empty entry for a new key. If reading the bundle throws, the entry stays empty
    // and the next record with that key tries again.
    auto& client = clients_[key];
    if (!client) {
      AcmeOptions options;
      options.directoryUrl = record.directory;
      if (!record.caBundle.empty())
        options.caBundlePem =
            ReadWholeFile(Utf8FromPath(ResolveRecorded(record.caBundle, folder_)), "CA bundle");
      client = std::make_unique<AcmeClient>(http_, std::move(options));
    }
    return *client;
  }

 private:
  platform::HttpClient& http_;
  std::filesystem::path folder_;
  std::map<std::string, std::unique_ptr<AcmeClient>> clients_;
};

// Renews one recorded certificate when it is due. True when it was renewed; `label` names the
// record in the messages, its main name once it is read.
bool RenewOne(const std::filesystem::path& recordFile, const RenewalRequest& request,
              Clients& clients, std::string& label, std::ostream& out, std::ostream& err,
              RenewalChecks* checks) {
  const auto folder = recordFile.parent_path();
  std::string stem = Utf8FromPath(recordFile.filename());
  // Needs a file name that ends in the suffix; a shorter one would make the subtraction wrap.
  // "a.test.order.json" has 17 characters, less 11 leaves "a.test".
  stem.resize(stem.size() - kOrderRecordSuffix.size());
  // Comes before the record is read, as the check on the files it names comes before those are
  // opened.
  if (checks) checks->RequireOwnRecord(recordFile);
  const OrderRecord record = ParseOrderRecord(
      ReadWholeFile(Utf8FromPath(recordFile), "order record"), Utf8FromPath(recordFile));
  // From here on RenewFolder reports a failure under this name; until now it was the record's file
  // name.
  label = record.names.front();
  if (checks) RequireOwnRecordFiles(*checks, record, folder);
  std::optional<std::filesystem::path> bundle;
  if (!record.caBundle.empty()) bundle = ResolveRecorded(record.caBundle, folder);
  CheckOwnFiles(folder, stem, KeptFiles(folder, ResolveRecorded(record.accountKey, folder), bundle),
                "The order record " + Utf8FromPath(recordFile.filename()) + " is not renewed");
  const auto certificateFile = folder / (stem + ".crt");

  // Stays empty when the file is missing and when it holds no readable certificate, and both lead
  // to a new order.
  std::optional<CertificateFacts> facts;
  if (std::filesystem::exists(certificateFile)) {
    try {
      facts = ReadCertificateFacts(ReadWholeFile(Utf8FromPath(certificateFile), "certificate"));
    } catch (const AcmeError& e) {
      err << label << ": " << e.what() << " Ordering a new one.\n";
    }
  }
  // Read once, so that both decisions below judge the same moment. The new chain is checked
  // against a fresh reading, since an order takes time.
  const auto now = request.now();
  AcmeClient& client = clients.For(record);
  // Asked without a window first: a certificate that is already due needs no question to the CA.
  // The windowPoint of 0 has no effect without a window.
  auto decision = DecideRenewal(facts, std::nullopt, now, request.force, 0);
  // facts can be read here and below because DecideRenewal always renews when there is no
  // certificate.
  if (!decision.renew && !facts->renewalId.empty()) {
    // The CA may want it sooner (a mass revocation ahead); without an answer our own rule holds.
    std::optional<RenewalWindow> window;
    try {
      window = client.RenewalInfo(facts->renewalId);
    } catch (const AcmeError& e) {
      err << label << ": no renewal information (" << e.what() << "); deciding by its lifetime.\n";
    }
    // With no window, after an error or an empty answer, this repeats the first decision.
    decision = DecideRenewal(facts, window, now, request.force, WindowPointFor(facts->renewalId));
  }
  if (!decision.renew) {
    err << label << ": current until " << TimeText(facts->notAfter) << ", due from "
        << TimeText(decision.dueFrom) << ".\n";
    return false;
  }
  err << label << ": renewing: " << ReasonText(decision.reason) << ".\n";
  // Tested only once the certificate is due, so until then such a record is reported as current
  // and the run does not fail. No order has been placed yet.
  if (record.challenge == "dns-01")
    throw ECertificateError(
        "its names are proven with DNS records set by hand: run corvane-cert acme with "
        "--dns-manual again.");
  CertificateOrder order;
  order.accountKeyPem =
      ReadWholeFile(Utf8FromPath(ResolveRecorded(record.accountKey, folder)), "account key");
  order.contact = record.contact;
  order.names = record.names;
  // Stays empty when there was no readable certificate or it has no identifier.
  if (facts) order.replaces = facts->renewalId;
  Proof proof;
  // Loses nothing, as ParseOrderRecord accepts only ports from 1 to 65535.
  proof.httpPort = static_cast<std::uint16_t>(record.httpPort);
  // Declared before events, which keeps a reference to it and so must be destroyed first.
  std::optional<ChallengeResponder> responder;
  // Nobody is there to press Enter; dns-01, which would wait for it, was turned away above.
  std::istringstream noInput;
  ConsoleOrderEvents events(proof, responder, err, noInput);
  ClientSession session(client);
  const Issued issued = OrderCertificate(session, order, events);
  // The old pair stays until the new chain has shown it is the one asked for.
  VerifyIssuedChain(issued.chain, issued.key, record.names, request.now());
  platform::RemoveStaleTemporaries(folder);
  // The paths go to out and all messages to err, so a script can read out as a plain list of
  // files.
  for (const auto& path : SaveIssued(folder, stem, issued)) out << Utf8FromPath(path) << '\n';
  err << label << ": renewed.\n";
  return true;
}

}  // namespace

// Shared by RenewOne and RequireOwnScheduledFolder, so that scheduling and renewing hold a
// record's files to the same checks.
void RequireOwnRecordFiles(RenewalChecks& checks, const OrderRecord& record,
                           const std::filesystem::path& folder) {
  checks.RequireOwnNamedFile(ResolveRecorded(record.accountKey, folder), folder, "account key");
  if (!record.caBundle.empty())
    checks.RequireOwnNamedFile(ResolveRecorded(record.caBundle, folder), folder, "CA bundle");
}

void RequireOwnScheduledFolder(RenewalChecks& checks, const std::filesystem::path& folder,
                               const std::vector<std::filesystem::path>& records) {
  checks.RequireOwnFolder(folder);
  for (const auto& recordFile : records) {
    checks.RequireOwnRecord(recordFile);
    std::optional<OrderRecord> record;
    try {
      record = ParseOrderRecord(ReadWholeFile(Utf8FromPath(recordFile), "order record"));
    } catch (const std::exception&) {
      // A record that cannot be read names no files to check, and RenewFolder will report it when
      // it runs. What the checks themselves throw is not caught here and reaches the caller.
      continue;
    }
    RequireOwnRecordFiles(checks, *record, folder);
  }
}

// Throws only for what concerns the whole folder, before the first record is tried. After that
// each failure goes into the result: with one record renewed, one failed and one not due, renewed
// is 1, failures holds one line and afterRenewal still runs.
RenewalResult RenewFolder(const RenewalRequest& request, std::ostream& out, std::ostream& err) {
  std::error_code error;
  // With the error code, a folder that cannot be examined counts as missing instead of throwing a
  // filesystem error.
  if (!std::filesystem::is_directory(request.folder, error))
    throw ECertificateError("The folder " + request.folderText + " does not exist.");
  RenewalChecks* checks = request.guard ? request.guard() : nullptr;
  if (checks) checks->RequireOwnFolder(request.folder);
  const auto records = OrderRecordsIn(request.folder);
  if (records.empty())
    throw ECertificateError("No order records in " + request.folderText +
                            ": corvane-cert acme writes one beside each certificate.");
  // request.http is dereferenced unchecked, so it must be set, and it must outlive the clients,
  // which keep a reference.
  Clients clients(*request.http, request.folder);
  RenewalResult result;
  for (const auto& record : records) {
    // RenewOne replaces this through its reference once it knows the main name.
    std::string label = Utf8FromPath(record.filename());
    try {
      if (RenewOne(record, request, clients, label, out, err, checks)) ++result.renewed;
    } catch (const std::exception& e) {
      result.failures.push_back(label + ": " + ForConsole(e.what()));
      err << label << ": renewal failed: " << ForConsole(e.what()) << '\n';
    }
  }
  // Runs once for the whole folder, not once per certificate. If it throws, the failure is listed
  // but the renewed count stands, as the new files are already saved.
  if (request.afterRenewal && result.renewed > 0) {
    try {
      err << request.afterRenewal() << '\n';
    } catch (const std::exception& e) {
      result.failures.push_back(ForConsole(e.what()));
      err << ForConsole(e.what()) << '\n';
    }
  }
  return result;
}

}  // namespace corvane::certificates::acme
