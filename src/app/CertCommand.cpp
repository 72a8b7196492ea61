/*
 * Turns the arguments of corvane-cert into one certificate task and an exit code. Parse sorts them
 * into a Parsed, RunCertCommand hands that to the command's handler, and its catch blocks turn
 * what is thrown into a message on err and the code to return. The acme command leaves an order
 * record beside the certificate it makes, and renew later reads such records to repeat the order
 * without its options being given again; both go through OrderCertificate and InstallIssued. What
 * touches the system (HTTP, clock, certificate store, task scheduler, services) can be handed in
 * through CertCommandSeams, and a seam left empty means the system's own. Written paths and
 * listings go to out, progress and errors to err.
 */
#include "app/CertCommand.h"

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
#include "certificates/CertificateEngine.h"
#include "certificates/PendingFiles.h"
#include "certificates/RootTrust.h"
#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/ChallengeResponder.h"
#include "certificates/acme/Renewal.h"
#include "core/AsciiText.h"
#include "core/TextFile.h"
#include "core/Utf8Codec.h"
#include "platform/Environment.h"
#include "platform/CertificateStore.h"
#include "platform/Elevation.h"
#include "platform/HttpClient.h"
#include "platform/PrivateFile.h"
#include "platform/ServiceControlManager.h"
#include "platform/TaskScheduler.h"
#include "platform/WriteAccess.h"
#include "scheduler/TaskBrowser.h"

