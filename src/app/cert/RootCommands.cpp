// corvane-cert trust, untrust, trusted: own CAs among the current user's trusted roots.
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

// One line serves trust and untrust; kUntrustCommand refers to it through usageOf instead of
// carrying its own.
constexpr std::string_view kUsage[] = {
    "corvane-cert trust|untrust CA.pfx|CA.crt [--password-file FILE]"};
constexpr std::string_view kTrustedUsage[] = {"corvane-cert trusted"};

constexpr CommandOption kOptions[] = {
    {"--password-file", "FILE", false, "the file that holds the password of a .pfx or .p12"},
};

// Shared by trust and untrust, so both refuse an empty operand with the same words.
constexpr Operand kCaFile{"CA.pfx|CA.crt", "the CA.pfx or CA.crt is missing",
                          EmptyOperand::Refused};

// trust, untrust, trusted: the outcome's text goes to stdout, or to stderr when nothing changed
// for a reason (declined, refused, failed).
int RunRoots(const Parsed& parsed, const CertCommandSeams& seams, std::ostream& out,
             std::ostream& err) {
  // trusted has neither operand nor password, so it skips this check. For the other two, the
  // missing password file is reported before a certificate store is created.
  if (parsed.command != "trusted") {
    std::string extension = PathFromUtf8(parsed.name).extension().string();
    // The extension is lowered so that "CA.PFX" is held to the same rule as "CA.pfx". The cast to
    // unsigned char is needed because std::tolower is undefined for negative values, which the
    // bytes of a non-ASCII name can be where char is signed.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((extension == ".pfx" || extension == ".p12") && !parsed.options.contains("--password-file"))
      throw UsageError{"--password-file is required for a PKCS#12 file"};
  }
  // Owns the system store when no seam supplies one, and stays empty otherwise. It is declared
  // outside the if block because the raw pointer below borrows from it until the function returns.
  std::unique_ptr<platform::CertificateStore> system;
  platform::CertificateStore* store = seams.certificateStore;
  // The real store of the system is created only when the seams bring none, so a caller can run
  // all three commands against a store of its own.
  if (!store) {
    system = platform::CreateSystemCertificateStore();
    store = system.get();
  }
  // Listing ends here, before any password is read; an empty list prints nothing and still exits
  // with kExitDone.
  if (parsed.command == "trusted") {
    for (const auto& root : TrustedAuthorities(*store)) out << RootBlock(root);
    return kExitDone;
  }
  // Stays without a value when no password file is named, as is usual for a .crt, which tells "no
  // password" apart from an empty one.
  std::optional<std::string> password;
  if (const auto file = Option(parsed, "--password-file"); !file.empty())
    password = ReadPassword(file);
  // trusted has already returned, so of the three commands that share Run only untrust is left for
  // the second branch. A further command added to Run would land there too unless it gets its own
  // test.
  const Outcome outcome = parsed.command == "trust"
                              ? TrustAuthority(*store, PathFromUtf8(parsed.name), password)
                              : UntrustAuthority(*store, PathFromUtf8(parsed.name), password);
  (outcome.failed ? err : out) << outcome.text << '\n';
  // The same flag picks the stream and the exit code, so text on stderr goes together with
  // kExitFailed.
  return outcome.failed ? kExitFailed : kExitDone;
}

// All three tables below point here, and RunRoots tells them apart by parsed.command. The strings
// it compares with must therefore match the .name fields.
int Run(const Parsed& parsed, const CommandContext& context) {
  return RunRoots(parsed, context.seams, context.out, context.err);
}

}  // namespace

constinit const Command kTrustCommand{
    .name = "trust",
    .summary = "adds an own CA to the current user's trusted roots",
    .usage = kUsage,
    .usageNote = {},
    .operand = kCaFile,
    .options = kOptions,
    .required = {},
    .rules = {},
    .run = Run,
};

// The empty usage and usageOf belong together: the line under "trust" already names both commands.
constinit const Command kUntrustCommand{
    .name = "untrust",
    .summary = "removes an own CA from the current user's trusted roots",
    .usage = {},
    .usageNote = {},
    .usageOf = "trust",
    .operand = kCaFile,
    .options = kOptions,
    .required = {},
    .rules = {},
    .run = Run,
};

// No operand and no options, which is why RunRoots must not touch parsed.name for this command.
constinit const Command kTrustedCommand{
    .name = "trusted",
    .summary = "lists the own CAs among the current user's trusted roots",
    .usage = kTrustedUsage,
    .usageNote = {},
    .operand = {},
    .options = {},
    .required = {},
    .rules = {},
    .run = Run,
};

}  // namespace corvane::certcli
