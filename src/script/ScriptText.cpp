/*
 * Turns raw script text into names, values and numbers for the section readers. Directive lines go
 * through SplitNameValue; parameter lines go through SplitParameters, whose pairs
 * ResolveParameters then matches against a table of allowed names. The value parsers report bad
 * input as an empty optional, while the two parameter functions throw an Exception that names the
 * parameter at fault. Nothing is kept between calls.
 */
#include "script/ScriptText.h"

#include <array>

#include "core/Exceptions.h"

namespace corvane::script {

namespace {

// Combined with an index by OR: clBtnFace with index 15 becomes 0xFF00000F.
constexpr std::uint32_t kSystemColour = 0xFF000000u;

struct ColourName {
  std::string_view name;
  std::uint32_t value;
};

// The platform's named colours: plain RGB values and the system colours (marker in the top
// byte, the system colour index below it).
constexpr std::array<ColourName, 54> kColours{{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clScrollBar", kSystemColour | 0},
    {"clBackground", kSystemColour | 1},
    {"clActiveCaption", kSystemColour | 2},
    {"clInactiveCaption", kSystemColour | 3},
    {"clMenu", kSystemColour | 4},
    {"clWindow", kSystemColour | 5},
    {"clWindowFrame", kSystemColour | 6},
    {"clMenuText", kSystemColour | 7},
    {"clWindowText", kSystemColour | 8},
    {"clCaptionText", kSystemColour | 9},
    {"clActiveBorder", kSystemColour | 10},
    {"clInactiveBorder", kSystemColour | 11},
    {"clAppWorkSpace", kSystemColour | 12},
    {"clHighlight", kSystemColour | 13},
    {"clHighlightText", kSystemColour | 14},
    {"clBtnFace", kSystemColour | 15},
    {"clBtnShadow", kSystemColour | 16},
    {"clGrayText", kSystemColour | 17},
    {"clBtnText", kSystemColour | 18},
    {"clInactiveCaptionText", kSystemColour | 19},
    {"clBtnHighlight", kSystemColour | 20},
    {"cl3DDkShadow", kSystemColour | 21},
    {"cl3DLight", kSystemColour | 22},
    {"clInfoText", kSystemColour | 23},
    {"clInfoBk", kSystemColour | 24},
    {"clHotLight", kSystemColour | 26},
    {"clGradientActiveCaption", kSystemColour | 27},
    {"clGradientInactiveCaption", kSystemColour | 28},
    {"clMenuHighlight", kSystemColour | 29},
    {"clMenuBar", kSystemColour | 30},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
}};
}  // namespace

// Tabs stay in place, and a text of spaces alone comes back empty because b runs up to e.
std::string TrimSpaces(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Reads the sign, an optional $ and the digits into a 64-bit value, then folds that to 32 bits. A
// space after the number is refused like any other character that is not a digit.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  // Refuses an empty text as well as a lone sign or a lone $.
  if (i >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  // Negative decimals may go one further than positive ones, since -2147483648 fits and 2147483648
  // does not. Hexadecimal input may fill all 32 bits whatever its sign.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication and
    // a long row of digits cannot overflow the 64 bits.
    if (value > limit) return std::nullopt;
  }
  auto bits = static_cast<std::uint32_t>(value);
  // Negating as unsigned avoids signed overflow at the lowest value: 0x80000000 stays 0x80000000
  // and reads as -2147483648.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::optional<bool> ParseBoolean(std::string_view text) {
  std::string v = LowerCase(text);
  if (v == "1" || v == "yes" || v == "true" || v == "on") return true;
  if (v == "0" || v == "no" || v == "false" || v == "off") return false;
  return std::nullopt;
}

// The first match wins, so the order of the table matters: 0xC0C0C0 gives clSilver and not
// clLtGray, which stands near the end.
std::string_view ColourToName(std::uint32_t value) {
  for (auto& c : kColours)
    if (c.value == value) return c.name;
  return {};
}

// Names are tried before numbers. $0000FF gives 255, the value of clRed; a number is not held to
// 24 bits, so -1 comes back as 0xFFFFFFFF.
std::optional<std::uint32_t> ParseColour(std::string_view text) {
  for (auto& c : kColours)
    if (SameText(c.name, text)) return c.value;
  if (auto n = ParseInteger(text)) return static_cast<std::uint32_t>(*n);
  return std::nullopt;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    // Trailing spaces leave start at the end of the text, and this test keeps them from adding an
    // empty word.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

void SplitNameValue(std::string_view line, std::string& name, std::string& value) {
  // Both outputs are cleared before line is read, so line must not be a view into either of them.
  name.clear();
  value.clear();
  std::string rest = TrimLeft(line);
  if (rest.empty()) return;
  std::size_t eq = rest.find('=');
  name = TrimRight(std::string_view(rest).substr(0, eq));
  // Without an equals sign the whole line is the name. With several, only the first one splits, so
  // a=b=c gives the value b=c.
  if (eq == std::string::npos) return;
  value = Trim(std::string_view(rest).substr(eq + 1));
}

// Expects text without a leading space: otherwise the cut falls at position 0 and the returned
// word is empty.
std::string TakeFirstWord(std::string& text) {
  std::size_t space = text.find(' ');
  std::string word;
  if (space == std::string::npos) {
    word = Trim(text);
    text.clear();
  } else {
    word = Trim(std::string_view(text).substr(0, space));
    text = Trim(std::string_view(text).substr(space + 1));
  }
  return word;
}

int FindKeyword(std::string& text, std::span<const std::string_view> table) {
  // The word is taken off text even when the table turns out not to hold it.
  std::string word = TakeFirstWord(text);
  if (word.empty()) return -2;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (SameText(table[i], word)) return static_cast<int>(i);
  return -1;
}

std::string ResolveScriptPath(std::string_view folder, std::string_view path) {
  if (IsAbsolutePath(path)) return std::string(path);
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
    folder.remove_suffix(1);
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return std::string(folder) + "\\" + std::string(path);
}

std::vector<ScriptParameter> SplitParameters(std::string_view line) {
  std::vector<ScriptParameter> pairs;
  std::size_t pos = 0;
  // After a closing semicolon pos may equal the line length; the name is then empty and ends the
  // loop. Pairs past kMaxParameters are not read.
  while (pairs.size() < kMaxParameters && pos <= line.size()) {
    std::size_t colon = line.find(':', pos);
    std::string name = Trim(
        line.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos));
    if (name.empty()) break;
    if (colon == std::string_view::npos)
      throw Exception("Specified parameter \"" + name + "\" has no value");
    std::size_t start = colon + 1;
    std::size_t semi = line.find(';', start);
    std::size_t quote = line.find('"', start);
    std::string value;
    std::size_t next;  // where the next parameter starts; npos when the line is done
    // A quote belongs to this value only when it comes before the next semicolon; a later one is
    // part of another parameter. Inside quotes a semicolon is plain text.
    if (quote != std::string_view::npos && (semi == std::string_view::npos || quote < semi)) {
      for (std::size_t i = start; i < quote; ++i)
        if (line[i] != ' ')
          throw Exception("Mismatched or misplaced quotes on parameter \"" + name + "\"");
      std::size_t i = quote + 1;
      for (;;) {
        if (i >= line.size())
          throw Exception("Missing closing quote on parameter \"" + name + "\"");
        if (line[i] == '"') {
          // A doubled quote stands for one quote character, so "say ""hi""" is read as say "hi"
          // and only the last quote closes the value.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          break;
        }
        value += line[i++];
      }
      ++i;  // past the closing quote
      while (i < line.size() && line[i] == ' ') ++i;
      if (i < line.size() && line[i] != ';')
        throw Exception("Mismatched or misplaced quotes on parameter \"" + name + "\"");
      next = i < line.size() ? i + 1 : std::string_view::npos;
    } else {
      std::size_t end = semi == std::string_view::npos ? line.size() : semi;
      value = TrimSpaces(line.substr(start, end - start));
      next = semi == std::string_view::npos ? std::string_view::npos : semi + 1;
    }
    pairs.push_back({std::move(name), std::move(value)});
    if (next == std::string_view::npos) break;
    pos = next;
  }
  return pairs;
}

std::vector<ResolvedParameter> ResolveParameters(const std::vector<ScriptParameter>& pairs,
                                                 std::span<const ParameterDef> table) {
  std::vector<ResolvedParameter> resolved;
  std::vector<bool> seen(table.size(), false);
  for (const auto& pair : pairs) {
    int found = -1;
    for (std::size_t i = 0; i < table.size(); ++i)
      if (SameText(table[i].name, pair.name)) {
        found = static_cast<int>(i);
        break;
      }
    if (found < 0) throw Exception("Unrecognized parameter name \"" + pair.name + "\"");
    const ParameterDef& def = table[static_cast<std::size_t>(found)];
    if (seen[static_cast<std::size_t>(found)])
      throw Exception("Cannot have multiple \"" + std::string(def.name) + "\" parameters");
    seen[static_cast<std::size_t>(found)] = true;
    if (def.notEmpty && pair.value.empty())
      throw Exception("Parameter \"" + std::string(def.name) + "\" is empty");
    // SplitParameters leaves no quote in an unquoted value, so for its pairs this catches doubled
    // quotes inside a quoted one.
    if (def.noQuotes && pair.value.find('"') != std::string::npos)
      throw Exception("Parameter \"" + std::string(def.name) + "\" cannot include quotes (\")");
    resolved.push_back({found, pair.value});
  }
  return resolved;
}

}  // namespace corvane::script
