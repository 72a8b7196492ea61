// libFuzzer entry: the input is a CA's files as the Self Signed page and corvane-cert open them.
// Its first line is the password; the rest is either one file (a PKCS#12 file, or anything a user
// might pick instead) or a certificate and a PEM key separated by a line "--key--". Opening ends
// in an Authority or an ECertificateError; the page's PFX import check answers for any bytes.
//
// The import's password check and the CA's load read the same file and must not contradict each
// other: a file the load opens passes the check; one the check finds no PKCS#12, or refuses the
// password of, does not load; the load says "wrong password" only when the check says so too
// (a file without a MAC it refuses as such), and "not a PKCS#12 file" only when the check does.
//
// Key derivation runs as many iterations as a PKCS#12 file asks, up to kMaxPkcs12Iterations,
// which is seconds under the sanitizers: a mutation that raises a count would read as a hang. So
// the count check runs on every file with the real limit, and a file over a far lower one is not
// opened further.
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "certificates/CertificateEngine.h"
#include "certificates/CertificateRules.h"
#include "certificates/PfxImport.h"
#include "certificates/Pkcs12Limits.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane::certificates;

constexpr std::int64_t kFuzzIterations = 4096;
constexpr std::string_view kKeyLine = "\n--key--\n";

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("corvane-fuzz-" + std::to_string(getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

fs::path Write(const char* name, std::string_view bytes) {
  const fs::path file = Folder() / name;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

// Whether the bytes are a PKCS#12 file that asks for more work than a fuzzing run can afford.
bool TooCostly(std::string_view bytes, const std::string& password) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
  ERR_clear_error();
  if (p12 == nullptr) return false;
  (void)Pkcs12IterationsOverLimit(p12, password.c_str(), -1);
  const bool costly =
      Pkcs12IterationsOverLimit(p12, password.c_str(), -1, kFuzzIterations).has_value();
  PKCS12_free(p12);
  return costly;
}

// Nothing when the files load, else the load's text.
std::optional<std::string> Open(const fs::path& certificate, const fs::path& key,
                                const std::string& password) {
  try {
    const Authority ca = Authority::Load(certificate, key, password);
    if (ca.Describe().empty()) {
      std::fputs("a loaded CA without a description\n", stderr);
      std::abort();
    }
    return std::nullopt;
  } catch (const ECertificateError& e) {
    return std::string(e.what());
  }
}

[[noreturn]] void Contradict(const char* what, Pkcs12PasswordCheck check,
                             const std::optional<std::string>& loaded) {
  std::fprintf(stderr,
               "the password check and the load contradict each other: %s (check %d, load: %s)\n",
               what, static_cast<int>(check), loaded ? loaded->c_str() : "loaded");
  std::abort();
}

void Agree(Pkcs12PasswordCheck check, const std::optional<std::string>& loaded,
           const std::string& password) {
  const auto says = [&](std::string_view text) {
    return loaded && loaded->find(text) != std::string::npos;
  };
  if (!loaded && check != Pkcs12PasswordCheck::Matches)
    Contradict("loaded, yet refused", check, loaded);
  if (password.empty()) return;  // the load asks for a password before it looks at the file
  if (check == Pkcs12PasswordCheck::NotPkcs12 && !says(": not a PKCS#12 file"))
    Contradict("no PKCS#12 to the check, yet not to the load", check, loaded);
  if (check != Pkcs12PasswordCheck::NotPkcs12 && says(": not a PKCS#12 file"))
    Contradict("no PKCS#12 to the load, yet to the check", check, loaded);
  // A file without a MAC is refused as such, whatever the password.
  if (check == Pkcs12PasswordCheck::WrongPassword && !says(": wrong password") &&
      !says(": the file has no integrity check (MAC)"))
    Contradict("a wrong password to the check, not to the load", check, loaded);
  if (check != Pkcs12PasswordCheck::WrongPassword && says(": wrong password"))
    Contradict("a wrong password to the load, not to the check", check, loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const std::string password(input.substr(0, std::min<std::size_t>(lineEnd, 64)));
  const std::string_view files =
      lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
  const std::size_t split = files.find(kKeyLine);
  if (split == std::string_view::npos) {
    if (TooCostly(files, password)) return 0;
    const Pkcs12PasswordCheck check = CheckPkcs12Password(files, password);
    const fs::path file = Write("ca.pfx", files);
    Agree(check, Open(file, fs::path(), password), password);
  } else {
    const std::string_view certificate = files.substr(0, split);
    if (TooCostly(certificate, password)) return 0;
    (void)Open(Write("ca.crt", certificate), Write("ca.key", files.substr(split + kKeyLine.size())),
               password);
  }
  return 0;
}
