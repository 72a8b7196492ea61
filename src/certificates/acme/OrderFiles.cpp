#include "certificates/acme/OrderFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "certificates/CertificateRules.h"
#include "certificates/acme/Renewal.h"
#include "core/AsciiText.h"
#include "core/TextFile.h"
#include "platform/PrivateFile.h"

namespace corvane::certificates::acme {

namespace {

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

std::string ReadWholeFile(const std::string& file, std::string_view what) {
  std::ifstream in(PathFromUtf8(file), std::ios::binary);
  if (!in) throw ECertificateError("Cannot read the " + std::string(what) + " " + file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& text, bool secret) {
  try {
    platform::ReplaceFileWith(
        path, text, secret ? platform::FileAccess::OwnerOnly : platform::FileAccess::Default);
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot write " + Utf8FromPath(path) + ": " + e.what());
  }
}

std::string ForConsole(std::string text) {
  for (std::size_t at = 0; (at = text.find("\n\r", at)) != std::string::npos;)
    text.erase(at + 1, 1);
  return text;
}

std::string FileStem(const std::string& domain) {
  return domain.starts_with("*.") ? "_wildcard." + domain.substr(2) : domain;
}

std::vector<KeptFile> KeptFiles(const std::filesystem::path& folder,
                                const std::filesystem::path& accountKey,
                                const std::optional<std::filesystem::path>& caBundle) {
  std::vector<KeptFile> kept{{accountKey, "the ACME account key"},
                             {folder / "account.key", "the folder's ACME account key"}};
  if (caBundle) kept.push_back({*caBundle, "the CA bundle"});
  return kept;
}

void CheckOwnFiles(const std::filesystem::path& folder, const std::string& stem,
                   const std::vector<KeptFile>& kept, const std::string& refusal) {
  const std::pair<std::string, std::string> own[] = {
      {".key", "its key"},
      {".crt", "its certificate"},
      {std::string(kOrderRecordSuffix), "its order record"}};
  for (const auto& [suffix, what] : own) {
    const auto file = folder / PathFromUtf8(stem + suffix);
    for (const auto& other : kept)
      if (SameFile(file, other.path))
        throw ECertificateError(refusal + ": " + what + " " + Utf8FromPath(file) +
                                " would be written over " + other.what + " " +
                                Utf8FromPath(other.path) + ".");
  }
}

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

std::vector<std::filesystem::path> OrderRecordsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> records;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = Utf8FromPath(entry.path().filename());
    if (entry.is_regular_file(error) && name.size() > kOrderRecordSuffix.size() &&
        name.ends_with(kOrderRecordSuffix))
      records.push_back(entry.path());
  }
  if (error)
    throw ECertificateError("Cannot read the folder " + Utf8FromPath(folder) + ": " +
                            error.message());
  std::sort(records.begin(), records.end());
  return records;
}

}  // namespace corvane::certificates::acme
