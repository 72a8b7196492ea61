#include "presentation/Prompt.h"

#include <algorithm>

#include "script/ScriptText.h"

namespace corvane::presentation {

namespace {

// The width of the edit field's sunken border with its inner margin, both sides together.
constexpr int kEditFrame = 8;

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

PromptStyle ParsePromptStyle(const StyleFields& fields) {
  // A missing field reads as empty text and fails like a bad one, naming what it found.
  return PromptStyle{StyleInteger(fields, 1), static_cast<std::uint32_t>(StyleInteger(fields, 2)),
                     static_cast<std::uint32_t>(StyleInteger(fields, 3)),
                     static_cast<std::uint32_t>(StyleInteger(fields, 4)),
                     static_cast<std::uint32_t>(StyleInteger(fields, 5))};
}

PromptStyle ChoosePromptStyle(const std::vector<StyleEntry>& entries, std::string_view name,
                              const PromptStyle& previous) {
  if (entries.empty()) return previous;
  for (const StyleEntry& entry : entries) {
    if (!entry.fields.empty() && entry.fields.front() == name)
      return ParsePromptStyle(entry.fields);
    // Every entry passed on the way loads PromptKey0's values, so a PromptKey0 that does not
    // read fails even when a later entry matches.
    ParsePromptStyle(entries.front().fields);
  }
  return ParsePromptStyle(entries.front().fields);
}

PromptStyle ReadPromptStyle(const IniFile& programIni, std::string_view name,
                            const PromptStyle& previous) {
  return ChoosePromptStyle(ReadStyleEntries(programIni, kPromptSection, kPromptKeyPrefix), name,
                           previous);
}

std::string PromptLabelText(std::string_view text) {
  return ReplaceAll(ReplaceAll(std::string(text), "#13", "\r"), "&#44;", ",");
}

int MulDivRounded(int a, int b, int c) {
  if (c == 0) return -1;  // as Windows answers a division by zero
  const std::int64_t product = std::int64_t{a} * b;
  const std::int64_t half = (c < 0 ? -std::int64_t{c} : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = (product < 0 ? -product : product) + half;
  const std::int64_t quotient = magnitude / (c < 0 ? -std::int64_t{c} : c);
  return static_cast<int>(negative ? -quotient : quotient);
}

int LabelMaxWidth(int unitX) { return MulDivRounded(270, unitX, 4); }

int EditHeight(int editTextHeight) { return editTextHeight + kEditFrame; }

PromptLayout LayOutPrompt(const PromptMeasures& m) {
  PromptLayout layout;
  layout.clientWidth = MulDivRounded(280, m.unitX, 4);
  // A word longer than the line does not wrap; the label cuts it off at its maximum width.
  layout.label = {MulDivRounded(8, m.unitX, 4), MulDivRounded(8, m.unitY, 12),
                  std::min(m.labelWidth, LabelMaxWidth(m.unitX)), m.labelHeight};
  layout.edit = {layout.label.left, layout.label.Bottom() + 8, MulDivRounded(264, m.unitX, 4),
                 EditHeight(m.editTextHeight)};
  const int buttonTop = layout.edit.Bottom() + 15;
  const int buttonWidth = MulDivRounded(50, m.unitX, 4);
  const int buttonHeight = MulDivRounded(14, m.unitY, 8);
  layout.ok = {MulDivRounded(88, m.unitX, 4), buttonTop, buttonWidth, buttonHeight};
  layout.cancel = {MulDivRounded(142, m.unitX, 4), buttonTop, buttonWidth, buttonHeight};
  layout.clientHeight = layout.cancel.Bottom() + 13;
  return layout;
}

}  // namespace corvane::presentation
