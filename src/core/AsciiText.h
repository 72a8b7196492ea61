#pragma once
// Text rules shared by every reader of the program's INI-like files: what counts as blank,
// ASCII-only case folding, line splitting and what makes a line a section tag. The script reader
// and the in-memory INI object both use these, so the program never takes a line for a header that
// the reader reads as text (or the other way round) and loses a section when it rewrites the file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::text {

// Codes 0 to 32 (space and control characters) count as blank.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
inline char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view TrimView(std::string_view text);  // blanks removed at both ends
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);  // ASCII a-z only
std::string LowerCase(std::string_view text);  // ASCII A-Z only
bool SameText(std::string_view a, std::string_view b);
// Case-insensitive ordering (ASCII fold).
int CompareText(std::string_view a, std::string_view b);

// Every occurrence of `from`, compared without regard to ASCII case, replaced by `to`, left to
// right; inserted text is not searched again.
std::string ReplaceTextAll(std::string_view text, std::string_view from, std::string_view to);
// The same, or nullopt as soon as the result would grow beyond `maxLength`.
std::optional<std::string> ReplaceTextAllWithin(std::string_view text, std::string_view from,
                                                std::string_view to, std::size_t maxLength);

// Splits text into lines at CR, LF or CR LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// A line whose trimmed text begins with "[" is a section tag. It is valid when a "]" follows at
// the third character or later; its name is the text between "[" and that first "]", not
// trimmed, and whatever follows the "]" is no part of it (a note after the tag, say).
enum class SectionTagKind { NotATag, Invalid, Tag };
struct SectionTag {
  SectionTagKind kind = SectionTagKind::NotATag;
  std::string_view name;  // into the line; empty unless kind is Tag
};
SectionTag ParseSectionTag(std::string_view line);

}  // namespace corvane::text
