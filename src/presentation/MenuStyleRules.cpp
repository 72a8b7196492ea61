/*
 * Turns five INI sections into lists of rules and finds the rule that a caption gets.
 * ReadMenuStyleRules runs the section readers in turn over one set of rules and one problem list.
 * A reader converts an entry's numbers first and appends its rule last, so an entry whose numbers
 * fail adds a problem and no rule. Rules keep the order in which ReadStyleEntries returns them,
 * and the two Match functions depend on that order.
 */
#include "presentation/MenuStyleRules.h"

#include <exception>

#include "presentation/SettingColor.h"
#include "presentation/StyleEntries.h"

namespace corvane::presentation {

namespace {

constexpr std::string_view kPlaceholder = "NC";

// The match is exact and case-sensitive, on the first field alone. The empty test comes first so
// that fields[0] is not read from an entry without fields.
bool IsPlaceholder(const StyleFields& fields) {
  return !fields.empty() && fields[0] == kPlaceholder;
}

// Font styles above 3 are reported and leave the style as it was; other values outside 0..3
// (negative ones) leave it silently, like any combination the menus do not apply.
std::optional<int> FontStyleOf(std::int32_t value) {
  if (value >= 0 && value <= 3) return value;
  return std::nullopt;
}

// Fields 2 to 5 of a colour or separator entry: both sections start with the same four numbers.
struct EntryColours {
  std::uint32_t start = 0, end = 0, font = 0;
  std::int32_t style = 0;
};
EntryColours ReadEntryColours(const StyleFields& fields) {
  const auto colour = [&](std::size_t i) {
    return static_cast<std::uint32_t>(StyleInteger(fields, i));
  };
  // A braced list is evaluated from left to right, so with several bad numbers the first one is
  // the one reported. The cast in colour() keeps the bits of a negative number: -2147483633
  // becomes 0x8000000F.
  return {colour(1), colour(2), colour(3), StyleInteger(fields, 4)};
}

void ReadItemColors(const IniFile& ini, MenuStyleRules& rules,
                    std::vector<StyleProblem>& problems) {
  const std::string head = "The \"TextMenuColor\" section contains a syntax error:\r\n";
  for (const StyleEntry& entry : ReadStyleEntries(ini, "TextMenuColor", "TextKeyColor")) {
    EntryColours colours;
    try {
      colours = ReadEntryColours(entry.fields);
    } catch (const EConvertError& e) {
      problems.push_back({head + e.what() + "\r\nTerminate Application", true});
      continue;
    }
    // A style above 3 does not drop the entry: a style of 5 adds a non-terminating problem, and
    // the rule is still stored with an empty fontStyle. The test stands before the placeholder
    // check, so a placeholder's style is reported too.
    if (colours.style > 3) problems.push_back({head + "BoldNameMenuColor > 3", false});
    if (IsPlaceholder(entry.fields)) continue;
    rules.itemColors.push_back(
        {entry.fields[0], colours.start, colours.end, colours.font, FontStyleOf(colours.style)});
  }
}

void ReadSeparators(const IniFile& ini, MenuSide side, std::vector<SeparatorRule>& out,
                    std::vector<StyleProblem>& problems) {
  const std::string name = side == MenuSide::Left ? "Left" : "Right";
  const std::string section = name + "SeparatorMenuColor";
  const std::string head = "The \"" + section + "\" section contains a syntax error:\r\n";
  for (const StyleEntry& entry : ReadStyleEntries(ini, section, name + "SeparatorKeyColor")) {
    // Seven fields are the text, three colours, the style, the font name and the font size.
    // Counting them before any conversion guarantees that fields[5] and fields[6] exist below.
    if (entry.fields.size() != 7) {
      problems.push_back(
          {head + "Number of incorrect variables.\r\nTerminate the application.", true});
      continue;
    }
    EntryColours colours;
    int fontSize = 0;
    try {
      colours = ReadEntryColours(entry.fields);
      fontSize = StyleInteger(entry.fields, 6);
    } catch (const EConvertError& e) {
      problems.push_back({head + e.what() + "\r\nTerminate Application", true});
      continue;
    }
    if (colours.style > 3)
      problems.push_back({head + name + "SeparatorBoldNameMenuColor > 3", false});
    if (IsPlaceholder(entry.fields)) continue;
    out.push_back({entry.fields[0], colours.start, colours.end, colours.font,
                   FontStyleOf(colours.style), entry.fields[5], fontSize});
  }
}

// Not checked by name: a number that does not convert is reported with the conversion's own
// text, as any other error of the program would be, and the entry is left out.
void ReadColumns(const IniFile& ini, MenuStyleRules& rules, std::vector<StyleProblem>& problems) {
  for (const StyleEntry& entry : ReadStyleEntries(ini, "BigMenu", "BigKey")) {
    ColumnRule rule;
    try {
      rule.columns = StyleInteger(entry.fields, 1);
      // The number 1 turns the bar on; any other number that converts means no bar. The column
      // count is stored without a range check, because ColumnBreaks treats a count below 1 as no
      // split.
      rule.bar = StyleInteger(entry.fields, 2) == 1;
    } catch (const EConvertError& e) {
      problems.push_back({e.what(), false});
      continue;
    }
    if (IsPlaceholder(entry.fields)) continue;
    rule.caption = entry.fields[0];
    rules.columns.push_back(std::move(rule));
  }
}

// Removes the letter W wherever it stands, so "W120" and "120w" both give 120. The rest goes
// through StyleInteger as a one-field entry, so a bad width throws the same EConvertError as the
// other numbers and is caught in ReadMessages.
int ExtraWidth(std::string text) {
  std::erase_if(text, [](char c) { return c == 'W' || c == 'w'; });
  return StyleInteger(StyleFields{text}, 0);
}

void ReadMessages(const IniFile& ini, MenuStyleRules& rules, std::vector<StyleProblem>& problems) {
  for (const StyleEntry& entry : ReadStyleEntries(ini, "TextMenu", "TextKey")) {
    // The count is checked before the conversions, since fields up to index 8 are read directly
    // below.
    if (entry.fields.size() != 9) {
      problems.push_back({"Syntax Error:\rVerify Index: " + entry.writtenKey +
                              "\rNumber of incorrect items.\rClick Ok to close the application "
                              "and fix the error.",
                          true});
      continue;
    }
    MessageRule rule;
    try {
      rule.message.picture = StyleInteger(entry.fields, 1);
      rule.message.fontSize = StyleInteger(entry.fields, 2);
      rule.message.fontColor = static_cast<std::uint32_t>(StyleInteger(entry.fields, 3));
      rule.message.backgroundColor = static_cast<std::uint32_t>(StyleInteger(entry.fields, 4));
      rule.message.extraWidth = ExtraWidth(entry.fields[5]);
    } catch (const EConvertError& e) {
      problems.push_back({e.what(), false});
      continue;
    }
    if (IsPlaceholder(entry.fields)) continue;
    rule.caption = entry.fields[0];
    // The kind is stored as written and is not checked here, so an unknown word still produces a
    // rule.
    rule.message.kind = entry.fields[6];
    rule.message.title = entry.fields[7];
    rule.message.text = entry.fields[8];
    rules.messages.push_back(std::move(rule));
  }
}

}  // namespace

// The order of these calls is the order of the reported problems. New problems are appended, and
// whatever the caller's list already holds stays in it.
MenuStyleRules ReadMenuStyleRules(const IniFile& ini, std::vector<StyleProblem>& problems) {
  MenuStyleRules rules;
  ReadItemColors(ini, rules, problems);
  ReadSeparators(ini, MenuSide::Left, rules.leftSeparators, problems);
  ReadSeparators(ini, MenuSide::Right, rules.rightSeparators, problems);
  ReadColumns(ini, rules, problems);
  ReadMessages(ini, rules, problems);
  return rules;
}

// A doubled "&&" goes as well: "Save && E&xit" becomes "Save  Exit" with two blanks.
std::string CaptionWithoutMarkers(std::string_view caption) {
  std::string text(caption);
  std::erase(text, '&');
  return text;
}

// The loop runs to the end instead of stopping at a match, which is how a later entry overrides an
// earlier one. The result points into rules.columns, so it is valid only while that vector is
// unchanged; it is null when nothing matches.
const ColumnRule* MatchColumns(const MenuStyleRules& rules, std::string_view caption) {
  const ColumnRule* found = nullptr;
  for (const ColumnRule& rule : rules.columns)
    if (rule.caption == caption) found = &rule;
  return found;
}

const MessageRule* MatchMessage(const MenuStyleRules& rules, std::string_view caption) {
  const MessageRule* found = nullptr;
  for (const MessageRule& rule : rules.messages)
    if (rule.caption == caption) found = &rule;
  return found;
}

std::vector<ColumnBreak> ColumnBreaks(std::size_t childCount, int columns, bool bar) {
  std::vector<ColumnBreak> breaks(childCount, ColumnBreak::None);
  // This also protects the modulo below from a zero divisor and from a negative count turned into
  // a huge unsigned one.
  if (columns < 1) return breaks;
  // Starts at 1 because 0 is divisible by any count and would give child 0 a break. Seven children
  // in columns of 3 break at children 3 and 6.
  for (std::size_t i = 1; i < childCount; ++i)
    if (i % static_cast<std::size_t>(columns) == 0)
      breaks[i] = bar ? ColumnBreak::ColumnWithBar : ColumnBreak::Column;
  return breaks;
}

}  // namespace corvane::presentation
