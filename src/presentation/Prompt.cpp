#include "presentation/Prompt.h"

#include <algorithm>

#include "script/ScriptText.h"

namespace corvane::presentation {

namespace {

constexpr std::size_t kPromptFields = 6;

// The width of the edit field's sunken border with its inner margin, both sides together.
constexpr int kEditFrame = 8;

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::optional<PromptStyle> ParsePromptStyle(const StyleFields& fields) {
  if (fields.size() < kPromptFields) return std::nullopt;
  std::int32_t values[kPromptFields - 1];
  for (std::size_t i = 1; i < kPromptFields; ++i) {
    const auto value = script::ParseInteger(fields[i]);
    if (!value) return std::nullopt;
    values[i - 1] = *value;
  }
  return PromptStyle{values[0], static_cast<std::uint32_t>(values[1]),
                     static_cast<std::uint32_t>(values[2]), static_cast<std::uint32_t>(values[3]),
                     static_cast<std::uint32_t>(values[4])};
}

PromptStyle ChoosePromptStyle(const std::vector<StyleEntry>& entries, std::string_view name,
                              const PromptStyle& previous) {
  if (entries.empty()) return previous;
  const PromptStyle fallback = ParsePromptStyle(entries.front().fields).value_or(PromptStyle{});
  for (const StyleEntry& entry : entries) {
    if (!entry.fields.empty() && entry.fields.front() == name)
      return ParsePromptStyle(entry.fields).value_or(fallback);
  }
  return fallback;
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
