/*
 * Decides whether a text can serve as a single file name. IsSafeFileName checks length, characters
 * and ending, then leaves the device names to IsDeviceName, which looks at the part before the
 * first dot.
 */
#include "core/FileNames.h"

#include <array>
#include <string>

#include "core/AsciiText.h"

namespace corvane::files {

bool IsDeviceName(std::string_view name) {
  // Both "nul.txt" and "nul .tar.gz" come down to "NUL".
  const std::string stem = text::UpperCase(text::TrimView(name.substr(0, name.find('.'))));
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kPlain)
    if (stem == device) return true;
  if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0))
    return false;
  // The length test above guarantees a fourth byte. "COM10" leaves "10" here and is an ordinary
  // name.
  const std::string_view digit = std::string_view(stem).substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  // Windows also takes ¹ ² ³ (UTF-8 C2 B9, C2 B2, C2 B3) as the port's digit.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
  // Unsigned, so that UTF-8 bytes of 128 and above do not count as negative and fail the test for
  // control characters.
  for (unsigned char c : name)
    if (c < 32 || c == 127 ||
        std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  return !IsDeviceName(name);
}

}  // namespace corvane::files