namespace corvane::certcli {
namespace {

using namespace certificates;

// Printed on err after the problem of a UsageError. Parse decides from its own lists what each
// command takes, so an option added there needs its line here too.
constexpr std::string_view kUsage =
    "usage: corvane-cert ca NAME --out DIR --password-file FILE [OPTIONS]\n"
    "       corvane-cert server DOMAIN --ca CA.pfx --ca-password-file FILE --out DIR [--san "
    "NAME]... [OPTIONS]\n"
    "OPTIONS: --bits 1024|2048|3072|4096  --digest "
    "sha1|sha224|sha256|sha384|sha512|sha3-224|sha3-256|sha3-384|"
    "sha3-512\n"
    "         --days N  --serial random|sequential  --country C  --state S  --locality L  --org O  "
    "--unit U\n"
    "         --email E  --cipher none|3des|idea|aes128|aes192|aes256 (ca only)\n"
    "         --permit NAME|CIDR (ca only; one name or range each, repeat it for more)\n"
    "         --client-auth (ca with --permit only: client certificates too, not only servers)\n"
    "       corvane-cert acme DOMAIN [--alt NAME]... --contact EMAIL --out DIR [--directory "
    "URL|staging|production]\n"
    "         [--ca-bundle PEM] [--http-port N] [--dns-manual] [--account-key FILE]\n"
    "       corvane-cert revoke CERT.crt --directory URL|staging|production [--ca-bundle PEM] "
    "[--account-key FILE]\n"
    "       corvane-cert renew DIR [--force] [--then-restart SERVICE] [--scheduled]\n"
    "       corvane-cert renew DIR --schedule [--then-restart SERVICE] | --unschedule\n"
    "       corvane-cert trust|untrust CA.pfx|CA.crt [--password-file FILE]\n"
    "       corvane-cert trusted\n";

// Not derived from std::exception, so the handlers for that type let it pass and it reaches the
// one in RunCertCommand that adds the usage text.
struct UsageError {
  std::string problem;
};

// The options each command takes; every one has a value.
const std::vector<std::string_view> kCommonOptions = {
    "--out",   "--bits",     "--digest", "--days", "--serial", "--country",
    "--state", "--locality", "--org",    "--unit", "--email"};

// The arguments as Parse has sorted them. Values stay as typed; the handler that uses one converts
// it and checks its range.
struct Parsed {
  std::string command;
  // The one argument that does not begin with two dashes: a CA name, a domain, a file or a folder,
  // depending on the command. It stays empty for trusted.
  std::string name;
  // One value per option, under its name with the dashes. The transparent std::less<> lets a
  // string_view be looked up without building a string.
  std::map<std::string, std::string, std::less<>> options;
  // Filled by --san and --alt alike, in the order given. These may be repeated, so they cannot
  // live in options, where a second value is refused.
  std::vector<std::string> sans;
  std::vector<std::string> permits;
  std::set<std::string, std::less<>> flags;  // the options that take no value
  bool Flag(std::string_view flag) const { return flags.contains(flag); }
};

// Parse also uses this to let an empty name through to the handlers of these commands; renew's is
// refused in Parse all the same.
bool IsAcmeCommand(std::string_view command) {
  return command == "acme" || command == "revoke" || command == "renew";
}

// Options that take no value. An entry here says nothing about which command accepts it: Parse
// looks at the command's allowed list first.
const std::vector<std::string_view> kFlags = {"--dns-manual", "--force", "--schedule",
                                              "--unschedule", "--scheduled", "--client-auth"};

// The commands on the current user's trusted roots.
bool IsRootCommand(std::string_view command) {
  // These take a CA file or nothing, and Parse lets them return before the list of required
  // options is looked at.
  return command == "trust" || command == "untrust" || command == "trusted";
}

// Works in three steps: choose the options the command allows, walk the arguments, then look for
// what is missing or contradictory. Values are hardly examined here, so a bad --days or
// --directory shows only when the handler reads it.
Parsed Parse(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError{"no command"};
  Parsed parsed;
  parsed.command = arguments[0];
  if (parsed.command != "ca" && parsed.command != "server" && !IsAcmeCommand(parsed.command) &&
      !IsRootCommand(parsed.command))
    throw UsageError{"unknown command \"" + parsed.command + "\""};
  // ca and server add to the common options below; the other commands start a list of their own,
  // because key size, digest and subject do not apply to them.
  std::vector<std::string_view> allowed = kCommonOptions;
  bool named = false;
  if (parsed.command == "acme") {
    allowed = {"--alt",       "--contact",   "--out",        "--directory",
               "--ca-bundle", "--http-port", "--dns-manual", "--account-key"};
  } else if (parsed.command == "revoke") {
    allowed = {"--directory", "--ca-bundle", "--account-key"};
  } else if (parsed.command == "renew") {
    allowed = {"--force", "--then-restart", "--schedule", "--unschedule", "--scheduled"};
  } else if (IsRootCommand(parsed.command)) {
    allowed = {};
    if (parsed.command != "trusted") allowed = {"--password-file"};
  } else if (parsed.command == "ca") {
    allowed.insert(allowed.end(), {"--password-file", "--cipher", "--permit", "--client-auth"});
  } else {
    allowed.insert(allowed.end(), {"--ca", "--ca-password-file", "--san"});
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Two dashes make an option. An argument such as "-x" has one and is taken for the name.
    if (!argument.starts_with("--")) {
      if (named || parsed.command == "trusted")
        throw UsageError{"unexpected argument \"" + argument + "\""};
      named = true;
      parsed.name = argument;
      // An empty ACME domain is the client's to refuse, with its own words.
      if (parsed.name.empty() && !IsAcmeCommand(parsed.command)) throw UsageError{"empty name"};
      continue;
    }
    std::string option = argument;
    std::optional<std::string> value;
    // Splits at the first "=", so "--org=A=B" gives --org the value "A=B". "--org=" gives it an
    // empty value, which still counts as given and does not take the next argument.
    if (const auto equals = argument.find('='); equals != std::string::npos) {
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Comes before the allowed list, so that the user is told of the file option instead of just
    // "unknown option". The message repeats the option's name without the password typed after it.
    if (option == "--password" || option == "--ca-password") {
      throw UsageError{"passwords are read from files only: use " + option + "-file FILE"};
    }
    if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
      throw UsageError{"unknown option " + option + " for " + parsed.command};
    }
    // A flag ends here without touching the next argument. Giving one twice does no harm, since
    // the set keeps it once.
    if (std::find(kFlags.begin(), kFlags.end(), option) != kFlags.end()) {
      if (value) throw UsageError{option + " takes no value"};
      parsed.flags.insert(option);
      continue;
    }
    // The next argument becomes the value whatever it looks like: "--org --days" sets --org to
    // "--days". The ++i keeps the loop from reading it again as an argument of its own.
    if (!value) {
      if (i + 1 >= arguments.size()) throw UsageError{option + " needs a value"};
      value = arguments[++i];
    }
    if (option == "--san" || option == "--alt") {
      parsed.sans.push_back(*value);
    } else if (option == "--permit") {
      // Kept out of options for the same reason as sans: --permit may be given several times.
      parsed.permits.push_back(*value);
    } else if (!parsed.options.emplace(option, *value).second) {
      throw UsageError{option + " is given twice"};
    }
  }
  // trusted has neither a name nor required options, so the checks below would refuse it wrongly.
  if (parsed.command == "trusted") return parsed;
  // An empty name that was given passes here for acme and revoke, which refuse it later in their
  // own words. renew counts as an ACME command too and therefore needs the last test of its own.
  if (!named || (parsed.name.empty() && !IsAcmeCommand(parsed.command)) ||
      (parsed.command == "renew" && parsed.name.empty()))
    throw UsageError{parsed.command == "ca"          ? "the CA's NAME is missing"
                     : parsed.command == "revoke"    ? "the CERT.crt is missing"
                     : parsed.command == "renew"     ? "the DIR is missing"
                     : IsRootCommand(parsed.command) ? "the CA.pfx or CA.crt is missing"
                                                     : "the DOMAIN is missing"};
  if (IsRootCommand(parsed.command)) {
    std::string extension = PathFromUtf8(parsed.name).extension().string();
    // std::tolower is undefined for negative values other than EOF, and a char above 127 may be
    // negative; hence the cast through unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension decides, in either case of letters: "CA.PFX" needs a password file, "CA.crt"
    // does not.
    if ((extension == ".pfx" || extension == ".p12") && !parsed.options.contains("--password-file"))
      throw UsageError{"--password-file is required for a PKCS#12 file"};
    return parsed;
  }
  // renew has three modes: run now, --schedule and --unschedule. The tests below refuse options
  // that belong to another mode, so that none is accepted and then ignored.
  if (parsed.command == "renew") {
    if (parsed.Flag("--schedule") && parsed.Flag("--unschedule"))
      throw UsageError{"--schedule and --unschedule exclude each other"};
    if (parsed.Flag("--scheduled") && (parsed.Flag("--schedule") || parsed.Flag("--unschedule")))
      throw UsageError{"--scheduled marks the daily task's own runs, not its registration"};
    if (parsed.Flag("--force") && (parsed.Flag("--schedule") || parsed.Flag("--unschedule")))
      throw UsageError{"--force is for one run, not for a schedule"};
    if (parsed.Flag("--unschedule") && parsed.options.contains("--then-restart"))
      throw UsageError{"--unschedule takes no --then-restart"};
    // "--then-restart=" is present but empty. Later code reads an empty service name as "no
    // restart", so without this test the request would be dropped without a word.
    if (const auto found = parsed.options.find("--then-restart");
        found != parsed.options.end() && found->second.empty())
      throw UsageError{"--then-restart needs a service name"};
  }
  // What each command cannot do without. renew has an empty list because its one necessity, the
  // folder, is the name checked above.
  const std::vector<std::string_view> required =
      parsed.command == "ca"       ? std::vector<std::string_view>{"--out", "--password-file"}
      : parsed.command == "acme"   ? std::vector<std::string_view>{"--out", "--contact"}
      : parsed.command == "revoke" ? std::vector<std::string_view>{"--directory"}
      : parsed.command == "renew"
          ? std::vector<std::string_view>{}
          : std::vector<std::string_view>{"--out", "--ca", "--ca-password-file"};
  // Looks at presence and reports the first one missing, in the order of the list.
  for (const auto& option : required) {
    if (!parsed.options.contains(option)) throw UsageError{std::string(option) + " is required"};
  }
  return parsed;
}

// An absent option and one given an empty value both come back as empty text. Callers that test
// empty() treat the two alike; where the difference matters, ask options.contains as Parse does.
std::string Option(const Parsed& parsed, std::string_view name) {
  const auto found = parsed.options.find(name);
  return found == parsed.options.end() ? std::string() : found->second;
}

// Takes the whole text or nothing. from_chars stops at the first character it cannot use, so "12x"
// leaves end before the text's end and is refused; it skips neither blanks nor a plus sign, so "
// 5" and "+5" fail too. A number too large for int sets the error. "-5" is accepted, so each
// caller checks its own range.
int Number(const std::string& text, std::string_view option) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw UsageError{std::string(option) + " takes a number, not \"" + text + "\""};
  }
  return value;
}

