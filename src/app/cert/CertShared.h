#pragma once
// What corvane-cert's commands share: reading options and files, the files a certificate's own
// must never replace, and ordering and installing an ACME certificate.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CertCommand.h"
#include "app/cert/CommandTable.h"
#include "certificates/CertificateEngine.h"
#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/ChallengeResponder.h"
#include "certificates/acme/OrderFiles.h"
#include "certificates/acme/Renewal.h"
#include "core/TextFile.h"
#include "core/Utf8Codec.h"
#include "platform/Elevation.h"
#include "platform/HttpClient.h"
#include "platform/WriteAccess.h"

namespace corvane::certcli {

namespace acme = certificates::acme;

// The certificate's own options, as ca and server take them.
inline constexpr std::array<CommandOption, 11> kCertificateOptions = {{
    {"--out", "DIR", false, "the folder the files are written to"},
    {"--bits", "1024|2048|3072|4096", false, "the key's size in bits"},
    {"--digest", "sha1|sha224|sha256|sha384|sha512|sha3-224|sha3-256|sha3-384|sha3-512", false,
     "the digest the certificate is signed with"},
    {"--days", "N", false, "how many days the certificate is valid"},
    {"--serial", "random|sequential", false, "how its serial number is chosen"},
    {"--country", "C", false, "the subject's country, two letters"},
    {"--state", "S", false, "the subject's state or province"},
    {"--locality", "L", false, "the subject's town"},
    {"--org", "O", false, "the subject's organisation"},
    {"--unit", "U", false, "the subject's organisational unit"},
    {"--email", "E", false, "the subject's e-mail address"},
}};

// kCertificateOptions followed by a command's own.
template <std::size_t N>
constexpr std::array<CommandOption, kCertificateOptions.size() + N> WithCertificateOptions(
    const std::array<CommandOption, N>& own) {
  std::array<CommandOption, kCertificateOptions.size() + N> all{};
  std::size_t at = 0;
  for (const auto& option : kCertificateOptions) all[at++] = option;
  for (const auto& option : own) all[at++] = option;
  return all;
}

inline std::string Option(const Parsed& parsed, std::string_view name) {
  return parsed.Option(name);
}

// `text` as a whole number; a UsageError naming `option` otherwise.
int Number(const std::string& text, std::string_view option);
// --bits, --digest, --days, --serial and the subject's fields, as ca and server take them.
void ReadOptions(const Parsed& parsed, certificates::CertificateOptions& options);
std::string ReadPassword(const std::string& file);
using acme::ForConsole;
using acme::ReadWholeFile;
using acme::WriteWholeFile;
std::string DirectoryUrl(const Parsed& parsed);
acme::AcmeOptions AcmeOptionsOf(const Parsed& parsed);
using acme::FileStem;
// "_wildcard.a.test" would have the files of "*.a.test" and write over them.
void CheckStemIsItsOwn(const std::string& domain);

// ---- the files beside a certificate's (certificates/acme/OrderFiles.h) ----

using acme::CheckOwnFiles;
using acme::KeptFile;
using acme::KeptFiles;
using acme::RecordedPath;
using acme::ResolveRecorded;

std::unique_ptr<platform::HttpClient> HttpClientOf(const CertCommandSeams& seams);
acme::Clock::time_point Now(const CertCommandSeams& seams);

// The seams a renewal's checks ask: the caller's, or the system's.
class GuardSeams {
 public:
  explicit GuardSeams(const CertCommandSeams& seams)
      : elevation_(seams.elevation), access_(seams.writeAccess) {}
  platform::Elevation& Elevation() {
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
  std::unique_ptr<platform::Elevation> ownElevation_;
  std::unique_ptr<platform::WriteAccess> ownAccess_;
};

}  // namespace corvane::certcli
