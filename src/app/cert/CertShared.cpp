/*
 * Turns the option texts of a parsed command line into the settings the certificate commands work
 * with, and picks the HTTP client and clock they use. Option gives empty text for an option that
 * was not given, so each reader here takes empty as "keep or use the default". A malformed option
 * value ends in a UsageError, while an unreadable password file, a CA bundle without a PEM
 * certificate and a name whose files would clash end in an ECertificateError.
 */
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

// from_chars stops at the first character that is no digit and still reports success, so the end
// is compared too: "2048" passes, "12x" does not. Leading spaces, a plus sign and values too large
// for int are refused as well. A minus sign is accepted, so callers check the range themselves.
int Number(const std::string& text, std::string_view option) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw UsageError{std::string(option) + " takes a number, not \"" + text + "\""};
  }
  return value;
}

// The first four settings keep what the caller put in options when their text is empty, so
// defaults belong there before the call.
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
    // Number lets "-5" through as -5, and the lower bound refuses it here.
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
  // Unlike the settings above, the subject's fields are assigned unconditionally: an option that
  // was not given clears whatever the caller had set.
  options.subject.country = Option(parsed, "--country");
  options.subject.state = Option(parsed, "--state");
  options.subject.locality = Option(parsed, "--locality");
  options.subject.organization = Option(parsed, "--org");
  options.subject.unit = Option(parsed, "--unit");
  options.subject.email = Option(parsed, "--email");
}

// The file is opened in binary so that its bytes reach PasswordFromFileBytes without newline
// translation.
std::string ReadPassword(const std::string& file) {
  std::ifstream in(PathFromUtf8(file), std::ios::binary);
  if (!in) throw ECertificateError("Cannot read the password file " + file);
  return PasswordFromFileBytes(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), file);
}

std::string DirectoryUrl(const Parsed& parsed) {
  const std::string directory = Option(parsed, "--directory");
  // Staging is the default; the production directory has to be asked for by name or by its URL.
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
    // Only the PEM header is looked for, which catches a wrong file before any request is made.
    if (options.caBundlePem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      throw ECertificateError("The CA bundle " + bundle + " holds no PEM certificate.");
  }
  return options;
}

// "_wildcard.a.test" would have the files of "*.a.test" and write over them.
void CheckStemIsItsOwn(const std::string& domain) {
  constexpr std::string_view kWildcardStem = "_wildcard.";
  // For "_wildcard.a.test" the text after the ten-character prefix is "a.test", so the message
  // names *.a.test as the certificate whose files would be overwritten.
  if (domain.starts_with(kWildcardStem))
    throw ECertificateError("The name \"" + domain +
                            "\" cannot be used: its files would be those of *." +
                            domain.substr(kWildcardStem.size()) + " (" + domain + ".crt, .key).");
}

// The caller owns the client in both cases and must keep it alive while a request holds its raw
// pointer.
std::unique_ptr<platform::HttpClient> HttpClientOf(const CertCommandSeams& seams) {
  return seams.http ? seams.http() : platform::CreateSystemHttpClient();
}

acme::Clock::time_point Now(const CertCommandSeams& seams) {
  return seams.now ? seams.now() : acme::Clock::now();
}

}  // namespace corvane::certcli
