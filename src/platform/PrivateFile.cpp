/*
 * Replaces files by writing a temporary beside the target and renaming it over. The temporary's
 * name is built and recognised from the same constants, so a later sweep of the folder can find
 * leftovers. A change to the name's form must reach both sides.
 */
#include "platform/PrivateFile.h"

#include <random>
#include <system_error>

#include "core/TextFile.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".corvane-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kTagDigits = 16;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

fs::path TemporaryPathFor(const fs::path& final) {
  // Unpredictable, so that nobody can put a file or link in the way beforehand; creation
  // refuses an existing name anyway.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uint64_t value = generator();
  std::string tag(kTagDigits, '0');
  // Fills from the right, four bits a digit: 0x1f gives fourteen zeros, then "1f". Sixteen digits
  // use all 64 bits.
  for (std::size_t i = kTagDigits; i-- > 0; value >>= 4) tag[i] = "0123456789abcdef"[value & 15];
  fs::path name(std::string(kPrefix) + tag + "-");
  name += final.filename();
  name += std::string(kSuffix);
  return final.parent_path() / name;
}

bool IsTemporaryName(std::string_view name) {
  // 9 + 16 + 1 + 1 + 4 = 31: the dash and at least one character of the final name. This also
  // keeps the index below in range.
  const std::size_t least = kPrefix.size() + kTagDigits + 1 + 1 + kSuffix.size();
  if (name.size() < least || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view tag = name.substr(kPrefix.size(), kTagDigits);
  for (char c : tag)
    if (!IsHexDigit(c)) return false;
  return name[kPrefix.size() + kTagDigits] == '-';
}

void RemoveStaleTemporaries(const fs::path& folder) noexcept {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path& path = entries->path();
    std::error_code ignored;
    // A folder of that name is not ours to take; a link is removed, not followed.
    if (!IsTemporaryName(Utf8FromPath(path.filename())) || entries->is_directory(ignored)) continue;
    fs::remove(path, ignored);
  }
}

void ReplaceFileWith(const fs::path& path, std::string_view data, FileAccess access) {
  const fs::path temporary = TemporaryPathFor(path);
  // Outside the try: if the name already exists, the cleanup below would delete a file not created
  // here.
  WriteNewFile(temporary, data, access);
  try {
    RenameFile(temporary, path, true);
  } catch (...) {
    std::error_code ignored;
    // The error_code form keeps a failed removal from replacing the rename's exception.
    fs::remove(temporary, ignored);
    throw;
  }
}

}  // namespace corvane::platform
