/*
 * Turns a hand-edited INI section into lists of text fields and converts single fields to integers
 * on demand. ReadStyleEntries counts the section's keys, reads values by position and splits each
 * one; StyleInteger is where a malformed or absent number is finally noticed.
 */
#include "presentation/StyleEntries.h"

#include "presentation/SettingColor.h"
#include "script/ScriptText.h"

namespace corvane::presentation {

StyleFields SplitStyleFields(std::string_view text) {
  StyleFields fields;
  if (text.empty()) return fields;
  std::size_t at = 0;
  for (;;) {
    std::string field;
    // A quote counts as opening only at the field's first character. The text "a ""b"", c"d,e
    // gives the fields a "b", cd and e; a quote never closed runs to the end of the text.
    if (at < text.size() && text[at] == '"') {
      ++at;
      while (at < text.size()) {
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += text[at++];
      }
    }
    // Unquoted text, or what follows a closing quote up to the next comma.
    const std::size_t comma = text.find(',', at);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    field.append(text.substr(at, end - at));
    fields.push_back(std::move(field));
    if (comma == std::string_view::npos) break;
    // After a trailing comma this equals the text's size, and the next pass adds one empty field
    // before leaving.
    at = comma + 1;
  }
  return fields;
}

std::vector<StyleEntry> ReadStyleEntries(const IniFile& ini, const std::string& section,
                                         const std::string& prefix) {
  const std::vector<std::string> keys = ini.ReadSection(section);
  std::vector<StyleEntry> entries;
  entries.reserve(keys.size());
  for (std::size_t n = 0; n < keys.size(); ++n) {
    // With the keys PromptKey0 and PromptKey5, the second entry is named PromptKey5 but takes its
    // fields from PromptKey1.
    entries.push_back(
        {keys[n], SplitStyleFields(ini.ReadString(section, prefix + std::to_string(n), ""))});
  }
  return entries;
}

std::int32_t StyleInteger(const StyleFields& fields, std::size_t index) {
  const std::string_view text = index < fields.size() ? std::string_view(fields[index]) : "";
  if (auto value = script::ParseInteger(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace corvane::presentation
