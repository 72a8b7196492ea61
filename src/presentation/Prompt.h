#pragma once
// The input prompt's look and layout, free of any window system: the colours and font size
// chosen from the [PromptCustom] section, the explanatory text as shown, and the positions of
// the dialog's controls from the font's dialog units.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/IniFile.h"
#include "presentation/StyleEntries.h"

namespace corvane::presentation {

inline constexpr const char* kPromptSection = "PromptCustom";
inline constexpr const char* kPromptKeyPrefix = "PromptKey";

// Colours are stored colour values (0x00BBGGRR, or a system colour with the high bit set).
struct PromptStyle {
  int fontSize = 10;
  std::uint32_t dialogColor = 0x00FCFDFE;
  std::uint32_t dialogFontColor = 0x00000000;
  std::uint32_t editColor = 0x00FCFDFE;
  std::uint32_t editFontColor = 0x00000000;
  friend bool operator==(const PromptStyle&, const PromptStyle&) = default;
};

// The five values of an entry. A field that is missing or not a number throws EConvertError
// naming its text.
PromptStyle ParsePromptStyle(const StyleFields& fields);

// The style for the prompt named `name`: the first entry with exactly that name; otherwise
// PromptKey0's. The values read on the way must be numbers: a wrong entry fails the prompt, and
// with it the action, with EConvertError, so the user learns that the entry is wrong. An empty
// section keeps `previous`.
PromptStyle ChoosePromptStyle(const std::vector<StyleEntry>& entries, std::string_view name,
                              const PromptStyle& previous);
PromptStyle ReadPromptStyle(const IniFile& programIni, std::string_view name,
                            const PromptStyle& previous);

// The explanatory text as the label shows it: "#13" breaks the line (a carriage return) and
// "&#44;" stands for a comma, so scripts can write both inside a comma-separated value.
std::string PromptLabelText(std::string_view text);

// The edit field takes at most this many characters.
inline constexpr int kPromptMaxLength = 255;

// a * b / c rounded half away from zero, as the Windows dialog code computes positions.
int MulDivRounded(int a, int b, int c);

struct PromptBox {
  int left = 0, top = 0, width = 0, height = 0;
  int Bottom() const { return top + height; }
  friend bool operator==(const PromptBox&, const PromptBox&) = default;
};

struct PromptLayout {
  PromptBox label, edit, ok, cancel;
  int clientWidth = 0, clientHeight = 0;
  friend bool operator==(const PromptLayout&, const PromptLayout&) = default;
};

// What the window side measures before it lays the dialog out.
struct PromptMeasures {
  int unitX = 0;       // the average width of the letters A-Z and a-z in the dialog's font
  int unitY = 0;       // the height of that font
  int labelWidth = 0;  // the explanatory text word-wrapped at LabelMaxWidth(unitX)
  int labelHeight = 0;
  int editTextHeight = 0;  // a line of the edit field's (bold) font
};

int LabelMaxWidth(int unitX);
// The edit field is a line of its font and the room of its sunken border.
int EditHeight(int editTextHeight);
PromptLayout LayOutPrompt(const PromptMeasures& measures);

}  // namespace corvane::presentation
