// corvane-cert acme: a certificate from an ACME CA, its names proven over HTTP or by DNS records
// set by hand, with the order record renew reads beside it.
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
#include "certificates/acme/OrderFlow.h"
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

// Used only when a new account key is made; a key file that exists is taken as it is.
constexpr int kAccountKeyBits = 2048;

constexpr std::string_view kUsage[] = {
    "corvane-cert acme DOMAIN [--alt NAME]... --contact EMAIL --out DIR [--directory "
    "URL|staging|production]",
    "         [--ca-bundle PEM] [--http-port N] [--dns-manual] [--account-key FILE]",
};

// Only --alt is marked true: it may be repeated and is read as a list with Values, the others as
// one value. The empty value name of --dns-manual goes with an option that is read with Flag.
constexpr CommandOption kOptions[] = {
    {"--alt", "NAME", true, "a further name the certificate is for"},
    {"--contact", "EMAIL", false, "the ACME account's contact address"},
    {"--out", "DIR", false, "the folder the certificate, its key and its order record go to"},
    {"--directory", "URL|staging|production", false,
     "the ACME CA's directory (default: Let's Encrypt's staging)"},
    {"--ca-bundle", "PEM", false, "the certificates the CA's HTTPS server is checked with"},
    {"--http-port", "N", false, "the port the HTTP Challenge is answered on (default 80)"},
    {"--dns-manual", "", false, "prove the names with DNS TXT records set by hand"},
    {"--account-key", "FILE", false, "the ACME account's key (default: account.key in DIR)"},
};

constexpr std::string_view kRequired[] = {"--out", "--contact"};

// A folder made here is the user's alone from its first moment: a renewal trusts the records
// in it. One that exists stays as it is, with a word when others can change it.
void CreateCertificateFolder(const std::filesystem::path& folder, const CertCommandSeams& seams,
                             std::ostream& err) {
  GuardSeams guard(seams);
  try {
    guard.Access().CreatePrivateFolders(folder);
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot create the folder " + Utf8FromPath(folder) + ": " + e.what());
  }
  // This check only informs, so a folder whose writers cannot be found out gives no note and the
  // order goes on.
  try {
    const auto writers =
        guard.Access().OtherWriters(folder, platform::TrustedWriters::UserAndAdministrators);
    if (!writers.empty())
      err << "Note: other accounts can change " << Utf8FromPath(folder) << " ("
          << WritersText(writers)
          << "); corvane-cert renew refuses it when elevated or scheduled.\n";
  } catch (const EOSError&) {
  }
}

