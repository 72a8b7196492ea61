/*
 * Checks the INI code against exact bytes on disk: a test writes raw bytes to a path in a
 * temporary folder, lets an IniFile read them, changes values in memory and compares the file
 * after Save. An IniFile reads its file while it is constructed, so the bytes must be in place
 * before that. TidyIniFile works on the file directly and keeps more of each line than Save does,
 * while ProgramIniPath works on strings alone and needs no folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextFileTestSupport.h"
#include "core/Exceptions.h"
#include "core/IniFile.h"

using namespace std::string_literals;

namespace corvane {
namespace {

// Gives each test one path that no file occupies until the test writes it; the missing-file test
// depends on that.
class IniFileTest : public testing::TempFolderTest {
 protected:
  // Loads `bytes` as the file and gives the object that read it.
  IniFile Loaded(const std::string& bytes) {
    // The bytes go out first because the constructor reads them. The object keeps the path too, so
    // Save needs no argument.
    WriteBytes(path_, bytes);
    return IniFile(path_);
  }
  void SetUp() override {
    TempFolderTest::SetUp();
    path_ = PathOf("prog.ini");
  }
  std::string path_;
};

// Save normalises: comments and empty lines go, blanks before a line go while those at its end
// stay, CR, LF and CR LF all become CR LF, and an empty line follows each section. Lines ahead of
// the first section get none, so "a=1" alone comes back unchanged. The encoding marked at the
// start of the file is kept, and bytes that are invalid in it survive.
TEST_F(IniFileTest, SaveWritesWhatTheObjectKeptOfTheFile) {
  struct Case {
    const char* name;
    // Rows with zero bytes need the s suffix: a plain literal would end at its first zero when
    // converted to std::string.
    std::string before, after;
  } cases[] = {
      {"lines before the first section stay (the reader reports them)",
       "x=1\r\n; c\r\n! note\r\n[A]\r\na=1\r\n", "x=1\r\n! note\r\n[A]\r\na=1\r\n\r\n"},
      {"comments, empty lines, trimming",
       "[A]\r\n  ; gone\r\n\r\n   \r\n  ! stays  \r\n\tplain line\t\r\n",
       "[A]\r\n! stays  \r\nplain line\t\r\n\r\n"},
      {"blanks around an equals sign stay: they may be part of a caption",
       "[A]\r\n k \t=  v = w \r\nCaption: \"a = b\"\r\n",
       "[A]\r\nk \t=  v = w \r\nCaption: \"a = b\"\r\n\r\n"},
      {"repeated section, any case: every occurrence stays where it was",
       "[A]\r\na=1\r\n[B]\r\nb=1\r\n[a]\r\na=2\r\nc=3\r\n[ A ]\r\nd=4\r\n",
       "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n\r\n[a]\r\na=2\r\nc=3\r\n\r\n[ A ]\r\nd=4\r\n\r\n"},
      {"header with blanks around it, empty section", "  [Sec]  \r\n[B]\nb=1",
       "[Sec]  \r\n\r\n[B]\r\nb=1\r\n\r\n"},
      {"cr and lf line ends", "[A]\ra=1\nb=2\r\n", "[A]\r\na=1\r\nb=2\r\n\r\n"},
      {"lone bracket is a line", "[A]\r\n[\r\n]\r\n", "[A]\r\n[\r\n]\r\n\r\n"},
      {"no section at all", "a=1\r\n", "a=1\r\n"},
      {"ansi bytes, the five holes included", "[A]\r\nk=\x80\x81\x8D\x8F\x90\x9D\xA0\xFF\r\n",
       "[A]\r\nk=\x80\x81\x8D\x8F\x90\x9D\xA0\xFF\r\n\r\n"},
      {"nul bytes", "[A]\r\nk=a\0b\0\r\n"s, "[A]\r\nk=a\0b\0\r\n\r\n"s},
      {"utf-8 with invalid bytes", "\xEF\xBB\xBF[A]\r\nk=\xFF\xC3(\r\n",
       "\xEF\xBB\xBF[A]\r\nk=\xFF\xC3(\r\n\r\n"},
      {"utf-16le", "\xFF\xFE[\0A\0]\0\n\0k\0 \0=\0\xE9\0"s,
       "\xFF\xFE[\0A\0]\0\r\0\n\0k\0 \0=\0\xE9\0\r\0\n\0\r\0\n\0"s},
      {"utf-16be", "\xFE\xFF\0[\0A\0]\0\n\0k\0=\xD8\x00"s,
       "\xFE\xFF\0[\0A\0]\0\r\0\n\0k\0=\xD8\x00\0\r\0\n\0\r\0\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing is changed between load and save, so every difference from the input is Save's own
    // work.
    Loaded(c.before).Save();
    EXPECT_EQ(ReadBytes(path_), c.after);
  }
}

TEST_F(IniFileTest, LooksUpSectionsAndKeysWithoutRegardToCase) {
  const IniFile ini =
      Loaded("[Options]\r\nName=first\r\nNAME=second\r\n! note\r\nEmpty=\r\n[Timer]\r\n");
  EXPECT_EQ(ini.ReadString("OPTIONS", "name", "-"), "first");
  // A key with nothing after its equals sign exists and gives the empty text, not the default.
  EXPECT_EQ(ini.ReadString("options", "empty", "-"), "");
  // A line without an equals sign stays in the file but is no key, so ReadSection below leaves it
  // out too.
  EXPECT_EQ(ini.ReadString("Options", "! note", "-"), "-");
  EXPECT_EQ(ini.ReadString("Options", "Other", "-"), "-");
  EXPECT_EQ(ini.ReadString("Missing", "Name", "-"), "-");
  EXPECT_TRUE(ini.ValueExists("options", "EMPTY"));
  EXPECT_FALSE(ini.ValueExists("Options", "! note"));
  EXPECT_FALSE(ini.ValueExists("Timer", "Name"));
  EXPECT_TRUE(ini.SectionExists("timer"));
  // Section names must match whole; "Time" is merely the start of "Timer".
  EXPECT_FALSE(ini.SectionExists("Time"));
  // Keys come in file order with their own spelling. The repeated one is listed twice, although
  // ReadString reaches the first.
  EXPECT_EQ(ini.ReadSection("options"), (std::vector<std::string>{"Name", "NAME", "Empty"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Options", "Timer"}));
}

TEST_F(IniFileTest, ReadIntegerFallsBackToTheDefaultUnlessTheValueIsAWholeNumber) {
  struct Case {
    // The whole text must be a decimal number with at most one sign, and it must fit an int:
    // 2147483647 is read, 99999999999 overflows and gives the default 99, and "12a" gives 99
    // rather than 12.
    std::string text;
    int expected;
  } cases[] = {
      {"12", 12},   {"-5", -5},  {"+7", 7},           {"0", 0},
      {"", 99},     {"abc", 99}, {"12a", 99},         {"1.5", 99},
      {"0x10", 99}, {"+-1", 99}, {"99999999999", 99}, {"2147483647", 2147483647},
  };
  // Without a path the object still holds values in memory, which is enough as long as nothing is
  // saved.
  IniFile ini;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ini.WriteString("Timer", "CountStart", c.text);
    EXPECT_EQ(ini.ReadInteger("Timer", "countstart", 99), c.expected);
  }
  EXPECT_EQ(ini.ReadInteger("Timer", "NumberStart", 3), 3);
}

TEST_F(IniFileTest, WritesReplaceInPlaceOrAppendAndSurviveASave) {
  IniFile ini = Loaded("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  // The line x=1 is replaced where it stands and takes the new spelling of the key, so X=new stays
  // ahead of y=2.
  ini.WriteString("a", "X", "new");
  ini.WriteInteger("A", "w", -4);
  // CR and LF each become a blank, hence the two blanks before [Injected] below. Left as they
  // were, they would start a line that the next load takes for a section.
  ini.WriteString("C", "v", "line\r\n[Injected]");
  ini.EraseSection("b");
  ini.Save();
  EXPECT_EQ(ReadBytes(path_),
            "[A]\r\nX=new\r\ny=2\r\nw=-4\r\n\r\n[C]\r\nv=line  [Injected]\r\n\r\n");

  // A second object reads the saved file, so these checks do not rest on what ini still holds in
  // memory.
  const IniFile again(path_);
  EXPECT_EQ(again.ReadString("A", "x", ""), "new");
  EXPECT_EQ(again.ReadInteger("A", "w", 0), -4);
  EXPECT_FALSE(again.SectionExists("B"));
}

TEST_F(IniFileTest, AMissingFileReadsEmptyAndIsCreatedAsUtf8WithByteOrderMark) {
  IniFile ini(path_);
  // Missing is kept apart from Unreadable because Save may create a missing file but must refuse
  // in the other case.
  EXPECT_EQ(ini.ReadState(), FileReadState::Missing);
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.WriteString("ScreenWaitMessage", "TitleApplication", "Corvane \u2192");
  ini.Save();
  EXPECT_EQ(ReadBytes(path_),
            "\xEF\xBB\xBF[ScreenWaitMessage]\r\nTitleApplication=Corvane \u2192\r\n\r\n");
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverOverwritten) {
  // A folder in the file's place exists but cannot be read as a file, whatever rights the user
  // running the test has.
  std::filesystem::create_directory(path_);
  WriteBytes(PathOf("prog.ini/inside"), "kept");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadState(), FileReadState::Unreadable);
  EXPECT_TRUE(ini.ReadSections().empty());
  // The change is accepted in memory and it is Save that refuses; writing would replace content
  // nobody has read with this single value.
  ini.WriteInteger("Timer", "CountStart", 1);
  EXPECT_THROW(ini.Save(), EFileError);
  EXPECT_THROW(TidyIniFile(path_), EFileError);
  EXPECT_EQ(ReadBytes(PathOf("prog.ini/inside")), "kept");
  EXPECT_THROW(IniFile().Save(), EFileError);
}

// Tidying drops empty lines and puts one before each header that follows another section, so the
// one Save leaves at the end goes as well. A line of blanks is not dropped, and ahead of a header
// it serves as the gap: "[A]", blanks, "[B]" comes back unchanged.
TEST_F(IniFileTest, TidyLeavesOneEmptyLineBetweenSectionsAndNoneElsewhere) {
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"as saved", "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n\r\n", "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n"},
      {"sections without gap", "[A]\r\n[B]\r\nb=1\r\n[C]\r\n",
       "[A]\r\n\r\n[B]\r\nb=1\r\n\r\n[C]\r\n"},
      {"many empty lines", "\r\n\r\n[A]\r\n\r\n\r\na=1\r\n\r\n\r\n[B]\r\n",
       "[A]\r\na=1\r\n\r\n[B]\r\n"},
      {"a blank line counts as empty", "[A]\r\n  \t\r\n[B]\r\n", "[A]\r\n  \t\r\n[B]\r\n"},
      {"lines before the first section", "x\r\n[A]\r\n", "x\r\n[A]\r\n"},
      {"headers are recognised trimmed, by the reader's rule", "[A]\r\n  [B] ; note\r\n[]\r\n",
       "[A]\r\n\r\n  [B] ; note\r\n[]\r\n"},
      {"brackets that are no header", "[A]\r\n[\r\n]\r\n[x\r\n", "[A]\r\n[\r\n]\r\n[x\r\n"},
      {"empty file", "", ""},
      {"utf-16be", "\xFE\xFF\0[\0A\0]\0\n\0\n\0[\0B\0]"s,
       "\xFE\xFF\0[\0A\0]\0\r\0\n\0\r\0\n\0[\0B\0]\0\r\0\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.before);
    TidyIniFile(path_);
    EXPECT_EQ(ReadBytes(path_), c.after);
  }
  // With no file to tidy the call neither throws nor creates one.
  TidyIniFile(PathOf("missing.ini"));
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing.ini")));
}

// A dot starts an extension only behind the last backslash, slash or colon. In C:\a.b\prog it
// belongs to the folder, so .ini is appended; prog.v2.exe loses just .exe.
TEST(ProgramIniPathTest, ReplacesOnlyTheExtensionOfTheFileName) {
  struct Case {
    std::string exe, ini;
  } cases[] = {
      {R"(C:\dir\prog.exe)", R"(C:\dir\prog.ini)"},
      {R"(C:\a.b\prog)", R"(C:\a.b\prog.ini)"},
      {R"(C:\x.y\z)", R"(C:\x.y\z.ini)"},
      {R"(C:\dir\prog.)", R"(C:\dir\prog.ini)"},
      {R"(C:\dir\prog.v2.exe)", R"(C:\dir\prog.v2.ini)"},
      {"prog", "prog.ini"},
      {"prog.exe", "prog.ini"},
      {"C:prog.exe", "C:prog.ini"},
      {"C:prog", "C:prog.ini"},
      {"a.b:c", "a.b:c.ini"},
      {R"(\\server\share.x\tool)", R"(\\server\share.x\tool.ini)"},
      {"C:/a.b/prog", "C:/a.b/prog.ini"},
      {"", ".ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(ProgramIniPath(c.exe), c.ini);
  }
}

TEST_F(IniFileTest, RepeatedSectionKeepsTheFirstValueOfAKeyAndFindsTheOthers) {
  IniFile ini = Loaded("[A]\r\na=1\r\n[B]\r\n[a]\r\na=2\r\nc=3\r\n");
  EXPECT_EQ(ini.ReadString("A", "a", "-"), "1");
  // The first [A] has no c, so the lookup goes on to the second occurrence.
  EXPECT_EQ(ini.ReadString("A", "c", "-"), "3");
  EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"a", "a", "c"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
  ini.WriteString("A", "c", "4");  // in the occurrence that holds it
  ini.WriteString("A", "d", "5");  // a new key goes to the first occurrence
  ini.Save();
  EXPECT_EQ(ReadBytes(path_), "[A]\r\na=1\r\nd=5\r\n\r\n[B]\r\n\r\n[a]\r\na=2\r\nc=4\r\n\r\n");
  // Both occurrences must go; if the second stayed, the section would still be listed.
  ini.EraseSection("a");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"B"}));
}

// The reader and this object must agree on which lines are section tags: a line that the object
// took for text before the first section was dropped with the whole section behind it.
TEST_F(IniFileTest, SectionTagsFollowTheScriptReadersRuleAndKeepTheirNotes) {
  struct Case {
    const char* name;
    std::string tagLine;
    std::vector<std::string> sections;  // after "[First]"
  } cases[] = {
      {"note after the tag", "[Config] ; main settings", {"First", "Config"}},
      {"second closing bracket", "[Config]]", {"First", "Config"}},
      {"blanks inside the brackets name another section", "[ Config ]", {"First", " Config "}},
      {"tabs around the tag and a note", "\t[Config]\t; x", {"First", "Config"}},
      {"no closing bracket: text", "[Config", {"First"}},
      {"nothing between the brackets: text", "[]", {"First"}},
      {"control character before the tag", "\x01[Config]", {"First", "Config"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tag line that is not recognised stays as text in [First], and k = v then belongs to that
    // section.
    const std::string file = "[First]\r\n" + c.tagLine + "\r\nk = v\r\n";
    IniFile ini = Loaded(file);
    EXPECT_EQ(ini.ReadSections(), c.sections);
    ini.Save();
    std::string kept = c.tagLine;
    // Save strips blanks and tabs at the front and nothing else: the tab before [Config] goes, the
    // \x01 stays.
    kept.erase(0, kept.find_first_not_of(" \t"));
    // A recognised tag ends [First], which puts an empty line ahead of it; otherwise the line
    // follows [First] directly.
    EXPECT_EQ(ReadBytes(path_), "[First]\r\n" + (c.sections.size() == 2 ? "\r\n"s : ""s) + kept +
                                    "\r\nk = v\r\n\r\n");
  }
  // The last line of the file, without a line end.
  IniFile last = Loaded("[First]\r\n[Config] ; end");
  EXPECT_EQ(last.ReadSections(), (std::vector<std::string>{"First", "Config"}));
  last.Save();
  EXPECT_EQ(ReadBytes(path_), "[First]\r\n\r\n[Config] ; end\r\n\r\n");
}

}  // namespace
}  // namespace corvane
