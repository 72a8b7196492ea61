/*
 * Rules on a navigation by elimination: frames and form posts are refused first, the blank address
 * passes until the page is written, and afterwards a well-formed https address is handed outside.
 */
#include "presentation/InformationNavigation.h"

namespace corvane::presentation {

bool IsPlainHttpsAddress(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  // The scheme alone is refused, and this size check also keeps the loop's indexing in range.
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] + 32) : url[i];
    if (c != kScheme[i]) return false;
  }
  for (char c : url) {
    // Unsigned, so UTF-8 bytes from 0x80 up do not turn negative and get refused as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

InformationNavigation JudgeInformationNavigation(std::string_view url, bool topLevel, bool written,
                                                 bool postsData) {
  if (!topLevel || postsData) return InformationNavigation::Refuse;
  if (!written) {
    return url == kInformationBlankAddress ? InformationNavigation::Allow
                                           : InformationNavigation::Refuse;
  }
  return IsPlainHttpsAddress(url) ? InformationNavigation::OpenOutside
                                  : InformationNavigation::Refuse;
}

}  // namespace corvane::presentation