// The order of the steps matters. What the command line alone can get wrong is refused first, then
// the port is taken, then the folder and the account key are made, and only then is the CA asked.
// A new check on the options belongs before CreateCertificateFolder, so that a refused run leaves
// no files behind.
int RunAcme(const Parsed& parsed, const CertCommandSeams& seams, std::ostream& out,
            std::ostream& err, std::istream& in) {
  std::vector<std::string> names{parsed.name};
  names.insert(names.end(), parsed.Values("--alt").begin(), parsed.Values("--alt").end());
  names = acme::OrderNames(names);  // the empty or bad names end here, before anything else
  for (const char* extension : {".key", ".crt"})
    CheckFileNameFromName(names.front(), FileStem(names.front()) + extension);
  CheckStemIsItsOwn(names.front());
  acme::Proof proof;
  proof.dnsManual = parsed.Flag("--dns-manual");
  if (const auto port = Option(parsed, "--http-port"); !port.empty()) {
    const int number = Number(port, "--http-port");
    // Must come before the cast to 16 bits, which would quietly turn 65616 into port 80.
    if (number < 1 || number > 65535) throw UsageError{"--http-port must be from 1 to 65535"};
    proof.httpPort = static_cast<std::uint16_t>(number);
  }
  acme::AcmeOptions options = AcmeOptionsOf(parsed);
  if (!proof.dnsManual) {
    for (const auto& name : names)
      if (name.starts_with("*."))
        throw ECertificateError("HTTP Challenge not supported with wildcard (" + name +
                                "): use --dns-manual");
  }
  const auto folder = PathFromUtf8(Option(parsed, "--out"));
  const auto accountKeyPath = Option(parsed, "--account-key").empty()
                                  ? folder / "account.key"
                                  : PathFromUtf8(Option(parsed, "--account-key"));
  std::optional<std::filesystem::path> bundlePath;
  if (const auto bundle = Option(parsed, "--ca-bundle"); !bundle.empty())
    bundlePath = PathFromUtf8(bundle);
  // The account key and the CA bundle may lie in the output folder, so they are named as files to
  // keep. A stem of "account", for example, would put the certificate's key on top of the default
  // account.key.
  CheckOwnFiles(folder, FileStem(names.front()), KeptFiles(folder, accountKeyPath, bundlePath),
                "The name \"" + names.front() + "\" cannot be used");
  // The responder comes first: a taken port ends the run before the server hears of us.
  std::optional<acme::ChallengeResponder> responder;
  // Stays empty for DNS proofs, so no port is opened for them.
  if (!proof.dnsManual) responder.emplace(proof.httpPort);

  CreateCertificateFolder(folder, seams, err);
  // Keys a run stopped half-way left under our temporary names.
  platform::RemoveStaleTemporaries(folder);
  // The account key may lie outside `folder`, so its own folder is swept too. A bare file name
  // such as "my.key" has an empty parent path, and "." takes its place.
  platform::RemoveStaleTemporaries(accountKeyPath.has_parent_path() ? accountKeyPath.parent_path()
                                                                    : std::filesystem::path("."));
  std::string accountKey;
  if (std::filesystem::exists(accountKeyPath)) {
    accountKey = ReadWholeFile(Utf8FromPath(accountKeyPath), "account key");
  } else {
    // The new key is saved before the CA is asked, so an order that fails later does not lose it:
    // the next run finds the file and uses the same account.
    accountKey = acme::GenerateRsaKeyPem(kAccountKeyBits, {});
    WriteWholeFile(accountKeyPath, accountKey, true);
  }

  acme::OrderRecord record;
  record.names = names;
  record.challenge = proof.dnsManual ? "dns-01" : "http-01";
  // Has to be read before `options` is moved into the client below.
  record.directory = options.directoryUrl;
  record.contact = Option(parsed, "--contact");
  record.httpPort = proof.httpPort;
  record.accountKey = RecordedPath(accountKeyPath, folder);
  if (const auto bundle = Option(parsed, "--ca-bundle"); !bundle.empty())
    record.caBundle = RecordedPath(PathFromUtf8(bundle), folder);

  // Each of these uses one declared before it: the client uses *http, the session the client, the
  // events `proof` and `responder`. Locals are destroyed in reverse order, so keep the
  // declarations in this one.
  auto http = HttpClientOf(seams);
  acme::AcmeClient client(*http, std::move(options));
  acme::ClientSession session(client);
  acme::ConsoleOrderEvents events(proof, responder, err, in);
  // When this throws, no certificate file and no order record is written; the account key stays
  // for the next try.
  const acme::Issued issued = acme::OrderCertificate(
      session, {accountKey, record.contact, names, {}, proof.dnsManual}, events);
  const std::string stem = FileStem(names.front());
  // Only the paths of saved files go to `out`; notes and the events of the order are given `err`,
  // so a script can read the output as a list of files.
  for (const auto& path : acme::SaveIssued(folder, stem, issued)) out << Utf8FromPath(path) << '\n';
  // Written last: a record stands for a certificate that was made.
  WriteWholeFile(folder / (stem + std::string(acme::kOrderRecordSuffix)),
                 acme::OrderRecordJson(record), false);
  return kExitDone;
}

int Run(const Parsed& parsed, const CommandContext& context) {
  return RunAcme(parsed, context.seams, context.out, context.err, context.in);
}

}  // namespace

// constinit has the object filled at compile time, so it is ready whatever order static objects
// are set up in. An empty DOMAIN is allowed here because OrderNames refuses it in RunAcme.
constinit const Command kAcmeCommand{
    .name = "acme",
    .summary = "orders a certificate for DOMAIN from an ACME CA and writes its order record",
    .usage = kUsage,
    .usageNote = {},
    .operand = {"DOMAIN", "the DOMAIN is missing", EmptyOperand::Allowed},
    .options = kOptions,
    .required = kRequired,
    .rules = {},
    .run = Run,
};

}  // namespace corvane::certcli
