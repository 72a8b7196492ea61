#include "app/CertCommand.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/PasswordFile.h"
#include "certificates/CertificateEngine.h"
#include "certificates/RootTrust.h"
#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/ChallengeResponder.h"
#include "core/TextFile.h"
#include "core/Utf8Codec.h"
#include "platform/CertificateStore.h"
#include "platform/HttpClient.h"
#include "platform/PrivateFile.h"

namespace corvane::certcli {
namespace {

using namespace certificates;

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
    "       corvane-cert acme DOMAIN [--alt NAME]... --contact EMAIL --out DIR [--directory "
    "URL|staging|production]\n"
    "         [--ca-bundle PEM] [--http-port N] [--dns-manual] [--account-key FILE]\n"
    "       corvane-cert revoke CERT.crt --directory URL|staging|production [--ca-bundle PEM] "
    "[--account-key FILE]\n"
    "       corvane-cert trust|untrust CA.pfx|CA.crt [--password-file FILE]\n"
    "       corvane-cert trusted\n";

struct UsageError {
  std::string problem;
};

// The options each command takes; every one has a value.
const std::vector<std::string_view> kCommonOptions = {
    "--out",   "--bits",     "--digest", "--days", "--serial", "--country",
    "--state", "--locality", "--org",    "--unit", "--email"};

struct Parsed {
  std::string command;
  std::string name;
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::string> sans;
  bool dnsManual = false;
};

bool IsAcmeCommand(std::string_view command) { return command == "acme" || command == "revoke"; }

// The commands on the current user's trusted roots.
bool IsRootCommand(std::string_view command) {
  return command == "trust" || command == "untrust" || command == "trusted";
}

Parsed Parse(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError{"no command"};
  Parsed parsed;
  parsed.command = arguments[0];
  if (parsed.command != "ca" && parsed.command != "server" && !IsAcmeCommand(parsed.command) &&
      !IsRootCommand(parsed.command))
    throw UsageError{"unknown command \"" + parsed.command + "\""};
  std::vector<std::string_view> allowed = kCommonOptions;
  bool named = false;
  if (parsed.command == "acme") {
    allowed = {"--alt",       "--contact",   "--out",        "--directory",
               "--ca-bundle", "--http-port", "--dns-manual", "--account-key"};
  } else if (parsed.command == "revoke") {
    allowed = {"--directory", "--ca-bundle", "--account-key"};
  } else if (IsRootCommand(parsed.command)) {
    allowed = {};
    if (parsed.command != "trusted") allowed = {"--password-file"};
  } else if (parsed.command == "ca") {
    allowed.insert(allowed.end(), {"--password-file", "--cipher"});
  } else {
    allowed.insert(allowed.end(), {"--ca", "--ca-password-file", "--san"});
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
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
    if (const auto equals = argument.find('='); equals != std::string::npos) {
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    if (option == "--password" || option == "--ca-password") {
      throw UsageError{"passwords are read from files only: use " + option + "-file FILE"};
    }
    if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
      throw UsageError{"unknown option " + option + " for " + parsed.command};
    }
    if (option == "--dns-manual") {
      if (value) throw UsageError{"--dns-manual takes no value"};
      parsed.dnsManual = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= arguments.size()) throw UsageError{option + " needs a value"};
      value = arguments[++i];
    }
    if (option == "--san" || option == "--alt") {
      parsed.sans.push_back(*value);
    } else if (!parsed.options.emplace(option, *value).second) {
      throw UsageError{option + " is given twice"};
    }
  }
  if (parsed.command == "trusted") return parsed;
  if (!named || (parsed.name.empty() && !IsAcmeCommand(parsed.command)))
    throw UsageError{parsed.command == "ca"          ? "the CA's NAME is missing"
                     : parsed.command == "revoke"    ? "the CERT.crt is missing"
                     : IsRootCommand(parsed.command) ? "the CA.pfx or CA.crt is missing"
                                                     : "the DOMAIN is missing"};
  if (IsRootCommand(parsed.command)) {
    std::string extension = PathFromUtf8(parsed.name).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((extension == ".pfx" || extension == ".p12") && !parsed.options.contains("--password-file"))
      throw UsageError{"--password-file is required for a PKCS#12 file"};
    return parsed;
  }
  const std::vector<std::string_view> required =
      parsed.command == "ca"     ? std::vector<std::string_view>{"--out", "--password-file"}
      : parsed.command == "acme" ? std::vector<std::string_view>{"--out", "--contact"}
      : parsed.command == "revoke"
          ? std::vector<std::string_view>{"--directory"}
          : std::vector<std::string_view>{"--out", "--ca", "--ca-password-file"};
  for (const auto& option : required) {
    if (!parsed.options.contains(option)) throw UsageError{std::string(option) + " is required"};
  }
  return parsed;
}

std::string Option(const Parsed& parsed, std::string_view name) {
  const auto found = parsed.options.find(name);
  return found == parsed.options.end() ? std::string() : found->second;
}

int Number(const std::string& text, std::string_view option) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw UsageError{std::string(option) + " takes a number, not \"" + text + "\""};
  }
  return value;
}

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
  options.subject.country = Option(parsed, "--country");
  options.subject.state = Option(parsed, "--state");
  options.subject.locality = Option(parsed, "--locality");
  options.subject.organization = Option(parsed, "--org");
  options.subject.unit = Option(parsed, "--unit");
  options.subject.email = Option(parsed, "--email");
}

