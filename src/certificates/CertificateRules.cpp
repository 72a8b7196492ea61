/*
 * Turns what a user types or picks into values the rest of the program can use: words into enum
 * values and back, text into a number of days, and a common name into output file names.
 * CheckCommonName is the gate for names. It applies the rule for the kind of certificate, then
 * refuses characters a file name cannot hold, then builds the real output names through
 * FileBaseName and has CheckFileNameFromName test them. A rejected name ends in ECertNameError,
 * while an unknown word gives nullopt. The functions keep no state between calls and write nothing
 * to disk.
 */
#include "certificates/CertificateRules.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/FileNames.h"

namespace corvane::certificates {
namespace {

// Both lookup directions scan this one table, so a spelling and its value cannot drift apart. Keep
// the array size equal to the number of rows: a larger size would add rows pairing an empty text
// with Sha1, and DigestFromName("") would then succeed.
constexpr std::array<std::pair<std::string_view, Digest>, 9> kDigestNames{{
    {"sha1", Digest::Sha1},
    {"sha224", Digest::Sha224},
    {"sha256", Digest::Sha256},
    {"sha384", Digest::Sha384},
    {"sha512", Digest::Sha512},
    {"sha3-224", Digest::Sha3_224},
    {"sha3-256", Digest::Sha3_256},
    {"sha3-384", Digest::Sha3_384},
    {"sha3-512", Digest::Sha3_512},
}};

// "none" is a real row, so it gives KeyCipher::None, while an unknown word gives nullopt. Callers
// must keep these two results apart.
constexpr std::array<std::pair<std::string_view, KeyCipher>, 6> kCipherNames{{
    {"none", KeyCipher::None},
    {"3des", KeyCipher::TripleDes},
    {"idea", KeyCipher::Idea},
    {"aes128", KeyCipher::Aes128},
    {"aes192", KeyCipher::Aes192},
    {"aes256", KeyCipher::Aes256},
}};

// Names are ASCII host names; only A-Z fold, as everywhere in the program.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Fixed comparisons keep the result independent of the locale, and bytes above 0x7F are simply not
// blanks.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The name becomes a file name in the output folder: nothing that would leave the folder or
// that Windows cannot store. A leading "*" (a wildcard server name) is renamed to "x".
void CheckUsableAsFileName(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool wildcard = c == '*' && i == 0;
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 ||
        (!wildcard && std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)) {
      throw ECertNameError(
          "The name \"" + std::string(name) +
          "\" cannot be used for file names: it contains a character that file names cannot hold.");
    }
  }
}

}  // namespace

// The match is exact, including case: "sha256" is found, "SHA256" is not.
std::optional<Digest> DigestFromName(std::string_view name) {
  for (const auto& [text, digest] : kDigestNames) {
    if (text == name) return digest;
  }
  return std::nullopt;
}

// The returned view points at a string literal, so it stays valid for the whole run. A value
// without a row gives an empty view.
std::string_view DigestName(Digest digest) {
  for (const auto& [text, d] : kDigestNames) {
    if (d == digest) return text;
  }
  return {};
}

std::optional<KeyCipher> CipherFromName(std::string_view name) {
  for (const auto& [text, cipher] : kCipherNames) {
    if (text == name) return cipher;
  }
  return std::nullopt;
}

std::string_view CipherName(KeyCipher cipher) {
  for (const auto& [text, c] : kCipherNames) {
    if (c == cipher) return text;
  }
  return {};
}

bool IsKeySize(int bits) {
  return std::find(std::begin(kKeyBits), std::end(kKeyBits), bits) != std::end(kKeyBits);
}

// The result lies between 0 and kMaxValidityDays + 1. A sign is not a digit, so "-5" stops at once
// and gives 0.
int ParseValidityDays(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long long days = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Clamping after each digit keeps the product small however long the input is: "99999" reaches
    // 9999, then 99999, which becomes 36501, and further digits leave it there.
    days = days * 10 + (text[i] - '0');
    // Saturate: the caller rejects anything this long anyway.
    if (days > kMaxValidityDays) days = kMaxValidityDays + 1;
  }
  return static_cast<int>(days);
}

// Both loops stop where the two ends meet, so a name of blanks alone gives an empty string.
std::string NormaliseServerName(std::string_view name) {
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last && IsSpace(name[first])) ++first;
  while (last > first && IsSpace(name[last - 1])) --last;
  std::string result(name.substr(first, last - first));
  std::transform(result.begin(), result.end(), result.begin(), LowerAscii);
  return result;
}

std::string CheckCommonName(CertKind kind, std::string_view typed) {
  if (kind == CertKind::Authority) {
    if (typed.find('.') != std::string_view::npos)
      throw ECertNameError(std::string(kCaNameWithDotsText));
    // An empty name has no dot, but a certificate without a subject name is no CA anyone can
    // recognise in a trust store.
    if (NormaliseServerName(typed).empty()) throw ECertNameError(std::string(kCaNameWithDotsText));
    CheckUsableAsFileName(typed);
    CheckFileNameFromName(typed, AuthorityFileName(typed));
    return std::string(typed);
  }
  // The rules below see the normalised name, so " LOCALHOST " passes as "localhost", while
  // "intranet" is refused for having no dot.
  std::string name = NormaliseServerName(typed);
  if (name.find('.') == std::string::npos && name != "localhost") {
    throw ECertNameError(std::string(kServerNameWithoutDotText));
  }
  CheckUsableAsFileName(name);
  // The braced list owns its three strings, so the temporary structs they come from may end before
  // the loop body runs.
  for (const std::string& file :
       {ServerFileNamesFor(name).certificate, ServerFileNamesFor(name).privateKey,
        ServerFileNamesFor(name).intermediates})
    CheckFileNameFromName(name, file);
  return name;
}

void CheckFileNameFromName(std::string_view name, std::string_view fileName) {
  if (files::IsDeviceName(fileName)) {
    throw ECertNameError("The name \"" + std::string(name) +
                         "\" cannot be used for file names: Windows opens a device instead of a "
                         "file named " +
                         std::string(fileName) + " (CON, PRN, AUX, NUL, COM1 … LPT9).");
  }
  if (!files::IsSafeFileName(fileName)) {
    throw ECertNameError("The name \"" + std::string(name) + "\" cannot be used for file names: " +
                         std::string(fileName) + " is not a file name Windows can store.");
  }
}

// "*.example.test" becomes "x.example.test". The empty test must come first, since front() on an
// empty string is undefined.
std::string FileBaseName(std::string_view commonName) {
  std::string base(commonName);
  std::replace(base.begin(), base.end(), ' ', '_');
  if (!base.empty() && base.front() == '*') base.front() = 'x';
  return base;
}

std::string AuthorityFileName(std::string_view commonName) {
  return FileBaseName(commonName) + ".pfx";
}

ServerFileNames ServerFileNamesFor(std::string_view commonName) {
  const std::string base = FileBaseName(commonName);
  // The values fill ServerFileNames by position, so reordering its members would swap the names
  // without a compile error.
  return {base + "-certonly.pem", base + "-privatekey.pem", base + "-inters.pem"};
}

std::filesystem::path CertificateFolder(const std::filesystem::path& exeFolder) {
  return exeFolder / "bin" / "certificats";
}

// Only the last extension is replaced: "ca.pfx" gives "ca.serial". Working on a copy leaves the
// caller's path unchanged.
std::filesystem::path SerialFileFor(const std::filesystem::path& authorityFile) {
  std::filesystem::path serial = authorityFile;
  serial.replace_extension(".serial");
  return serial;
}

}  // namespace corvane::certificates