// Shared by ca and server. An option that was not given leaves the default in options untouched,
// except for the subject fields at the end, which are set each time and become empty when absent.
void ReadOptions(const Parsed& parsed, CertificateOptions& options) {
  if (const auto bits = Option(parsed, "--bits"); !bits.empty()) {
    options.keyBits = Number(bits, "--bits");
    if (!IsKeySize(options.keyBits)) throw UsageError{"--bits must be 1024, 2048, 3072 or 4096"};
  }
  if (const auto digest = Option(parsed, "--digest"); !digest.empty()) {
    const auto found = DigestFromName(digest);
    if (!found) throw UsageError{"unknown --digest \"" + digest + "\""};
    options.digest = *found;
  }
  // Reading the text as a number and checking its range are separate steps: "0" and "-1" pass
  // Number and are refused here.
  if (const auto days = Option(parsed, "--days"); !days.empty()) {
    options.validityDays = Number(days, "--days");
    if (options.validityDays < 1 || options.validityDays > kMaxValidityDays) {
      throw UsageError{"--days must be from 1 to " + std::to_string(kMaxValidityDays)};
    }
  }
  if (const auto serial = Option(parsed, "--serial"); !serial.empty()) {
    if (serial == "random") {
      options.serial = SerialType::Random;
    } else if (serial == "sequential") {
      options.serial = SerialType::Sequential;
    } else {
      throw UsageError{"--serial must be random or sequential"};
    }
  }
  // Taken over without a check in this function; an absent part of the subject becomes empty text.
  options.subject.country = Option(parsed, "--country");
  options.subject.state = Option(parsed, "--state");
  options.subject.locality = Option(parsed, "--locality");
  options.subject.organization = Option(parsed, "--org");
  options.subject.unit = Option(parsed, "--unit");
  options.subject.email = Option(parsed, "--email");
}

// Opened as binary so that the bytes reach PasswordFromFileBytes unchanged; text mode on Windows
// would translate line ends first. The file name goes along for its messages.
std::string ReadPassword(const std::string& file) {
  std::ifstream in(PathFromUtf8(file), std::ios::binary);
  if (!in) throw ECertificateError("Cannot read the password file " + file);
  return PasswordFromFileBytes(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), file);
}

// The texts keep the settings page's LF CR line breaks; a terminal or a log file wants LF.
std::string ForConsole(std::string text) {
  // "a\n\rb" becomes "a\nb". The search goes on from the same line feed, so a second carriage
  // return behind it is found and dropped as well, while a "\r\n" pair standing alone is left as
  // it is.
  for (std::size_t at = 0; (at = text.find("\n\r", at)) != std::string::npos;)
    text.erase(at + 1, 1);
  return text;
}

