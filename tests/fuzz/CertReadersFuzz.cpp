// libFuzzer entry: the input is a certificate file from outside: the chain a CA sends, a
// certificate beside its order record, a CA file handed to `trust`. Its first line names the
// DNS names the chain is checked for (blank-separated); the rest is the file. Held:
// - ReadCertificateFacts gives dates and an identifier that is empty or base64url "." base64url;
// - a chain that VerifyIssuedChain takes at one moment is refused an hour before it starts and
//   at its end, and its leaf's facts read;
// - a root ReadRootCertificate gives is described, and read from its own DER gives itself.
// The key the chain is checked against is this file's (the seeds' leaves hold it).
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/CertificateRules.h"
#include "certificates/Pkcs12Limits.h"
#include "certificates/RootTrust.h"
#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/Renewal.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane::certificates;
using namespace corvane::certificates::acme;

constexpr std::int64_t kFuzzIterations = 4096;

constexpr const char* kLeafKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgKhyBUy3etzEoBxcB
/HDsLm+6Qyyi37bnGyvBPAWgH02hRANCAASaRfD7HvYNghIw2N0yw8g7g9c+Z/zY
4rpJIuFEbOZ/fFkc1vok/seyhr2hiB9ewnXBrc+NrvHP7lg/94qdc+xA
-----END PRIVATE KEY-----)";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

fs::path Write(const char* name, std::string_view bytes) {
  static const fs::path folder = [] {
    fs::path f =
        fs::temp_directory_path() / ("corvane-certreaders-fuzz-" + std::to_string(getpid()));
    fs::create_directories(f);
    return f;
  }();
  const fs::path file = folder / name;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

bool IsBase64Url(std::string_view text) {
  for (const char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  return !text.empty();
}

// A PKCS#12 file that asks for more key derivation than a fuzzing run can afford.
bool TooCostly(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
  ERR_clear_error();
  if (p12 == nullptr) return false;
  const bool costly = Pkcs12IterationsOverLimit(p12, "fuzz", -1, kFuzzIterations).has_value() ||
                      Pkcs12IterationsOverLimit(p12, nullptr, 0, kFuzzIterations).has_value();
  PKCS12_free(p12);
  return costly;
}

void CheckFacts(const std::string& pem, const std::vector<std::string>& names) {
  std::optional<CertificateFacts> facts;
  try {
    facts = ReadCertificateFacts(pem);
  } catch (const AcmeError&) {
  }
  if (facts && !facts->renewalId.empty()) {
    const auto dot = facts->renewalId.find('.');
    if (dot == std::string::npos || !IsBase64Url(facts->renewalId.substr(0, dot)) ||
        !IsBase64Url(facts->renewalId.substr(dot + 1)))
      Fail("a renewal identifier that is not base64url.base64url");
  }
  if (facts) {
    (void)TimeText(facts->notBefore);
    (void)TimeText(facts->notAfter);
  }
  const auto verifies = [&](Clock::time_point now) {
    try {
      VerifyIssuedChain(pem, kLeafKey, names, now);
      return true;
    } catch (const AcmeError&) {
      return false;
    }
  };
  if (!facts) {
    if (verifies(Clock::now())) Fail("a chain verifies whose leaf has no facts");
    return;
  }
  if (facts->notAfter > facts->notBefore + std::chrono::hours(1) &&
      verifies(facts->notBefore + std::chrono::hours(1))) {
    if (verifies(facts->notBefore - std::chrono::hours(1)))
      Fail("a chain verifies an hour before its leaf is valid");
    if (verifies(facts->notAfter)) Fail("a chain verifies when its leaf has expired");
  }
}

void CheckRoot(const fs::path& file, const std::optional<std::string>& password) {
  std::string der;
  try {
    der = ReadRootCertificate(file, password);
  } catch (const ECertificateError& e) {
    if (std::string_view(e.what()).empty()) Fail("a refused root without a reason");
    return;
  }
  const RootDescription root = DescribeRoot(der);
  if (root.thumbprint.size() != 40 || root.thumbprint != Thumbprint(der) ||
      root.thumbprint.find_first_not_of("0123456789ABCDEF") != std::string::npos)
    Fail("a root without a proper thumbprint");
  if (root.validUntil.size() != 10) Fail("a root whose end is no date");
  if (ReadRootCertificate(Write("root.der", der), std::nullopt) != der)
    Fail("a root read from its own DER is another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  std::vector<std::string> names;
  {
    std::istringstream line(std::string(input.substr(0, lineEnd)));
    for (std::string name; names.size() < 4 && line >> name;) names.push_back(name);
  }
  const std::string file(lineEnd == std::string_view::npos ? std::string_view()
                                                           : input.substr(lineEnd + 1));
  CheckFacts(file, names);
  if (TooCostly(file)) return 0;
  const fs::path path = Write("ca.file", file);
  CheckRoot(path, std::nullopt);
  CheckRoot(path, std::string("fuzz"));
  return 0;
}
