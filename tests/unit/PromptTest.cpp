// The input prompt's look from the [PromptCustom] section, its label text and its layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/IniFile.h"
#include "presentation/Prompt.h"
#include "presentation/SettingColor.h"

namespace corvane::testing {
namespace {

using presentation::PromptStyle;

// Fields run in the order of an entry in the section: the size, then four colours. These numbers
// are the ones the written PromptKey0 line below parses to.
constexpr PromptStyle kBuiltIn{10, 0x00FCFDFE, 0, 0x00FCFDFE, 0};
// Stands for the style in force before the section is read. Its numbers fit no entry in the
// tables, so getting it back proves that nothing was taken from the file.
constexpr PromptStyle kPrevious{7, 1, 2, 3, 4};
// Five different numbers, so two fields read in the wrong order would show up in the comparison.
constexpr PromptStyle kKey0{9, 0x10, 0x11, 0x12, 0x13};
constexpr PromptStyle kB{14, 0xB0, 0xB1, 0xB2, 0xB3};

TEST(PromptStyle, ChosenByNameFromThePromptCustomSection) {
  // The name comes first, then the size in decimal and four colours in hexadecimal with a dollar
  // sign; this line parses to kKey0.
  const std::string key0 = "PromptKey0=Default,9,$10,$11,$12,$13";
  struct Case {
    const char* what;
    std::vector<std::string> section;  // the lines after [PromptCustom]
    const char* name;
    PromptStyle expected;
    // When this is set, `expected` stays empty and is not compared.
    const char* error;  // the conversion error the prompt fails with, if any
  };
  // PromptKey0 is parsed even when a later entry matches, so a wrong one fails the prompt in the
  // last case. A wrong PromptKey1 that is passed by does no harm. A field that is left out counts
  // as empty text, hence the '' in two of the errors.
  const Case cases[] = {
      {"exact name",
       {key0, "PromptKey1=A,12,1,1,1,1", "PromptKey2=B,14,$B0,$B1,$B2,$B3"},
       "B",
       kB,
       nullptr},
      {"first of two with the name",
       {key0, "PromptKey1=B,14,$B0,$B1,$B2,$B3", "PromptKey2=B,20,0,0,0,0"},
       "B",
       kB,
       nullptr},
      {"no entry with the name", {key0, "PromptKey1=A,12,1,1,1,1"}, "C", kKey0, nullptr},
      {"names compare case by case",
       {key0, "PromptKey1=b,14,$B0,$B1,$B2,$B3"},
       "B",
       kKey0,
       nullptr},
      {"the default entry by its name", {key0}, "Default", kKey0, nullptr},
      {"empty section", {}, "B", kPrevious, nullptr},
      {"entry without a value", {key0, "PromptKey1="}, "B", kKey0, nullptr},
      {"wrong entries that are passed by or after the match are not read",
       {key0, "PromptKey1=A,x,y", "PromptKey2=B,14,$B0,$B1,$B2,$B3", "PromptKey3=B,z"},
       "B",
       kB,
       nullptr},
      {"size that does not parse",
       {key0, "PromptKey1=B,big,$B0,$B1,$B2,$B3"},
       "B",
       {},
       "'big' is not a valid integer value"},
      {"colour that does not parse",
       {key0, "PromptKey1=B,14,$B0,blue,$B2,$B3"},
       "B",
       {},
       "'blue' is not a valid integer value"},
      {"fewer than six fields",
       {key0, "PromptKey1=B,14,$B0"},
       "B",
       {},
       "'' is not a valid integer value"},
      {"wrong PromptKey0 as the fallback",
       {"PromptKey0=Default,10,x", "PromptKey1=A,1,1,1,1,1"},
       "B",
       {},
       "'x' is not a valid integer value"},
      {"wrong PromptKey0 passed on the way to a match",
       {"PromptKey0=Default", "PromptKey1=B,14,$B0,$B1,$B2,$B3"},
       "B",
       {},
       "'' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entry for B in [Other] is a decoy: a reader that ignored section borders would return
    // size 1 for the empty section instead of kPrevious.
    std::vector<std::string> lines = {"[Other]", "PromptKey1=B,1,1,1,1,1", "[PromptCustom]"};
    lines.insert(lines.end(), c.section.begin(), c.section.end());
    const IniFile ini = IniFile::FromLines(lines);
    try {
      const PromptStyle style = presentation::ReadPromptStyle(ini, c.name, kPrevious);
      EXPECT_EQ(c.error, nullptr) << "no error";
      // A case that should have failed but returned a style is already reported by the line above.
      if (!c.error) {
        EXPECT_EQ(style, c.expected);
      }
    } catch (const presentation::EConvertError& e) {
      EXPECT_STREQ(e.what(), c.error ? c.error : "(none expected)");
    }
  }
}

TEST(PromptStyle, TheWrittenDefaultsGiveTheBuiltInStyle) {
  // "Answer" has no entry of its own and falls back to PromptKey0, while "NC" finds PromptKey1,
  // which differs in its first colour.
  const IniFile ini = IniFile::FromLines(
      {"[PromptCustom]", "PromptKey0=Default,10,$00FCFDFE,$00000000,$00FCFDFE,$00000000",
       "PromptKey1=NC,10,$00F0F0F0,$00000000,$00FCFDFE,$00000000"});
  EXPECT_EQ(presentation::ReadPromptStyle(ini, "Answer", kPrevious), kBuiltIn);
  EXPECT_EQ(presentation::ReadPromptStyle(ini, "NC", kPrevious).dialogColor, 0x00F0F0F0u);
}

TEST(PromptLabelText, BreaksLinesAndRestoresCommas) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Both codes must be complete: "#1 3" and "&#44" without its semicolon stay as they are. "#133"
  // is the code #13 followed by a 3, not a longer number.
  const Case cases[] = {
      {"Name of#13the site&#44; please", "Name of\rthe site, please"},
      {"#13#13&#44;&#44;", "\r\r,,"},
      {"#1 3 &#44 #133", "#1 3 &#44 \r3"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(presentation::PromptLabelText(c.text), c.shown) << c.text;
}

TEST(PromptLayout, PositionsFollowTheDialogUnits) {
  // Halves round away from zero, so the negative case gives -473 and not -472.
  EXPECT_EQ(presentation::MulDivRounded(270, 7, 4), 473);  // 472.5 rounds up
  EXPECT_EQ(presentation::MulDivRounded(-270, 7, 4), -473);
  EXPECT_EQ(presentation::MulDivRounded(8, 13, 12), 9);   // 8.67
  EXPECT_EQ(presentation::MulDivRounded(14, 13, 8), 23);  // 22.75

  // Tahoma at 10 points on a 96-dpi screen: X 7, Y 13; a two-line label, a 13-pixel bold line.
  presentation::PromptMeasures m{7, 13, 300, 26, 13};
  // Each part is placed from the one above: the edit's top is 9 + 26 + 8 = 43, its height 21, and
  // the buttons start 15 below it at 79. A taller label therefore moves everything under it and
  // the client height of 115.
  presentation::PromptLayout expected;
  expected.label = {14, 9, 300, 26};
  expected.edit = {14, 9 + 26 + 8, 462, 13 + 8};
  expected.ok = {154, 43 + 21 + 15, 88, 23};
  expected.cancel = {249, 79, 88, 23};
  expected.clientWidth = 490;
  expected.clientHeight = 79 + 23 + 13;
  EXPECT_EQ(presentation::LayOutPrompt(m), expected);

  // A word wider than the label's line is cut at its maximum width.
  m.labelWidth = 900;
  EXPECT_EQ(presentation::LayOutPrompt(m).label.width, presentation::LabelMaxWidth(7));
}

}  // namespace
}  // namespace corvane::testing