// Reads bytes without translating line ends. The word in what serves the error message alone, for
// example "account key".
std::string ReadWholeFile(const std::string& file, std::string_view what) {
  std::ifstream in(PathFromUtf8(file), std::ios::binary);
  if (!in) throw ECertificateError("Cannot read the " + std::string(what) + " " + file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file at once; keys are closed to other users from their first byte.
void WriteWholeFile(const std::filesystem::path& path, const std::string& text, bool secret) {
  // The system's error is wrapped so that the message tells which file could not be written.
  try {
    platform::ReplaceFileWith(
        path, text, secret ? platform::FileAccess::OwnerOnly : platform::FileAccess::Default);
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot write " + Utf8FromPath(path) + ": " + e.what());
  }
}

// Without --directory the staging server is used, so an acme run has to ask for production by
// name. revoke cannot fall into that default by leaving the option out, because Parse requires it
// there.
std::string DirectoryUrl(const Parsed& parsed) {
  const std::string directory = Option(parsed, "--directory");
  if (directory.empty() || directory == "staging") return std::string(acme::kStagingDirectory);
  if (directory == "production") return std::string(acme::kProductionDirectory);
  if (!acme::IsHttpsUrl(directory))
    throw UsageError{"--directory takes an https:// URL, staging or production"};
  return directory;
}

// Reads the bundle file as well as the options, so a bundle that is missing or of the wrong kind
// ends the run before any request is sent.
acme::AcmeOptions AcmeOptionsOf(const Parsed& parsed) {
  acme::AcmeOptions options;
  options.directoryUrl = DirectoryUrl(parsed);
  if (const auto bundle = Option(parsed, "--ca-bundle"); !bundle.empty()) {
    options.caBundlePem = ReadWholeFile(bundle, "CA bundle");
    // Finds a file of the wrong format, such as binary DER, while its name can still be put in the
    // message. Text before the marker does not matter, and what follows it is not examined here.
    if (options.caBundlePem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      throw ECertificateError("The CA bundle " + bundle + " holds no PEM certificate.");
  }
  return options;
}

// The file name of a domain's certificate and key: a wildcard's "*" cannot be in a file name.
std::string FileStem(const std::string& domain) {
  // "*.a.test" loses its first two characters and becomes "_wildcard.a.test"; other names are used
  // unchanged. CheckStemIsItsOwn must refuse whatever prefix is used here.
  return domain.starts_with("*.") ? "_wildcard." + domain.substr(2) : domain;
}

// "_wildcard.a.test" would have the files of "*.a.test" and write over them.
void CheckStemIsItsOwn(const std::string& domain) {
  // Must be the same prefix that FileStem writes, or two different names could share one set of
  // files.
  constexpr std::string_view kWildcardStem = "_wildcard.";
  if (domain.starts_with(kWildcardStem))
    throw ECertificateError("The name \"" + domain +
                            "\" cannot be used: its files would be those of *." +
                            domain.substr(kWildcardStem.size()) + " (" + domain + ".crt, .key).");
}

// ---- the files beside a certificate's ----

// A file of the folder that a certificate's own files must never be written over.
struct KeptFile {
  std::filesystem::path path;
  std::string what;  // "the ACME account key"
};

// Whether two paths are one file as Windows reads names (letters in either case, a name's
// trailing dots and blanks dropped), or, for files that exist, one file under two names (a link,
// a hard link, a short 8.3 name). Linux keeps "Account.key" and "account.key" apart, but the
// folder may be on a share or copied to Windows: they are taken for one file everywhere.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The file system can see that two names are one file only when the files are there. A
  // certificate not yet written has to be judged by its spelling, so a failure or a "no" here goes
  // on to the comparison below.
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) return true;
  // Turns a path into a spelling that can be compared: absolute, without "." and "..", with links
  // followed, each part trimmed and in lower case. "Certs/Account.key." and "certs/account.key" in
  // one working folder end up the same.
  const auto folded = [](const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(path, ignored).lexically_normal();
    // Follows links in the part of the path that exists and keeps the rest as written, so it also
    // serves for files still to be made. If it fails, the purely textual form stays.
    if (auto real = std::filesystem::weakly_canonical(full, ignored); !ignored) full = real;
    std::string spelling;
    for (const auto& part : full) {
      std::string name = Utf8FromPath(part);
      // These two consist of dots alone and would be trimmed to nothing.
      if (name != "." && name != "..")
        while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
      for (char& c : name) c = text::LowerAscii(c);
      // The slash after each part keeps the boundaries: without it "ab/c" and "a/bc" would compare
      // equal.
      spelling += name + '/';
    }
    return spelling;
  };
  return folded(a) == folded(b);
}

// The folder's account key is account.key unless --account-key names another; both are kept,
// so that no later run into the folder without --account-key takes a certificate's key for the
// account's.
std::vector<KeptFile> KeptFiles(const std::filesystem::path& folder,
                                const std::filesystem::path& accountKey,
                                const std::optional<std::filesystem::path>& caBundle) {
  // Without --account-key both entries are the same path. CheckOwnFiles takes the first match, so
  // the message then speaks of "the ACME account key".
  std::vector<KeptFile> kept{{accountKey, "the ACME account key"},
                             {folder / "account.key", "the folder's ACME account key"}};
  // Present only when a bundle is used; an empty path in the list would be compared like a real
  // one.
  if (caBundle) kept.push_back({*caBundle, "the CA bundle"});
  return kept;
}

// Refuses, before anything is written or asked of the server, a certificate whose certificate,
// key or order record would replace one of `kept` (a certificate named "account" would write its
// key over the account's). `refusal` begins the message: 'The name "account" cannot be used'.
void CheckOwnFiles(const std::filesystem::path& folder, const std::string& stem,
                   const std::vector<KeptFile>& kept, const std::string& refusal) {
  // These have to match what InstallIssued and the writing of the order record produce. A further
  // file written from the stem needs its entry here, or it could replace a kept file unnoticed.
  const std::pair<std::string, std::string> own[] = {
      {".key", "its key"},
      {".crt", "its certificate"},
      {std::string(acme::kOrderRecordSuffix), "its order record"}};
  for (const auto& [suffix, what] : own) {
    const auto file = folder / PathFromUtf8(stem + suffix);
    for (const auto& other : kept)
      if (SameFile(file, other.path))
        throw ECertificateError(refusal + ": " + what + " " + Utf8FromPath(file) +
                                " would be written over " + other.what + " " +
                                Utf8FromPath(other.path) + ".");
  }
}

// The caller owns the client. It has to outlive the AcmeClient it is handed to, so callers declare
// it first.
std::unique_ptr<platform::HttpClient> HttpClientOf(const CertCommandSeams& seams) {
  return seams.http ? seams.http() : platform::CreateSystemHttpClient();
}

// The seams a renewal's checks ask: the caller's, or the system's.
class GuardSeams {
 public:
  // Makes nothing yet. The system's objects are built on first use, so a run that asks for neither
  // creates neither.
  explicit GuardSeams(const CertCommandSeams& seams)
      : elevation_(seams.elevation), access_(seams.writeAccess) {}
  platform::Elevation& Elevation() {
    // Makes the system's object once and points elevation_ at it, so later calls return the same
    // one. When the caller gave a seam, the owning pointer stays null.
    if (!elevation_) elevation_ = (ownElevation_ = platform::CreateSystemElevation(nullptr)).get();
    return *elevation_;
  }
  platform::WriteAccess& Access() {
    if (!access_) access_ = (ownAccess_ = platform::CreateSystemWriteAccess()).get();
    return *access_;
  }

 private:
  platform::Elevation* elevation_;
  platform::WriteAccess* access_;
  // Own what was made on demand. The references handed out are good only as long as this object,
  // which is why RunRenew keeps its guard alive through the whole loop over the records.
  std::unique_ptr<platform::Elevation> ownElevation_;
  std::unique_ptr<platform::WriteAccess> ownAccess_;
};

// Used only when there is no account key file yet; otherwise the key in the file is taken,
// whatever its size.
constexpr int kAccountKeyBits = 2048;
// For the certificate's own key, which OrderCertificate makes anew for each order, renewals
// included.
constexpr int kDomainKeyBits = 2048;

// What an order needs besides the client: how its names are proven.
struct Proof {
  // False means http-01 with a responder in this process; true means dns-01 with records that a
  // person sets.
  bool dnsManual = false;
  // Where the responder listens. An ACME server asks for http-01 answers on port 80 of the name,
  // so another port works only when something forwards port 80 to it.
  std::uint16_t httpPort = 80;
};

// A certificate chain and the private key made for it, both as text. They are useless apart, so
// they travel and are installed as a pair.
struct Issued {
  std::string chain;
  std::string key;
};

// Orders a certificate for the names and waits for its chain. With http-01 the responder is
// started here unless the caller started it already.
Issued OrderCertificate(acme::AcmeClient& client, const std::vector<std::string>& names,
                        const Proof& proof, const std::string& replaces,
                        std::optional<acme::ChallengeResponder>& responder, std::ostream& err,
                        std::istream& in) {
  // In a renewal the port is taken here, before an order exists at the server. RunAcme has started
  // its responder already and passes it in.
  if (!proof.dnsManual && !responder) responder.emplace(proof.httpPort);
  // replaces is the renewal id of the certificate being renewed; it is empty for a first
  // certificate or when the old one could not be read.
  acme::Order order = client.NewOrder(names, replaces);
  const std::string wanted = proof.dnsManual ? "dns-01" : "http-01";
  // Collected first and submitted after the loop, because each name's answer has to be in place
  // before the server is told to look.
  std::vector<acme::Challenge> toSubmit;
  for (const auto& authorization : order.authorizations) {
    // A name the server still counts as proven, from an earlier order for instance, needs no new
    // challenge.
    if (authorization.status != "pending") continue;
    const auto found =
        std::find_if(authorization.challenges.begin(), authorization.challenges.end(),
                     [&](const acme::Challenge& c) { return c.type == wanted; });
    // The server chooses which challenges it offers. One name without the wanted type ends the
    // whole order, since a certificate covers its names together.
    if (found == authorization.challenges.end())
      throw acme::AcmeError("no " + std::string(proof.dnsManual ? "DNS" : "HTTP") +
                            " Challenge found for " + authorization.identifier);
    if (proof.dnsManual) {
      err << acme::DnsRecordName(authorization.identifier) << " TXT " << found->dnsValue << '\n';
    } else {
      responder->Publish(found->token, found->keyAuthorization, authorization.identifier);
    }
    toSubmit.push_back(*found);
  }
  // With nothing pending there is no record to set, so nobody is asked to press Enter. std::endl
  // flushes the request before the program starts to wait.
  if (proof.dnsManual && !toSubmit.empty()) {
    err << "Set the TXT records above, then press Enter." << std::endl;
    std::string line;
    // End of input is not a confirmation: submitting then would have the server check records that
    // may not be there and fail the order.
    if (!std::getline(in, line))
      throw ECertificateError("Standard input ended before the records were confirmed.");
  }
  // The server may check as soon as it is told, so this comes after the answers are published or
  // the records confirmed.
  for (const auto& challenge : toSubmit) client.Submit(challenge);
  order = client.WaitUntilSettled(order.url);
  // Ready means the names are proven and the order awaits its signing request; Valid means it has
  // already been issued. Any other state ends the order, with the server's own problem text when
  // it gave one.
  if (order.status != acme::OrderStatus::Ready && order.status != acme::OrderStatus::Valid) {
    std::string text = acme::OrderStatusMessage(order.status, order.url);
    if (!order.problem.empty()) text += ": " + order.problem;
    throw acme::AcmeError(text);
  }
  responder.reset();  // validated: nothing needs to listen any more
  Issued issued;
  // Made after the names are proven, so a failed order costs no key generation. Nothing here
  // writes to disk: when Finalize throws, the key is lost and the files in the folder stay as they
  // were.
  issued.key = acme::GenerateRsaKeyPem(kDomainKeyBits, {});
  issued.chain = client.Finalize(order.url, issued.key, {});
  return issued;
}

// The certificate and its key go in together: a server never finds a new certificate beside
// the old key. Prints the paths written.
void InstallIssued(const std::filesystem::path& folder, const std::string& stem,
                   const Issued& issued, std::ostream& out) {
  // First issue and renewal both come through here, so a renewal writes to the same two names as
  // long as the stem is the same.
  PendingFiles pending(folder);
  pending.Add(stem + ".crt", issued.chain, false);
  pending.Add(stem + ".key", issued.key, true);
  for (const auto& path : pending.Commit()) out << Utf8FromPath(path) << '\n';
}

// A path for the order record: relative to the record's folder when it lies in it, so that a
// copied folder keeps working; absolute otherwise, so that a task started elsewhere finds it.
std::string RecordedPath(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // With the folder "certs", "certs/account.key" is recorded as "account.key", while "keys/my.key"
  // is recorded with its full path. ResolveRecorded undoes this.
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  const auto base = std::filesystem::absolute(folder, error);
  // Without a working absolute path the two cannot be compared, so the path is recorded as it was
  // given.
  if (error) return Utf8FromPath(path);
  // Only a file directly in the folder is recorded by name; one in a folder below it gets its full
  // path.
  if (absolute.parent_path() == base) return Utf8FromPath(absolute.filename());
  return Utf8FromPath(absolute.lexically_normal());
}

std::filesystem::path ResolveRecorded(const std::string& path,
                                      const std::filesystem::path& folder) {
  // A relative path counts from the record's folder and not from the working directory, which may
  // be another one when the daily task runs. "account.key" in "/srv/certs" gives
  // "/srv/certs/account.key".
  const auto recorded = PathFromUtf8(path);
  return recorded.is_absolute() ? recorded : folder / recorded;
}

// A folder made here is the user's alone from its first moment: a renewal trusts the records
// in it. One that exists stays as it is, with a word when others can change it.
void CreateCertificateFolder(const std::filesystem::path& folder, const CertCommandSeams& seams,
                             std::ostream& err) {
  // Failing to make the folder ends the run, because the account key and the certificate are to go
  // there. The look at who can change it afterwards is only a note.
  GuardSeams guard(seams);
  try {
    guard.Access().CreatePrivateFolders(folder);
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot create the folder " + Utf8FromPath(folder) + ": " + e.what());
  }
  // If the rights cannot be read, the note is left out and the certificate is still made; a
  // guarded renewal does its own check and does not rely on this one.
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

int RunAcme(const Parsed& parsed, const CertCommandSeams& seams, std::ostream& out,
            std::ostream& err, std::istream& in) {
  // Goes from what costs nothing to what cannot be undone: names and options, the port, the
  // folder, the account key, the order, the files. Keep checks that need no network above the
  // responder, so that a mistake in the options leaves no trace.
  std::vector<std::string> names{parsed.name};
  names.insert(names.end(), parsed.sans.begin(), parsed.sans.end());
  names = acme::OrderNames(names);  // the empty or bad names end here, before anything else
  // The first name gives the files their stem, so it has to make a usable file name with either
  // extension; the other names appear only inside the certificate and the record.
  for (const char* extension : {".key", ".crt"})
    CheckFileNameFromName(names.front(), FileStem(names.front()) + extension);
  CheckStemIsItsOwn(names.front());
  Proof proof;
  proof.dnsManual = parsed.Flag("--dns-manual");
  if (const auto port = Option(parsed, "--http-port"); !port.empty()) {
    const int number = Number(port, "--http-port");
    // Checked as an int before the cast: 65616 would otherwise wrap round to 80 and pass for the
    // standard port.
    if (number < 1 || number > 65535) throw UsageError{"--http-port must be from 1 to 65535"};
    proof.httpPort = static_cast<std::uint16_t>(number);
  }
  acme::AcmeOptions options = AcmeOptionsOf(parsed);
  // ACME proves a wildcard through DNS only. The other names are looked at too, since a wildcard
  // may have come in through --alt.
  if (!proof.dnsManual) {
    for (const auto& name : names)
      if (name.starts_with("*."))
        throw ECertificateError("HTTP Challenge not supported with wildcard (" + name +
                                "): use --dns-manual");
  }
  const auto folder = PathFromUtf8(Option(parsed, "--out"));
  // Without --account-key the key lives in the output folder, where revoke looks for it by
  // default.
  const auto accountKeyPath = Option(parsed, "--account-key").empty()
                                  ? folder / "account.key"
                                  : PathFromUtf8(Option(parsed, "--account-key"));
  std::optional<std::filesystem::path> bundlePath;
  if (const auto bundle = Option(parsed, "--ca-bundle"); !bundle.empty())
    bundlePath = PathFromUtf8(bundle);
  CheckOwnFiles(folder, FileStem(names.front()), KeptFiles(folder, accountKeyPath, bundlePath),
                "The name \"" + names.front() + "\" cannot be used");
  // The responder comes first: a taken port ends the run before the server hears of us.
  std::optional<acme::ChallengeResponder> responder;
  if (!proof.dnsManual) responder.emplace(proof.httpPort);

  CreateCertificateFolder(folder, seams, err);
  // Keys a run stopped half-way left under our temporary names.
  platform::RemoveStaleTemporaries(folder);
  // A bare file name such as "my.key" has no parent path, and its folder is then the current one.
  platform::RemoveStaleTemporaries(accountKeyPath.has_parent_path() ? accountKeyPath.parent_path()
                                                                    : std::filesystem::path("."));
  std::string accountKey;
  // An existing key is used again, so later runs into the folder keep the same ACME account.
  if (std::filesystem::exists(accountKeyPath)) {
    accountKey = ReadWholeFile(Utf8FromPath(accountKeyPath), "account key");
  } else {
    accountKey = acme::GenerateRsaKeyPem(kAccountKeyBits, {});
    // Saved before Register: if the run fails later, the key of an account the server already
    // knows is not lost.
    WriteWholeFile(accountKeyPath, accountKey, true);
  }

  // Gathers what renew needs to repeat this order. It is filled now but written only at the end.
  acme::OrderRecord record;
  record.names = names;
  record.challenge = proof.dnsManual ? "dns-01" : "http-01";
  // The resolved URL rather than the word "staging" or "production". It has to be copied before
  // options is moved into the client below.
  record.directory = options.directoryUrl;
  record.contact = Option(parsed, "--contact");
  record.httpPort = proof.httpPort;
  record.accountKey = RecordedPath(accountKeyPath, folder);
  if (const auto bundle = Option(parsed, "--ca-bundle"); !bundle.empty())
    record.caBundle = RecordedPath(PathFromUtf8(bundle), folder);

  auto http = HttpClientOf(seams);
  acme::AcmeClient client(*http, std::move(options));
  client.SetAccountKey(accountKey, {});
  client.Register(record.contact);
  // The empty argument is the certificate being replaced: a first order has none. The responder
  // started above is handed over and closed once the names are proven.
  const Issued issued = OrderCertificate(client, names, proof, {}, responder, err, in);
  const std::string stem = FileStem(names.front());
  InstallIssued(folder, stem, issued, out);
  // Written last: a record stands for a certificate that was made.
  WriteWholeFile(folder / (stem + std::string(acme::kOrderRecordSuffix)),
                 acme::OrderRecordJson(record), false);
  return kExitDone;
}

// trust, untrust, trusted: the outcome's text goes to stdout, or to stderr when nothing changed
// for a reason (declined, refused, failed).
int RunRoots(const Parsed& parsed, const CertCommandSeams& seams, std::ostream& out,
             std::ostream& err) {
  // Owns the store only when it was made here; store itself is a plain pointer to that one or to
  // the caller's.
  std::unique_ptr<platform::CertificateStore> system;
  platform::CertificateStore* store = seams.certificateStore;
  if (!store) {
    system = platform::CreateSystemCertificateStore();
    store = system.get();
  }
  // Only lists, so it returns before the file and password, which this command does not have, are
  // looked at.
  if (parsed.command == "trusted") {
    for (const auto& root : TrustedAuthorities(*store)) out << RootBlock(root);
    return kExitDone;
  }
  // Stays unset when no password file was given, which is not the same as an empty password.
  std::optional<std::string> password;
  if (const auto file = Option(parsed, "--password-file"); !file.empty())
    password = ReadPassword(file);
  const Outcome outcome = parsed.command == "trust"
                              ? TrustAuthority(*store, PathFromUtf8(parsed.name), password)
                              : UntrustAuthority(*store, PathFromUtf8(parsed.name), password);
  (outcome.failed ? err : out) << outcome.text << '\n';
  return outcome.failed ? kExitFailed : kExitDone;
}

int RunRevoke(const Parsed& parsed, const CertCommandSeams& seams) {
  acme::AcmeOptions options = AcmeOptionsOf(parsed);
  // Parse lets an empty name pass for the ACME commands. RunRevoke has to stop it here, before it
  // is taken for a path.
  if (parsed.name.empty()) throw UsageError{"the CERT.crt is missing"};
  const std::string certificate = ReadWholeFile(parsed.name, "certificate");
  const auto certificatePath = PathFromUtf8(parsed.name);
  // By default the key beside the certificate is used: "certs/a.test.crt" leads to
  // "certs/account.key", where acme puts it. A certificate made with --account-key needs the
  // option again here.
  const std::string keyFile = Option(parsed, "--account-key").empty()
                                  ? Utf8FromPath(certificatePath.parent_path() / "account.key")
                                  : Option(parsed, "--account-key");
  const std::string accountKey = ReadWholeFile(keyFile, "account key");
  auto http = HttpClientOf(seams);
  acme::AcmeClient client(*http, std::move(options));
  client.SetAccountKey(accountKey, {});
  client.Revoke(certificate, 0);
  return kExitDone;
}

// ---- renew ----

acme::Clock::time_point Now(const CertCommandSeams& seams) {
  return seams.now ? seams.now() : acme::Clock::now();
}

// The clients of one run, one per directory and bundle: each directory is read once.
class Clients {
 public:
  // The folder is kept to find the bundles that records name by relative path.
  Clients(const CertCommandSeams& seams, const std::filesystem::path& folder)
      : http_(HttpClientOf(seams)), folder_(folder) {}

  acme::AcmeClient& For(const acme::OrderRecord& record) {
    // Records with the same directory but different bundles get clients of their own, because the
    // bundle is part of a client's options. The line break keeps the two halves of the key apart.
    const std::string key = record.directory + '\n' + record.caBundle;
    // operator[] leaves an empty entry behind when the bundle cannot be read and ReadWholeFile
    // throws. The test for null then makes the next record with this key try again instead of
    // using a client that is not there.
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
  // Declared before clients_, so it is destroyed after them: the clients were made with a
  // reference to it.
  std::unique_ptr<platform::HttpClient> http_;
  std::filesystem::path folder_;
  std::map<std::string, std::unique_ptr<acme::AcmeClient>> clients_;
};

std::vector<std::filesystem::path> OrderRecordsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> records;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = Utf8FromPath(entry.path().filename());
    // The name must be longer than the suffix, so that RenewOne is left with a stem of at least
    // one character when it cuts the suffix off.
    if (entry.is_regular_file(error) && name.size() > acme::kOrderRecordSuffix.size() &&
        name.ends_with(acme::kOrderRecordSuffix))
      records.push_back(entry.path());
  }
  if (error)
    throw ECertificateError("Cannot read the folder " + Utf8FromPath(folder) + ": " +
                            error.message());
  // Directories are listed in no fixed order; sorting makes the renewals and their messages come
  // in the same order each run.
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
  // Decides first and touches the files last. Whatever throws before InstallIssued leaves the old
  // certificate and key in place, and RunRenew lists it as this record's failure.
  const auto folder = recordFile.parent_path();
  std::string stem = Utf8FromPath(recordFile.filename());
  // The record's file name gives the stem, not the first name inside it, so the certificate
  // renewed is the one lying beside the record.
  stem.resize(stem.size() - acme::kOrderRecordSuffix.size());
  // Before the record is read, because it names the server, the key file and the bundle that are
  // used below. Without a guard this check and the one on the named files are skipped.
  if (guard) RequireOwnRecord(*guard, recordFile);
  const acme::OrderRecord record = acme::ParseOrderRecord(
      ReadWholeFile(Utf8FromPath(recordFile), "order record"), Utf8FromPath(recordFile));
  // Hands the domain to the caller while the work goes on, so that a failure from here on is
  // reported under that name; before this line the label is the record's file name.
  label = record.names.front();
  if (guard) RequireOwnRecordFiles(*guard, record, folder);
  std::optional<std::filesystem::path> bundle;
  if (!record.caBundle.empty()) bundle = ResolveRecorded(record.caBundle, folder);
  // Done again although acme did it: the record is a file that may have been copied, renamed or
  // edited since.
  CheckOwnFiles(folder, stem, KeptFiles(folder, ResolveRecorded(record.accountKey, folder), bundle),
                "The order record " + Utf8FromPath(recordFile.filename()) + " is not renewed");
  const auto certificateFile = folder / (stem + ".crt");

  // Stays empty when there is no certificate, or when its contents cannot be understood. Either
  // way a new one is ordered, without an id to replace.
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
  // The first decision needs no network. When the certificate is due already or --force is given,
  // the server is not asked for a renewal window.
  auto decision = acme::DecideRenewal(facts, std::nullopt, now, force, 0);
  std::optional<acme::RenewalWindow> window;
  // facts is read here without a test, and so is notAfter below. Both rely on DecideRenewal
  // answering "renew" whenever there are no facts.
  if (!decision.renew && !facts->renewalId.empty()) {
    // The CA may want it sooner (a mass revocation ahead); without an answer our own rule holds.
    try {
      window = client.RenewalInfo(facts->renewalId);
    } catch (const acme::AcmeError& e) {
      err << label << ": no renewal information (" << e.what() << "); deciding by its lifetime.\n";
    }
    // Runs whether or not the server answered: without a window the lifetime decides again, as it
    // did above.
    decision =
        acme::DecideRenewal(facts, window, now, force, acme::WindowPointFor(facts->renewalId));
  }
  if (!decision.renew) {
    err << label << ": current until " << acme::TimeText(facts->notAfter) << ", due from "
        << acme::TimeText(decision.dueFrom) << ".\n";
    return false;
  }
  err << label << ": renewing: " << acme::ReasonText(decision.reason) << ".\n";
  // Nobody is there to set new DNS records, so this ends in an error. It comes after the decision,
  // so such a certificate is reported as failed only once it is due and not on each daily run.
  if (record.challenge == "dns-01")
    throw ECertificateError(
        "its names are proven with DNS records set by hand: run corvane-cert acme with "
        "--dns-manual again.");
  const std::string accountKey =
      ReadWholeFile(Utf8FromPath(ResolveRecorded(record.accountKey, folder)), "account key");
  // The client may have served the record before this one, which can belong to another account, so
  // the key is set each time.
  client.SetAccountKey(accountKey, {});
  client.Register(record.contact);
  Proof proof;
  proof.httpPort = static_cast<std::uint16_t>(record.httpPort);
  std::optional<acme::ChallengeResponder> responder;
  // An empty stream in place of the console. http-01 reads no input, and a read would end at once
  // instead of waiting for a key that nobody presses.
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
    // This check and the one on the named files stand outside the try block, so that their refusal
    // stops the scheduling; only a record that cannot be read is passed over.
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
  // Tested first, so that an unelevated user gets the explanation instead of a bare access error
  // from the copying below.
  if (!guard.Elevation().IsElevated())
    throw ECertificateError(
        "A task that restarts a service runs with the highest privileges, so it must start a "
        "copy of corvane-cert that only administrators can change; only an elevated "
        "corvane-cert can put it there. Run this from an elevated prompt (Run as "
        "administrator). Nothing was registered.");
  try {
    // The path returned is that of the copy, and it is the one the task has to start.
    return Utf8FromPath(guard.Access().InstallAdministratorsCopy(PathFromUtf8(program)));
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot put a copy of " + program +
                            " where only administrators can change it: " + e.what());
  }
}

