// The style sections' defaults in the program INI file: written where missing, in order, and
// never at the cost of what the user wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/IniFile.h"
#include "presentation/SettingColor.h"
#include "presentation/StyleEntries.h"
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

TEST(StyleSections, FieldsSplitAtCommasOnlyAndQuotesHoldThem) {
  const struct {
    const char* text;
    Lines fields;
  } cases[] = {
      {"", {}},
      {"NC,0,0", {"NC", "0", "0"}},
      {" Start All , $00FF0000", {" Start All ", " $00FF0000"}},  // blanks stay
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"Stop, then start\",1", {"Stop, then start", "1"}},
      {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
      {"\"open", {"open"}},  // a quote left open runs to the end
  };
  for (const auto& c : cases) EXPECT_EQ(presentation::SplitStyleFields(c.text), c.fields) << c.text;
}

TEST(StyleSections, EntriesAreReadByPositionNotByTheirWrittenKeys) {
  const IniFile ini = IniFile::FromLines({"[BigMenu]", "BigKey0=Tools,5,1", "Tools2=X,1,1",
                                          "BigKey1=Y,2,0", "[Other]", "BigKey2=Z,3,3"});
  const auto entries = presentation::ReadStyleEntries(ini, "BigMenu", "BigKey");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].fields, (Lines{"Tools", "5", "1"}));
  EXPECT_EQ(entries[1].writtenKey, "Tools2");
  EXPECT_EQ(entries[1].fields, (Lines{"Y", "2", "0"}));  // BigKey1, whatever line 2 says
  EXPECT_TRUE(entries[2].fields.empty());                // BigKey2 is not in this section
}

TEST(StyleSections, IntegerFieldsReadHexAndNameTheBadText) {
  const Lines fields{"12", "$00D77800", "twelve"};
  EXPECT_EQ(presentation::StyleInteger(fields, 0), 12);
  EXPECT_EQ(presentation::StyleInteger(fields, 1), 0x00D77800);
  for (std::size_t index : {2u, 3u}) {
    try {
      presentation::StyleInteger(fields, index);
      ADD_FAILURE() << index;
    } catch (const presentation::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), index == 2 ? "'twelve' is not a valid integer value"
                                                  : "'' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace corvane::testing
