#include "app/cert/CertShared.h"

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

using namespace certificates;

namespace {

constexpr int kDomainKeyBits = 2048;

// Whether two paths are one file as Windows reads names (letters in either case, a name's
// trailing dots and blanks dropped), or, for files that exist, one file under two names (a link,
// a hard link, a short 8.3 name). Linux keeps "Account.key" and "account.key" apart, but the
// folder may be on a share or copied to Windows: they are taken for one file everywhere.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) return true;
  const auto folded = [](const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(path, ignored).lexically_normal();
    if (auto real = std::filesystem::weakly_canonical(full, ignored); !ignored) full = real;
    std::string spelling;
    for (const auto& part : full) {
      std::string name = Utf8FromPath(part);
      if (name != "." && name != "..")
        while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
      for (char& c : name) c = text::LowerAscii(c);
      spelling += name + '/';
    }
    return spelling;
  };
  return folded(a) == folded(b);
}

}  // namespace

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

// "_wildcard.a.test" would have the files of "*.a.test" and write over them.
void CheckStemIsItsOwn(const std::string& domain) {
  constexpr std::string_view kWildcardStem = "_wildcard.";
  if (domain.starts_with(kWildcardStem))
    throw ECertificateError("The name \"" + domain +
                            "\" cannot be used: its files would be those of *." +
                            domain.substr(kWildcardStem.size()) + " (" + domain + ".crt, .key).");
}

// The folder's account key is account.key unless --account-key names another; both are kept,
// so that no later run into the folder without --account-key takes a certificate's key for the
// account's.
std::vector<KeptFile> KeptFiles(const std::filesystem::path& folder,
                                const std::filesystem::path& accountKey,
                                const std::optional<std::filesystem::path>& caBundle) {
  std::vector<KeptFile> kept{{accountKey, "the ACME account key"},
                             {folder / "account.key", "the folder's ACME account key"}};
  if (caBundle) kept.push_back({*caBundle, "the CA bundle"});
  return kept;
}

// Refuses, before anything is written or asked of the server, a certificate whose certificate,
// key or order record would replace one of `kept` (a certificate named "account" would write its
// key over the account's). `refusal` begins the message: 'The name "account" cannot be used'.
void CheckOwnFiles(const std::filesystem::path& folder, const std::string& stem,
                   const std::vector<KeptFile>& kept, const std::string& refusal) {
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

std::unique_ptr<platform::HttpClient> HttpClientOf(const CertCommandSeams& seams) {
  return seams.http ? seams.http() : platform::CreateSystemHttpClient();
}

// Orders a certificate for the names and waits for its chain. With http-01 the responder is
// started here unless the caller started it already.
Issued OrderCertificate(acme::AcmeClient& client, const std::vector<std::string>& names,
                        const Proof& proof, const std::string& replaces,
                        std::optional<acme::ChallengeResponder>& responder, std::ostream& err,
                        std::istream& in) {
  if (!proof.dnsManual && !responder) responder.emplace(proof.httpPort);
  acme::Order order = client.NewOrder(names, replaces);
  const std::string wanted = proof.dnsManual ? "dns-01" : "http-01";
  std::vector<acme::Challenge> toSubmit;
  for (const auto& authorization : order.authorizations) {
    if (authorization.status != "pending") continue;
    const auto found =
        std::find_if(authorization.challenges.begin(), authorization.challenges.end(),
                     [&](const acme::Challenge& c) { return c.type == wanted; });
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
  if (proof.dnsManual && !toSubmit.empty()) {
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
  Issued issued;
  issued.key = acme::GenerateRsaKeyPem(kDomainKeyBits, {});
  issued.chain = client.Finalize(order.url, issued.key, {});
  return issued;
}

// The certificate and its key go in together: a server never finds a new certificate beside
// the old key. Prints the paths written.
void InstallIssued(const std::filesystem::path& folder, const std::string& stem,
                   const Issued& issued, std::ostream& out) {
  PendingFiles pending(folder);
  pending.Add(stem + ".crt", issued.chain, false);
  pending.Add(stem + ".key", issued.key, true);
  for (const auto& path : pending.Commit()) out << Utf8FromPath(path) << '\n';
}

// A path for the order record: relative to the record's folder when it lies in it, so that a
// copied folder keeps working; absolute otherwise, so that a task started elsewhere finds it.
std::string RecordedPath(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  const auto base = std::filesystem::absolute(folder, error);
  if (error) return Utf8FromPath(path);
  if (absolute.parent_path() == base) return Utf8FromPath(absolute.filename());
  return Utf8FromPath(absolute.lexically_normal());
}

std::filesystem::path ResolveRecorded(const std::string& path,
                                      const std::filesystem::path& folder) {
  const auto recorded = PathFromUtf8(path);
  return recorded.is_absolute() ? recorded : folder / recorded;
}

acme::Clock::time_point Now(const CertCommandSeams& seams) {
  return seams.now ? seams.now() : acme::Clock::now();
}

}  // namespace corvane::certcli
