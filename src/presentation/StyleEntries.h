#pragma once
// Reading the hand-edited style sections of the program INI file: entries addressed by position
// under a key prefix, each a comma-separated list of fields.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/IniFile.h"

namespace corvane::presentation {

using StyleFields = std::vector<std::string>;

struct StyleEntry {
  // The key written on the section's n-th line, which error texts name; the value is read from
  // prefix + n whatever that line says, so a key out of numbering is counted but not read.
  std::string writtenKey;
  StyleFields fields;
};

// Only the comma separates; blanks stay inside a field. A field that starts with a double quote
// runs to the closing quote ("" inside stands for one quote) and may hold commas. An empty text
// has no fields; "a," has two.
StyleFields SplitStyleFields(std::string_view text);

// The section's entries in key order: as many as the section has key lines, the n-th read from
// prefix + n (empty fields when that key does not exist).
std::vector<StyleEntry> ReadStyleEntries(const IniFile& ini, const std::string& section,
                                         const std::string& prefix);

// An integer field: an integer literal, "$" marking hexadecimal. Throws EConvertError
// "'<text>' is not a valid integer value" otherwise (also for a missing field).
std::int32_t StyleInteger(const StyleFields& fields, std::size_t index);

}  // namespace corvane::presentation
