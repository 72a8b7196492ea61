#include "app/PasswordFile.h"

#include <string_view>
#include <utility>

#include "certificates/CertificateRules.h"
#include "core/TextFile.h"
#include "core/Utf8Codec.h"

namespace corvane::certcli {
namespace {

using certificates::ECertificateError;
using certificates::kEmptyPasswordText;

// The text of a password file as UTF-8: a UTF-8 byte-order mark is dropped and UTF-16 with one
// (Notepad's "Unicode") is decoded, so that the PKCS#12 file is protected by what the user typed
// rather than by the mark and the bytes between the letters. Text without a mark is taken as it
// is.
std::string PasswordFileText(std::string bytes, const std::string& file) {
  const auto starts = [&](std::string_view mark) { return bytes.starts_with(mark); };
  bool utf16 = false;
  if (starts("\xEF\xBB\xBF")) {
    bytes.erase(0, 3);
  } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    const bool bigEndian = bytes[0] == '\xFE';
    bytes.erase(0, 2);
    if (bytes.size() % 2 != 0)
      throw PasswordFileError{"the password file " + file +
                              " is not valid UTF-16: it ends in half a character"};
    if (bigEndian)
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    bytes = Utf16LeToUtf8(bytes);
    utf16 = true;
  }
  if (utf16) {
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t length =
          static_cast<unsigned char>(bytes[at]) < 0x80 ? 1 : DecodeUtf8(bytes, at).length;
      if (length == 0)
        throw PasswordFileError{"the password file " + file +
                                " is not valid UTF-16: it holds half of a character pair"};
      at += length;
    }
  }
  return bytes;
}

}  // namespace

// The password is the file's first line, without its line end; an empty one is refused with
// the same words as the settings page's prompt. Control characters (NUL, a tab, a stray CR)
// cannot be typed into the page's password box: a file that holds one is not what the user
// means, and is refused rather than turned into a password nobody can type again; so is a second
// byte-order mark.
std::string PasswordFromFileBytes(std::string bytes, const std::string& file) {
  const std::string text = PasswordFileText(std::move(bytes), file);
  std::string password = text.substr(0, text.find('\n'));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) throw ECertificateError(std::string(kEmptyPasswordText));
  for (std::size_t at = 0; at < password.size(); ++at) {
    const auto c = static_cast<unsigned char>(password[at]);
    // C0 controls, DEL, and the C1 controls in their UTF-8 form (C2 80 to C2 9F).
    const bool control = c < 0x20 || c == 0x7F ||
                         (c == 0xC2 && at + 1 < password.size() &&
                          static_cast<unsigned char>(password[at + 1]) >= 0x80 &&
                          static_cast<unsigned char>(password[at + 1]) <= 0x9F);
    // A byte-order mark after the first (two tools that each added one) is invisible: a CA
    // protected with it could not be opened by typing what the file seems to hold.
    if (password.compare(at, 3, "\xEF\xBB\xBF") == 0)
      throw PasswordFileError{"the password in " + file +
                              " holds a byte-order mark (U+FEFF) at position " +
                              std::to_string(at + 1) + ": it cannot be typed as a password"};
    if (control)
      throw PasswordFileError{"the password in " + file +
                              " holds a control character (NUL, tab or similar) at position " +
                              std::to_string(at + 1) + ": it cannot be typed as a password"};
  }
  return password;
}

}  // namespace corvane::certcli
