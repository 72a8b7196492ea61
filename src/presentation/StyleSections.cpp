/*
 * Holds the built-in style entries and adds the absent ones to an INI file, leaving existing keys
 * alone so that user edits survive.
 */
#include "presentation/StyleSections.h"

namespace corvane::presentation {

namespace {

// Table order is write order. Values use the comma-separated form that SplitStyleFields reads,
// with the entry's name as the first field.
constexpr StyleSectionDefault kDefaults[] = {
    {"BigMenu", "BigKey0", "NC,0,0"},
    {"TextMenu", "TextKey0", "NC,0,8,$000ff9f2,$00D77800,W+0,Flash,NC,NC"},
    {"TextMenuColor", "TextKeyColor0", "NC,$000ff9f2,$000ff9f2,$000ff9f2,0"},
    {"LeftSeparatorMenuColor", "LeftSeparatorKeyColor0",
     "NC,$000ff9f2,$000ff9f2,$000ff9f2,0,Arial,8"},
    {"RightSeparatorMenuColor", "RightSeparatorKeyColor0",
     "NC,$000ff9f2,$000ff9f2,$000ff9f2,0,Arial,8"},
    {"PromptCustom", "PromptKey0", "Default,10,$00FCFDFE,$00000000,$00FCFDFE,$00000000"},
    {"PromptCustom", "PromptKey1", "NC,10,$00F0F0F0,$00000000,$00FCFDFE,$00000000"},
};

}  // namespace

// The view refers to a static table, so it stays valid for the whole run.
std::span<const StyleSectionDefault> StyleSectionDefaults() { return kDefaults; }

void WriteStyleSectionDefaults(IniFile& ini, const std::function<void()>& afterWrite) {
  for (const StyleSectionDefault& entry : kDefaults) {
    if (ini.ValueExists(entry.section, entry.key)) continue;
    ini.WriteString(entry.section, entry.key, entry.value);
    // Called once per written entry, so entries already written have been reported even if a later
    // write throws.
    if (afterWrite) afterWrite();
  }
}

}  // namespace corvane::presentation
