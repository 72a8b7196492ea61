#pragma once
// Text rules of the menu script: trimming, ASCII-only case folding, the value types (integer,
// boolean, colour, flag words), paths, and the two line grammars' splitting helpers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/AsciiText.h"
#include "core/CommonFunctions.h"

namespace corvane::script {

// The blank, trimming and ASCII case rules are the ones every INI-like reader of the program
// shares.
using text::CompareText;
using text::IsBlank;
using text::LowerCase;
using text::ReplaceTextAll;
using text::SameText;
using text::Trim;
using text::TrimLeft;
using text::TrimRight;
using text::UpperCase;
std::string TrimSpaces(std::string_view text);  // only the space character, at both ends

// A decimal number or "$" and a hexadecimal one, optionally signed, 32 bits; leading spaces are
// allowed, nothing may follow. Hexadecimal numbers up to $FFFFFFFF wrap to negative values.
std::optional<std::int32_t> ParseInteger(std::string_view text);
// "1", "yes", "true", "on" / "0", "no", "false", "off", any case.
std::optional<bool> ParseBoolean(std::string_view text);
// A name of the colour table or an integer, as 0x00BBGGRR (system colours 0xFF0000nn).
std::optional<std::uint32_t> ParseColour(std::string_view text);

// The table name of a colour value, empty when it has none.
std::string_view ColourToName(std::uint32_t value);

// Words separated by any number of spaces.
std::vector<std::string> SplitWords(std::string_view text);

// Directive-line split: key up to the first "=", value after it; both without surrounding blanks.
void SplitNameValue(std::string_view line, std::string& name, std::string& value);
// Removes and returns the first space-separated word; both results trimmed.
std::string TakeFirstWord(std::string& text);
// Index of the first word of `text` in `table` (any case), -1 when absent, -2 for no word.
int FindKeyword(std::string& text, std::span<const std::string_view> table);

// The path rules the script's file names follow are the program's own.
using corvane::FolderOfPath;
using corvane::IsAbsolutePath;
// An absolute path unchanged; anything else joined to `folder` with exactly one backslash.
std::string ResolveScriptPath(std::string_view folder, std::string_view path);

// Splits file text into lines at CR, LF or CR LF; a final line break adds no empty line.
inline std::vector<std::string> SplitScriptLines(std::string_view text) {
  return text::SplitLines(text);
}

// Parameter lines ("Name: value; Name: \"quoted; value\""): at most 16 pairs.
struct ScriptParameter {
  std::string name;
  std::string value;
};
inline constexpr std::size_t kMaxParameters = 16;
// Throws corvane::Exception with the grammar's message on a malformed line.
std::vector<ScriptParameter> SplitParameters(std::string_view line);

struct ParameterDef {
  std::string_view name;
  bool notEmpty = false;
  bool noQuotes = false;
};
struct ResolvedParameter {
  int index;  // into the table
  std::string value;
};
// Looks every pair up in `table` (any case) and checks repetition, emptiness and quotes; the
// result keeps the written order.
std::vector<ResolvedParameter> ResolveParameters(const std::vector<ScriptParameter>& pairs,
                                                 std::span<const ParameterDef> table);

}  // namespace corvane::script
