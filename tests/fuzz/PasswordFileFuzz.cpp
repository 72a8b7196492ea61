// libFuzzer entry: the input is the bytes of a password file given to corvane-cert. It is either
// refused (PasswordFileError, or ECertificateError for an empty password) or gives a password
// that a user could type: not empty, one line, no control character or byte-order mark, and
// valid UTF-8 whenever the file was UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/PasswordFile.h"
#include "certificates/CertificateRules.h"
#include "core/Utf8Codec.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length =
        static_cast<unsigned char>(text[at]) < 0x80 ? 1 : corvane::DecodeUtf8(text, at).length;
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string password;
  try {
    password = corvane::certcli::PasswordFromFileBytes(bytes, "fuzz.txt");
  } catch (const corvane::certcli::PasswordFileError&) {
    return 0;
  } catch (const corvane::certificates::ECertificateError&) {
    return 0;
  }
  if (password.empty()) Finding("an empty password was taken");
  for (const char c : password) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) Finding("a control character was taken");
  }
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (utf16 && !ValidUtf8(password)) Finding("UTF-16 decoded to text that is not UTF-8");
  if (password.find("\xEF\xBB\xBF") != std::string::npos)
    Finding("a byte-order mark became part of the password");
  return 0;
}