std::string ReadPassword(const std::string& file) {
  std::ifstream in(PathFromUtf8(file), std::ios::binary);
  if (!in) throw ECertificateError("Cannot read the password file " + file);
  return PasswordFromFileBytes(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), file);
}

// The texts keep the settings page's LF CR line breaks; a terminal or a log file wants LF.
std::string ForConsole(std::string text) {
  for (std::size_t at = 0; (at = text.find("\n\r", at)) != std::string::npos;)
    text.erase(at + 1, 1);
  return text;
}

std::string ReadWholeFile(const std::string& file, std::string_view what) {
  std::ifstream in(PathFromUtf8(file), std::ios::binary);
  if (!in) throw ECertificateError("Cannot read the " + std::string(what) + " " + file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file at once; keys are closed to other users from their first byte.
void WriteWholeFile(const std::filesystem::path& path, const std::string& text, bool secret) {
  try {
    platform::ReplaceFileWith(
        path, text, secret ? platform::FileAccess::OwnerOnly : platform::FileAccess::Default);
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot write " + Utf8FromPath(path) + ": " + e.what());
  }
}

std::string DirectoryUrl(const Parsed& parsed) {
  const std::string directory = Option(parsed, "--directory");
  if (directory.empty() || directory == "staging") return std::string(acme::kStagingDirectory);
  if (directory == "production") return std::string(acme::kProductionDirectory);
  if (!acme::IsHttpsUrl(directory))
    throw UsageError{"--directory takes an https:// URL, staging or production"};
  return directory;
}

acme::AcmeOptions AcmeOptionsOf(const Parsed& parsed) {
  acme::AcmeOptions options;
  options.directoryUrl = DirectoryUrl(parsed);
  if (const auto bundle = Option(parsed, "--ca-bundle"); !bundle.empty()) {
    options.caBundlePem = ReadWholeFile(bundle, "CA bundle");
    if (options.caBundlePem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      throw ECertificateError("The CA bundle " + bundle + " holds no PEM certificate.");
  }
  return options;
}

// The file name of a domain's certificate and key: a wildcard's "*" cannot be in a file name.
std::string FileStem(const std::string& domain) {
  return domain.starts_with("*.") ? "_wildcard." + domain.substr(2) : domain;
}

std::unique_ptr<platform::HttpClient> HttpClientOf(const CertCommandSeams& seams) {
  return seams.http ? seams.http() : platform::CreateSystemHttpClient();
}

constexpr int kAccountKeyBits = 2048;
constexpr int kDomainKeyBits = 2048;

int RunAcme(const Parsed& parsed, const CertCommandSeams& seams, std::ostream& out,
            std::ostream& err, std::istream& in) {
  std::vector<std::string> names{parsed.name};
  names.insert(names.end(), parsed.sans.begin(), parsed.sans.end());
  names = acme::OrderNames(names);  // the empty or bad names end here, before anything else
  for (const char* extension : {".key", ".crt"})
    CheckFileNameFromName(names.front(), FileStem(names.front()) + extension);
  std::uint16_t httpPort = 80;
  if (const auto port = Option(parsed, "--http-port"); !port.empty()) {
    const int number = Number(port, "--http-port");
    if (number < 1 || number > 65535) throw UsageError{"--http-port must be from 1 to 65535"};
    httpPort = static_cast<std::uint16_t>(number);
  }
  acme::AcmeOptions options = AcmeOptionsOf(parsed);
  if (!parsed.dnsManual) {
    for (const auto& name : names)
      if (name.starts_with("*."))
        throw ECertificateError("HTTP Challenge not supported with wildcard (" + name +
                                "): use --dns-manual");
  }
  const auto folder = PathFromUtf8(Option(parsed, "--out"));
  // The responder comes first: a taken port ends the run before the server hears of us.
  std::optional<acme::ChallengeResponder> responder;
  if (!parsed.dnsManual) responder.emplace(httpPort);

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    throw ECertificateError("Cannot create the folder " + Utf8FromPath(folder) + ": " +
                            error.message());
  const auto accountKeyPath = Option(parsed, "--account-key").empty()
                                  ? folder / "account.key"
                                  : PathFromUtf8(Option(parsed, "--account-key"));
  // Keys a run stopped half-way left under our temporary names.
  platform::RemoveStaleTemporaries(folder);
  platform::RemoveStaleTemporaries(accountKeyPath.has_parent_path() ? accountKeyPath.parent_path()
                                                                    : std::filesystem::path("."));
  std::string accountKey;
  if (std::filesystem::exists(accountKeyPath)) {
    accountKey = ReadWholeFile(Utf8FromPath(accountKeyPath), "account key");
  } else {
    accountKey = acme::GenerateRsaKeyPem(kAccountKeyBits, {});
    WriteWholeFile(accountKeyPath, accountKey, true);
  }

  auto http = HttpClientOf(seams);
  acme::AcmeClient client(*http, std::move(options));
  client.SetAccountKey(accountKey, {});
  client.Register(Option(parsed, "--contact"));
  acme::Order order = client.NewOrder(names);
  const std::string wanted = parsed.dnsManual ? "dns-01" : "http-01";
  std::vector<acme::Challenge> toSubmit;
  for (const auto& authorization : order.authorizations) {
    if (authorization.status != "pending") continue;
    const auto found =
        std::find_if(authorization.challenges.begin(), authorization.challenges.end(),
                     [&](const acme::Challenge& c) { return c.type == wanted; });
    if (found == authorization.challenges.end())
      throw acme::AcmeError("no " + std::string(parsed.dnsManual ? "DNS" : "HTTP") +
                            " Challenge found for " + authorization.identifier);
    if (parsed.dnsManual) {
      err << acme::DnsRecordName(authorization.identifier) << " TXT " << found->dnsValue << '\n';
    } else {
      responder->Publish(found->token, found->keyAuthorization, authorization.identifier);
    }
    toSubmit.push_back(*found);
  }
  if (parsed.dnsManual && !toSubmit.empty()) {
    err << "Set the TXT records above, then press Enter." << std::endl;
    std::string line;
    if (!std::getline(in, line))
      throw ECertificateError("Standard input ended before the records were confirmed.");
  }
  for (const auto& challenge : toSubmit) client.Submit(challenge);
  order = client.WaitUntilSettled(order.url);
  if (order.status != acme::OrderStatus::Ready && order.status != acme::OrderStatus::Valid) {
    std::string text = acme::OrderStatusMessage(order.status, order.url);
    if (!order.problem.empty()) text += ": " + order.problem;
    throw acme::AcmeError(text);
  }
  responder.reset();  // validated: nothing needs to listen any more
  const std::string domainKey = acme::GenerateRsaKeyPem(kDomainKeyBits, {});
  const std::string chain = client.Finalize(order.url, domainKey, {});
  const auto keyPath = folder / (FileStem(names.front()) + ".key");
  const auto certificatePath = folder / (FileStem(names.front()) + ".crt");
  WriteWholeFile(keyPath, domainKey, true);
  WriteWholeFile(certificatePath, chain, false);
  out << Utf8FromPath(certificatePath) << '\n' << Utf8FromPath(keyPath) << '\n';
  return kExitDone;
}

// trust, untrust, trusted: the outcome's text goes to stdout, or to stderr when nothing changed
// for a reason (declined, refused, failed).
int RunRoots(const Parsed& parsed, const CertCommandSeams& seams, std::ostream& out,
             std::ostream& err) {
  std::unique_ptr<platform::CertificateStore> system;
  platform::CertificateStore* store = seams.certificateStore;
  if (!store) {
    system = platform::CreateSystemCertificateStore();
    store = system.get();
  }
  if (parsed.command == "trusted") {
    for (const auto& root : TrustedAuthorities(*store)) out << RootBlock(root);
    return kExitDone;
  }
  std::optional<std::string> password;
  if (const auto file = Option(parsed, "--password-file"); !file.empty())
    password = ReadPassword(file);
  const TrustOutcome outcome = parsed.command == "trust"
                                   ? TrustAuthority(*store, PathFromUtf8(parsed.name), password)
                                   : UntrustAuthority(*store, PathFromUtf8(parsed.name), password);
  (outcome.failed ? err : out) << outcome.text << '\n';
  return outcome.failed ? kExitFailed : kExitDone;
}

int RunRevoke(const Parsed& parsed, const CertCommandSeams& seams) {
  acme::AcmeOptions options = AcmeOptionsOf(parsed);
  if (parsed.name.empty()) throw UsageError{"the CERT.crt is missing"};
  const std::string certificate = ReadWholeFile(parsed.name, "certificate");
  const auto certificatePath = PathFromUtf8(parsed.name);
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

}  // namespace

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  return RunCertCommand(arguments, out, err, std::cin);
}

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in) {
  return RunCertCommand(arguments, out, err, in, CertCommandSeams{});
}

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in, const CertCommandSeams& seams) {
  Parsed parsed;
  try {
    parsed = Parse(arguments);
    // Options are checked before any password file is read or any key is made.
    if (parsed.command == "acme") return RunAcme(parsed, seams, out, err, in);
    if (parsed.command == "revoke") return RunRevoke(parsed, seams);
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
      request.password = ReadPassword(Option(parsed, "--password-file"));
      out << Utf8FromPath(CreateAuthority(request, PathFromUtf8(Option(parsed, "--out")))) << '\n';
    } else {
      ServerRequest request;
      ReadOptions(parsed, request);
      request.commonName = parsed.name;
      request.subjectAltNames = parsed.sans;
      // The name rules answer before the CA's password is even read.
      CheckCommonName(CertKind::Server, request.commonName);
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
    err << ForConsole(e.what()) << '\n';
    return kExitFailed;
  }
}

}  // namespace corvane::certcli