int RunSchedule(const Parsed& parsed, const std::filesystem::path& folder,
                const CertCommandSeams& seams, std::ostream& err) {
  // Serves --schedule and --unschedule together, because both have to arrive at the same task name
  // from the same folder.
  std::unique_ptr<platform::TaskScheduler> own;
  platform::TaskScheduler* scheduler = seams.scheduler;
  if (scheduler == nullptr) scheduler = (own = platform::CreateSystemTaskScheduler()).get();
  // One folder, one task, however it was written: "certs", "certs\" and its full path.
  std::error_code error;
  auto full = std::filesystem::absolute(folder, error).lexically_normal();
  // "certs/" ends in an empty file name, and its parent is "certs" without the slash. A root such
  // as "C:\" has no file name either, but nothing after the root, and is left as it is.
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  const std::string absolute = Utf8FromPath(full);
  const std::string name = RenewalTaskName(absolute);
  const std::string path = std::string(scheduler::kRootFolder) + name;
  if (parsed.Flag("--unschedule")) {
    // Nothing to remove counts as done, so --unschedule can be repeated.
    if (!scheduler::TaskExistsAtPath(*scheduler, path)) {
      err << "No daily renewal task for " << absolute << " (\"" << name << "\").\n";
      return kExitDone;
    }
    scheduler->DeleteTask(std::string(scheduler::kRootFolder), name);
    err << "Removed the daily task \"" << name << "\".\n";
    return kExitDone;
  }
  // Only scheduling needs the folder to exist; removing the task has returned above.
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
    // Keeps the program that was run, before the variable is replaced by the administrators' copy.
    // Without a service to restart there is neither a copy nor this entry.
    request.registeredBy = program;
    program = AdministratorsProgram(guard, program);
  }
  request.program = program;
  // Gives 0 to 1439, a random minute of the day, so that machines scheduled this way do not all
  // ask the CA at the same time.
  request.minuteOfDay = static_cast<int>(std::random_device()() % (24 * 60));
  // The day is cut off in UTC, so near midnight the start date can differ from the local one.
  const auto today = std::chrono::floor<std::chrono::days>(Now(seams));
  const std::chrono::year_month_day date{today};
  char start[48];
  // Zeros fill the month and day, as in "2031-04-07".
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
  // The same minute as clock time: 125 is 2 hours and 5 minutes and prints as "02:05".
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
  // Null means that nothing is checked. It points into guard, which therefore has to stay alive
  // until the loop is done.
  platform::WriteAccess* checks = nullptr;
  // An ordinary run by hand skips the checks. A scheduled or elevated one must not act on files
  // that other accounts can change, so the folder is tested before it is even listed.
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
  // Each record has its own try block, so that one failure does not keep the others from being
  // renewed.
  for (const auto& record : records) {
    std::string label = Utf8FromPath(record.filename());
    try {
      if (RenewOne(record, parsed, seams, clients, label, out, err, checks)) ++renewed;
    } catch (const std::exception& e) {
      // Kept to be listed once more at the end, where failures are easier to find than between the
      // messages of the other certificates.
      failures.push_back(label + ": " + ForConsole(e.what()));
      err << label << ": renewal failed: " << ForConsole(e.what()) << '\n';
    }
  }
  // One restart after the loop, however many certificates changed, and none when nothing was
  // renewed. A failure of some records does not prevent it, since the others have new files to
  // load.
  if (const auto service = Option(parsed, "--then-restart"); !service.empty() && renewed > 0) {
    std::unique_ptr<platform::ServiceControlManager> own;
    platform::ServiceControlManager* manager = seams.services;
    if (manager == nullptr) manager = (own = platform::CreateSystemServiceControlManager()).get();
    try {
      err << RestartRunningService(*manager, service) << '\n';
    } catch (const std::exception& e) {
      // The new certificates stay in place, but the run counts as failed, because the service may
      // still be using the old ones.
      failures.push_back(ForConsole(e.what()));
      err << ForConsole(e.what()) << '\n';
    }
  }
  // Having nothing due is a success, which is how most daily runs can be expected to end.
  if (failures.empty()) return kExitDone;
  err << failures.size() << (failures.size() == 1 ? " failure:\n" : " failures:\n");
  for (const auto& failure : failures) err << "  " << failure << '\n';
  return kExitFailed;
}

}  // namespace

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  return RunCertCommand(arguments, out, err, std::cin);
}

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in) {
  // Empty seams: each handler then makes the system's own objects where it needs them.
  return RunCertCommand(arguments, out, err, in, CertCommandSeams{});
}

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in, const CertCommandSeams& seams) {
  Parsed parsed;
  try {
    // Inside the try block, so that a mistake in the arguments ends with the usage text like one
    // found later by a handler.
    parsed = Parse(arguments);
    // Options are checked before any password file is read or any key is made.
    if (parsed.command == "acme") return RunAcme(parsed, seams, out, err, in);
    if (parsed.command == "revoke") return RunRevoke(parsed, seams);
    if (parsed.command == "renew") return RunRenew(parsed, seams, out, err);
    if (IsRootCommand(parsed.command)) return RunRoots(parsed, seams, out, err);
    if (parsed.command == "ca") {
      AuthorityRequest request;
      ReadOptions(parsed, request);
      if (const auto cipher = Option(parsed, "--cipher"); !cipher.empty()) {
        const auto found = CipherFromName(cipher);
        if (!found) throw UsageError{"unknown --cipher \"" + cipher + "\""};
        request.cipher = *found;
      }
      request.commonName = parsed.name;
      // Called for its check alone; the result is dropped and the texts go into the request. A bad
      // range thus becomes a usage error before the password file is opened.
      try {
        ConstraintsFromPermitList(parsed.permits);
      } catch (const ENameConstraintError& e) {
        throw UsageError{e.what()};
      }
      request.permittedNames = parsed.permits;
      request.clientAuth = parsed.Flag("--client-auth");
      // Needs the permits set just above. Client certificates are offered only for a CA whose
      // names are limited.
      if (request.clientAuth && request.permittedNames.empty())
        throw UsageError{"--client-auth is for a CA limited with --permit"};
      request.password = ReadPassword(Option(parsed, "--password-file"));
      out << Utf8FromPath(CreateAuthority(request, PathFromUtf8(Option(parsed, "--out")))) << '\n';
    } else {
      // Only server is left here, as Parse has refused unknown commands and the others have
      // returned or been handled above.
      ServerRequest request;
      ReadOptions(parsed, request);
      request.commonName = parsed.name;
      request.subjectAltNames = parsed.sans;
      // The name rules answer before the CA's password is even read.
      CheckCommonName(CertKind::Server, request.commonName);
      // The CA is loaded, with its password, before anything is made for the server, so a wrong
      // password leaves no files of a half-done certificate.
      const Authority authority = Authority::LoadPkcs12(
          PathFromUtf8(Option(parsed, "--ca")), ReadPassword(Option(parsed, "--ca-password-file")));
      for (const auto& path :
           CreateServerCertificate(request, authority, PathFromUtf8(Option(parsed, "--out")))) {
        out << Utf8FromPath(path) << '\n';
      }
    }
    return kExitDone;
  } catch (const UsageError& e) {
    err << "corvane-cert: " << e.problem << '\n' << kUsage;
    return kExitUsage;
  } catch (const PasswordFileError& e) {
    err << "corvane-cert: " << e.problem << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    // The remaining errors are failures of the work itself and get another exit code than wrong
    // arguments, so that a script can tell the two apart.
    err << ForConsole(e.what()) << '\n';
    return kExitFailed;
  }
}

}  // namespace corvane::certcli
