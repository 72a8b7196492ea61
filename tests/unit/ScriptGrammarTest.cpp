// The script's line grammars and value types.
#include <gtest/gtest.h>

#include "core/CommandLine.h"
#include "script/ScriptText.h"

namespace corvane::script {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns the parse of a line into plain pairs, in line order, so one EXPECT_EQ compares all of it.
Pairs Split(std::string_view line) {
  Pairs out;
  for (auto& p : SplitParameters(line)) out.emplace_back(p.name, p.value);
  return out;
}

// A semicolon inside quotes is part of the value, and a doubled quote there stands for one quote,
// so "say ""hi""" reads as say "hi".
TEST(ParameterLine, SplitsNamesAndValues) {
  struct Case {
    const char* line;
    Pairs expected;
  } cases[] = {
      {"Name: a b ;Type:STATIC", {{"Name", "a b"}, {"Type", "STATIC"}}},
      {"Caption: \"x; y\"", {{"Caption", "x; y"}}},
      {"Caption:   \"say \"\"hi\"\"\"   ; Type: ITEM", {{"Caption", "say \"hi\""}, {"Type", "ITEM"}}},
      {"A: 1; B: \"y\"", {{"A", "1"}, {"B", "y"}}},  // the quote after A's semicolon is B's
      {"A: 1;", {{"A", "1"}}},
      {"A: 1;   ", {{"A", "1"}}},
      {"A:\t1\t", {{"A", "\t1\t"}}},  // unquoted values lose spaces only
      {"A:", {{"A", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.expected) << c.line;
}

TEST(ParameterLine, IgnoresParametersAfterTheSixteenth) {
  std::string line;
  for (int i = 0; i < 16; ++i) line += "P" + std::to_string(i) + ": v;";
  // This tail has no colon and an unclosed quote, so the count of 16 holds only if it is dropped
  // without being checked.
  line += "Broken \"";
  EXPECT_EQ(SplitParameters(line).size(), 16u);
}

// The first equals sign splits the line, so "K = a = b" gives "K" and "a = b". Both sides are
// trimmed, and quotes stay in the value, unlike in parameter lines.
TEST(DirectiveLine, SplitsKeyAndValue) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"  Key  =  some value  ", "Key", "some value"},
      {"Key=", "Key", ""},
      {"=value", "", "value"},
      {"  Lonely  ", "Lonely", ""},
      {"K=\"quoted\"", "K", "\"quoted\""},
      {"K = a = b", "K", "a = b"},
  };
  for (const auto& c : cases) {
    std::string name, value;
    SplitNameValue(c.line, name, value);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

// The text is changed by the call: a matched word is cut off with the space after it, so the rest
// can be searched next. The result is the table index, -1 for an unknown word and -2 when no word
// is left.
TEST(Keywords, FindKeywordAndTakeFirstWord) {
  constexpr std::string_view table[] = {"ONE", "TWO"};
  std::string text = "two rest of it";
  EXPECT_EQ(FindKeyword(text, table), 1);
  EXPECT_EQ(text, "rest of it");
  text = "   ";
  EXPECT_EQ(FindKeyword(text, table), -2);
  text = "three";
  EXPECT_EQ(FindKeyword(text, table), -1);
}

// Hex digits may fill all 32 bits, so $FFFFFFFF is -1, while decimal input must fit the signed
// range. A leading space passes, a trailing one does not.
TEST(ValueTypes, Integers) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {{"42", 42},          {"-7", -7},       {"$1F", 31},         {"$ff", 255},
               {"$FFFFFFFF", -1},   {" 12", 12},      {"12 ", std::nullopt}, {"", std::nullopt},
               {"$", std::nullopt}, {"0x10", std::nullopt}, {"2147483647", 2147483647},
               {"2147483648", std::nullopt}, {"-2147483648", INT32_MIN}, {"$100000000", std::nullopt},
               {"1e3", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
}

// Nothing is trimmed here: " yes" is refused although ParseInteger takes " 12".
TEST(ValueTypes, Booleans) {
  for (const char* t : {"1", "YES", "true", "On"}) EXPECT_EQ(ParseBoolean(t), true) << t;
  for (const char* t : {"0", "no", "FALSE", "off"}) EXPECT_EQ(ParseBoolean(t), false) << t;
  for (const char* t : {"", "y", "2", " yes"}) EXPECT_EQ(ParseBoolean(t), std::nullopt) << t;
}

// Red sits in the low byte, so "255" and clRed give the same colour.
TEST(ValueTypes, Colours) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {{"clWhite", 0x00FFFFFF}, {"CLRED", 0x000000FF}, {"clBtnFace", 0xFF00000F},
               {"clMenuHighlight", 0xFF00001D}, {"clNone", 0x1FFFFFFF}, {"$00FF8000", 0x00FF8000},
               {"255", 255}, {"clPink", std::nullopt}, {" clRed", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseColour(c.text), c.value) << c.text;
}

// A drive letter needs its backslash to count as absolute, so "C:a.ico" is joined like a relative
// path. A single leading backslash is relative too and merges with the one that ends the folder.
TEST(Paths, AbsoluteOrJoinedToTheProgramFolder) {
  struct Case {
    const char* path;
    const char* resolved;
  } cases[] = {{"C:\\icons\\a.ico", "C:\\icons\\a.ico"},
               {"\\\\server\\share\\a.ico", "\\\\server\\share\\a.ico"},
               {"\\\\?\\D:\\a.ico", "\\\\?\\D:\\a.ico"},
               {"icons\\a.ico", "C:\\Corvane\\icons\\a.ico"},
               {"\\a.ico", "C:\\Corvane\\a.ico"},
               {"C:a.ico", "C:\\Corvane\\C:a.ico"}};
  for (const auto& c : cases) EXPECT_EQ(ResolveScriptPath("C:\\Corvane\\", c.path), c.resolved) << c.path;
}

// CR LF is one break and a final break adds no line, but empty lines inside are kept, because
// errors are reported by line number.
TEST(ScriptFile, SplitsLinesAtEveryLineBreakKind) {
  EXPECT_EQ(SplitScriptLines("a\r\nb\rc\nd\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitScriptLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

// A switch that is present but empty gives "", not the default.
TEST(CommandLine, GetSwitchValueTakesTheFirstMatchInAnyCase) {
  std::vector<std::string> args{"-other", "-ID=First", "-id=second", "-empty="};
  EXPECT_EQ(GetSwitchValue(args, "-id=", "def"), "First");
  EXPECT_EQ(GetSwitchValue(args, "-EMPTY=", "def"), "");
  EXPECT_EQ(GetSwitchValue(args, "-missing=", "def"), "def");
  EXPECT_EQ(GetSwitchValue({"-i"}, "-id=", "def"), "def");
}

}  // namespace
}  // namespace corvane::script
