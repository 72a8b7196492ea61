// The style sections' defaults in the program INI file: written where missing, in order, and
// never at the cost of what the user wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/IniFile.h"
#include "presentation/StyleSections.h"

namespace corvane::testing {
namespace {

using Lines = std::vector<std::string>;

// True when every line of `original` appears in `rewritten`, in the same order.
bool KeepsEveryLineInOrder(const Lines& original, const Lines& rewritten) {
  std::size_t at = 0;
  for (const std::string& line : original) {
    while (at < rewritten.size() && rewritten[at] != line) ++at;
    if (at == rewritten.size()) return false;
    ++at;
  }
  return true;
}

TEST(StyleSections, AnEmptyFileGetsEverySectionInOrder) {
  IniFile ini = IniFile::FromLines({});
  int saves = 0;
  presentation::WriteStyleSectionDefaults(ini, [&] { ++saves; });
  EXPECT_EQ(saves, 7);  // one save per key written
  EXPECT_EQ(ini.ReadSections(),
            (Lines{"BigMenu", "TextMenu", "TextMenuColor", "LeftSeparatorMenuColor",
                   "RightSeparatorMenuColor", "PromptCustom"}));
  EXPECT_EQ(ini.ReadSection("PromptCustom"), (Lines{"PromptKey0", "PromptKey1"}));
  EXPECT_EQ(ini.ReadString("TextMenu", "TextKey0", ""),
            "NC,0,8,$000ff9f2,$00D77800,W+0,Flash,NC,NC");
}

TEST(StyleSections, AUsersFileLosesNothing) {
  const Lines original = {
      "[Config]",
      "ID=me",
      "[TextMenuColor]",
      "! my colours",
      "TextKeyColor0=Apache,$000000FF,$000000FF,$00FFFFFF,1",
      "TextKeyColor1=MySQL,$0000FF00,$0000FF00,$00000000,0",
      "[PromptCustom]",
      "PromptKey0=",  // empty on purpose: stays empty
      "Other=kept",
      "[BigMenu] note after the tag",
      "BigKey0 = Tools , 10 , 1",
  };
  IniFile ini = IniFile::FromLines(original);
  int saves = 0;
  presentation::WriteStyleSectionDefaults(ini, [&] { ++saves; });
  const Lines rewritten = ini.Lines();
  EXPECT_TRUE(KeepsEveryLineInOrder(original, rewritten));
  EXPECT_EQ(ini.ReadString("TextMenuColor", "TextKeyColor0", ""),
            "Apache,$000000FF,$000000FF,$00FFFFFF,1");
  EXPECT_EQ(ini.ReadString("PromptCustom", "PromptKey0", "<missing>"), "");
  EXPECT_EQ(ini.ReadString("BigMenu", "BigKey0", ""), "Tools , 10 , 1");
  // Only what was missing: TextKey0, both separator keys, PromptKey1.
  EXPECT_EQ(saves, 4);
  EXPECT_EQ(ini.ReadString("PromptCustom", "PromptKey1", ""),
            "NC,10,$00F0F0F0,$00000000,$00FCFDFE,$00000000");

  // The next start finds everything in place and writes nothing.
  IniFile again = IniFile::FromLines(rewritten);
  presentation::WriteStyleSectionDefaults(again, [&] { ++saves; });
  EXPECT_EQ(saves, 4);
  EXPECT_EQ(again.Lines(), rewritten);
}

}  // namespace
}  // namespace corvane::testing
