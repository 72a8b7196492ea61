// corvane-cert revoke: asks the ACME CA that issued a certificate to revoke it.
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

// The two adjacent literals join into one array element, so this is a single usage line; a comma
// between them would make it two.
constexpr std::string_view kUsage[] = {
    "corvane-cert revoke CERT.crt --directory URL|staging|production [--ca-bundle PEM] "
    "[--account-key FILE]"};

constexpr CommandOption kOptions[] = {
    {"--directory", "URL|staging|production", false, "the ACME CA's directory"},
    {"--ca-bundle", "PEM", false, "the certificates the CA's HTTPS server is checked with"},
    {"--account-key", "FILE", false,
     "the ACME account's key (default: account.key beside CERT.crt)"},
};

constexpr std::string_view kRequired[] = {"--directory"};

// Options and operand are checked first, then both files are read, and only then is the client set
// up, so bad input ends the command before the CA is asked for anything. Success shows only in the
// exit code, as nothing is printed here.
int RunRevoke(const Parsed& parsed, const CertCommandSeams& seams) {
  acme::AcmeOptions options = AcmeOptionsOf(parsed);
  // kRevokeCommand lets an empty operand through (EmptyOperand::Allowed), so this check is what
  // refuses it. It stands after AcmeOptionsOf, so an error thrown there is reported ahead of the
  // missing operand.
  if (parsed.name.empty()) throw UsageError{"the CERT.crt is missing"};
  const std::string certificate = ReadWholeFile(parsed.name, "certificate");
  const auto certificatePath = PathFromUtf8(parsed.name);
  // An empty --account-key counts as not given. The default follows the certificate:
  // "certs/site.crt" gives account.key in "certs", while a bare "site.crt" has an empty parent
  // path and gives account.key in the current directory.
  const std::string keyFile = Option(parsed, "--account-key").empty()
                                  ? Utf8FromPath(certificatePath.parent_path() / "account.key")
                                  : Option(parsed, "--account-key");
  const std::string accountKey = ReadWholeFile(keyFile, "account key");
  // The client is built on this object, so it is declared first and thereby destroyed last.
  auto http = HttpClientOf(seams);
  // The options are moved from here and must not be read afterwards.
  acme::AcmeClient client(*http, std::move(options));
  // The key has to be set before Revoke, because an ACME revocation is a signed request.
  client.SetAccountKey(accountKey, {});
  client.Revoke(certificate, 0);
  return kExitDone;
}

int Run(const Parsed& parsed, const CommandContext& context) {
  return RunRevoke(parsed, context.seams);
}

}  // namespace

// constinit makes the compiler reject an initialiser that needs run time, so the table is complete
// before any dynamic initialisation that might read it. The designated initialisers must stay in
// the order in which Command declares its fields.
constinit const Command kRevokeCommand{
    .name = "revoke",
    .summary = "asks the ACME CA to revoke the certificate in CERT.crt",
    .usage = kUsage,
    .usageNote = {},
    .operand = {"CERT.crt", "the CERT.crt is missing", EmptyOperand::Allowed},
    .options = kOptions,
    .required = kRequired,
    .rules = {},
    .run = Run,
};

}  // namespace corvane::certcli
