/*
 * Trims, folds, compares, replaces and splits text byte by byte, folding only ASCII letters, so
 * the bytes of a UTF-8 character pass through unaltered. SameText is the equality that the
 * replacing functions search with, and TrimView prepares a line for ParseSectionTag. Functions
 * that return a view, or a tag holding one, point into the caller's text, which must outlive the
 * result; the others return copies.
 */
#include "core/AsciiText.h"

#include <algorithm>

namespace corvane::text {

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return std::string(text);
}

std::string TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string UpperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = UpperAscii(c);
  return s;
}

std::string LowerCase(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = LowerAscii(c);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  // The sizes must be compared first: std::equal takes its length from `a` alone and would read
  // past a shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes of 128 and above sort after ASCII on every platform. Folding to
    // upper case also puts "_" after the letters.
    const auto x = static_cast<unsigned char>(UpperAscii(a[i]));
    const auto y = static_cast<unsigned char>(UpperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With the common part equal, the shorter text comes first: "ab" before "abc".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::optional<std::string> ReplaceTextAllWithin(std::string_view text, std::string_view from,
                                                std::string_view to, std::size_t maxLength) {
  if (from.empty()) return std::string(text);
  // Only where `from`'s first letter stands (in either case) can a match start; the text between
  // is copied in one piece. Values of a megabyte are expanded several times per script line.
  const char firsts[] = {LowerAscii(from.front()), UpperAscii(from.front()), '\0'};
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    // The view's length of 2 keeps the closing NUL out of the search.
    const std::size_t next = text.find_first_of(std::string_view(firsts, 2), i);
    if (next == std::string_view::npos) {
      result.append(text.substr(i));
      break;
    }
    result.append(text.substr(i, next - i));
    i = next;
    if (text.size() - i >= from.size() && SameText(text.substr(i, from.size()), from)) {
      // Written as a subtraction so that the sum cannot overflow; the first test keeps the
      // subtraction from wrapping. With a limit of 10 and a `to` of 4, a result of 7 already gives
      // nullopt.
      if (to.size() > maxLength || result.size() > maxLength - to.size()) return std::nullopt;
      result += to;
      i += from.size();
    } else {
      // Moves on by one byte only, since a match may start at the next: "ab" in "aab" is found at
      // 1.
      result += text[i++];
    }
  }
  return result;
}

std::string ReplaceTextAll(std::string_view text, std::string_view from, std::string_view to) {
  // No string can exceed npos, so the optional holds a value here.
  return *ReplaceTextAllWithin(text, from, to, std::string::npos);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // Steps over the LF of a CR LF pair, which would otherwise add an empty line. "a\r\n\nb"
      // gives "a", "" and "b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

SectionTag ParseSectionTag(std::string_view line) {
  const std::string_view trimmed = TrimView(line);
  if (trimmed.empty() || trimmed.front() != '[') return {};
  const std::size_t close = trimmed.find(']');
  // In "[]" the bracket closes at 1, which leaves no name; "[a]" closes at 2 and is the shortest
  // tag.
  if (close == std::string_view::npos || close < 2) return {SectionTagKind::Invalid, {}};
  return {SectionTagKind::Tag, trimmed.substr(1, close - 1)};
}

}  // namespace corvane::text
