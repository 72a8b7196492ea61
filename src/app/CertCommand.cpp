#include "app/CertCommand.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>

#include "certificates/CertificateEngine.h"
#include "core/TextFile.h"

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
    "         --email E  --cipher none|3des|idea|aes128|aes192|aes256 (ca only)\n";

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
};

Parsed Parse(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError{"no command"};
  Parsed parsed;
  parsed.command = arguments[0];
  if (parsed.command != "ca" && parsed.command != "server")
    throw UsageError{"unknown command \"" + parsed.command + "\""};
  std::vector<std::string_view> allowed = kCommonOptions;
  if (parsed.command == "ca") {
    allowed.insert(allowed.end(), {"--password-file", "--cipher"});
  } else {
    allowed.insert(allowed.end(), {"--ca", "--ca-password-file", "--san"});
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.starts_with("--")) {
      if (!parsed.name.empty()) throw UsageError{"unexpected argument \"" + argument + "\""};
      parsed.name = argument;
      if (parsed.name.empty()) throw UsageError{"empty name"};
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
    if (!value) {
      if (i + 1 >= arguments.size()) throw UsageError{option + " needs a value"};
      value = arguments[++i];
    }
    if (option == "--san") {
      parsed.sans.push_back(*value);
    } else if (!parsed.options.emplace(option, *value).second) {
      throw UsageError{option + " is given twice"};
    }
  }
  if (parsed.name.empty())
    throw UsageError{parsed.command == "ca" ? "the CA's NAME is missing" : "the DOMAIN is missing"};
  const std::vector<std::string_view> required =
      parsed.command == "ca" ? std::vector<std::string_view>{"--out", "--password-file"}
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

// The password is the file's first line, without its line end; an empty one is refused with
// the same words as the settings page's prompt.
std::string ReadPassword(const std::string& file) {
  std::ifstream in(PathFromUtf8(file), std::ios::binary);
  if (!in) throw ECertificateError("Cannot read the password file " + file);
  std::string password;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) throw ECertificateError(std::string(kEmptyPasswordText));
  return password;
}

// The texts keep the settings page's LF CR line breaks; a terminal or a log file wants LF.
std::string ForConsole(std::string text) {
  for (std::size_t at = 0; (at = text.find("\n\r", at)) != std::string::npos;)
    text.erase(at + 1, 1);
  return text;
}

}  // namespace

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  Parsed parsed;
  try {
    parsed = Parse(arguments);
    // Options are checked before any password file is read or any key is made.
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
  } catch (const std::exception& e) {
    err << ForConsole(e.what()) << '\n';
    return kExitFailed;
  }
}

}  // namespace corvane::certcli
