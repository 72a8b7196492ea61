/*
 * Checks the conversion between Windows-1252 and UTF-8, and the text file reading and writing that
 * has to preserve content across it. The conversion tests are plain string tables. The file tests
 * put raw bytes into the fixture's folder, read them as UTF-8 lines plus a detected encoding, and
 * compare both with the table. The round trip hands those same lines and that encoding back to
 * WriteTextFile, so a wrong guess while reading would show up as changed bytes. The last tests
 * cover missing or unreadable paths and writes that fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextFileTestSupport.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"
#include "core/AnsiCodePage.h"

using namespace std::string_literals;

namespace corvane {
namespace {


TEST(AnsiCodePageTest, EveryByteSurvivesTheWayThroughUtf8) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  // Equality needs 256 distinct characters, one per byte, including the five that 1252 leaves
  // undefined; two bytes sharing a character would come back as the same byte.
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(AnsiCodePageTest, ConvertsBetweenWindows1252AndUtf8) {
  struct Case {
    std::string ansi, utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\xE9\xFF", "\u00E9\u00FF"},
      {"\x80\x9F", "\u20AC\u0178"},
      // Bytes without a character keep their value as a control character.
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {"a\0b"s, "a\0b"s},
  };
  // The row with a NUL needs the s suffix: built from a plain literal, the string would end at the
  // zero byte and hold just "a".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

TEST(AnsiCodePageTest, TextOutsideTheCodePageBecomesQuestionMarksAndStrayBytesStay) {
  struct Case {
    std::string utf8, ansi;
  } cases[] = {
      {"\u2192x", "?x"},
      {"\U0001F600", "?"},
      {"\u0080", "?"},  // a control character that 1252 has no byte for
      {"\xFF\xC3", "\xFF\xC3"},
      {"\xC3(", "\xC3("},
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // an encoded surrogate is no character
      {"\xC0\x80", "\xC0\x80"},          // nor is an overlong NUL
  };
  // A valid character without a 1252 byte becomes one question mark however long its encoding is:
  // the four bytes of U+1F600 give a single "?". Bytes that form no valid sequence are copied: C3
  // announces a second byte, "(" cannot be one, so both stay.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

class TextFileTest : public testing::TempFolderTest {};

TEST_F(TextFileTest, DecodesByByteOrderMarkAndSplitsAtEveryKindOfLineEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    TextEncoding encoding;
  } cases[] = {
      {"empty", "", {}, TextEncoding::Ansi},
      {"cr lf crlf", "a\rb\nc\r\nd", {"a", "b", "c", "d"}, TextEncoding::Ansi},
      {"final line end", "a\r\n", {"a"}, TextEncoding::Ansi},
      {"empty lines", "a\r\n\r\n\n\r", {"a", "", "", ""}, TextEncoding::Ansi},
      {"lf cr is two ends", "\n\r", {"", ""}, TextEncoding::Ansi},
      {"ansi", "\xE9\r\n\x80", {"\u00E9", "\u20AC"}, TextEncoding::Ansi},
      // Most editors save UTF-8 without a mark; under a multi-byte code page reading it as ANSI
      // turned every accented letter into other characters, and the save wrote them back.
      {"utf-8 without a mark",
       "\xC3\xA9t\xC3\xA9\r\n\xE4\xB8\xAD",
       {"\u00E9t\u00E9", "\u4E2D"},
       TextEncoding::Utf8},
      {"plain ascii is ansi", "a=1\r\n", {"a=1"}, TextEncoding::Ansi},
      {"one byte that is not utf-8 makes it ansi",
       "\xC3\xA9\xE9",
       {"\u00C3\u00A9\u00E9"},
       TextEncoding::Ansi},
      {"utf-8", "\xEF\xBB\xBF\xC3\xA9\r\nx", {"\u00E9", "x"}, TextEncoding::Utf8Bom},
      {"utf-8 bom only", "\xEF\xBB\xBF", {}, TextEncoding::Utf8Bom},
      {"utf-16le",
       "\xFF\xFE"
       "a\0\r\0\n\0\xE9\0"s,
       {"a", "\u00E9"},
       TextEncoding::Utf16LE},
      {"utf-16be", "\xFE\xFF\0a\0\n\xD8\x3D\xDE\x00"s, {"a", "\U0001F600"}, TextEncoding::Utf16BE},
  };
  // A line end closes a line rather than separating two, so a final one adds no empty line.
  // "a\r\n\r\n\n\r" holds four ends (CRLF, CRLF, LF, CR) and gives "a" and three empty lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("read.txt");
    WriteBytes(path, c.bytes);
    const TextFileContents contents = ReadTextFile(path);
    EXPECT_EQ(contents.state, FileReadState::Read);
    EXPECT_EQ(contents.lines, c.lines);
    EXPECT_EQ(contents.encoding, c.encoding);
  }
}

TEST_F(TextFileTest, WritingBackKeepsEveryByteExceptThatLinesEndInCrLf) {
  // CR and LF are left out because they would split the line. In ascending order 0x80 follows
  // 0x7F, a continuation byte with no lead byte, so the text is not valid UTF-8 and is read as
  // ANSI.
  std::string allAnsiBytes;
  for (int byte = 0; byte < 256; ++byte)
    if (byte != '\r' && byte != '\n') allAnsiBytes += static_cast<char>(byte);
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"every ansi byte", allAnsiBytes + "\r\n", allAnsiBytes + "\r\n"},
      {"utf-8 without bom stays as it was", "\xC3\xA9\r\n", "\xC3\xA9\r\n"},
      {"utf-8 without bom and a character that 1252 lacks", "\xE2\x86\x92 \xE4\xB8\xAD\r\n",
       "\xE2\x86\x92 \xE4\xB8\xAD\r\n"},
      {"line ends", "a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
      {"nul bytes", "\0a\0\r\n"s, "\0a\0\r\n"s},
      {"invalid utf-8", "\xEF\xBB\xBF\xFF\xC3(\xED\xA0\x80\xF4\x90\x80\x80\0\r\n"s,
       "\xEF\xBB\xBF\xFF\xC3(\xED\xA0\x80\xF4\x90\x80\x80\0\r\n"s},
      {"utf-16le unpaired surrogates", "\xFF\xFE\x00\xD8x\0\x00\xDC\x00\xD8\x00\xDC\0\0\r\0\n\0"s,
       "\xFF\xFE\x00\xD8x\0\x00\xDC\x00\xD8\x00\xDC\0\0\r\0\n\0"s},
      {"utf-16be high surrogate at the end", "\xFE\xFF\0a\0\n\xD8\x00"s,
       "\xFE\xFF\0a\0\r\0\n\xD8\x00\0\r\0\n"s},
      {"utf-16 cut in half a unit",
       "\xFF\xFE"
       "a\0b"s,
       "\xFF\xFE"
       "a\0\xFD\xFF\r\0\n\0"s},
  };
  // In the last row "b" is half a UTF-16 unit. It is read as U+FFFD and written as FD FF, followed
  // by the line end 0D 00 0A 00.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("round.txt");
    WriteBytes(path, c.before);
    const TextFileContents contents = ReadTextFile(path);
    WriteTextFile(path, contents.lines, contents.encoding);
    EXPECT_EQ(ReadBytes(path), c.after);
  }
}

TEST_F(TextFileTest, ReadsAndWritesATenMegabyteLine) {
  std::string line(10 * 1024 * 1024, 'x');
  // A lone 0x80 is not valid UTF-8, so the file counts as ANSI and the byte becomes the euro sign:
  // 10485760 bytes in the file, 10485762 in memory.
  line[1234] = '\x80';
  const std::string path = PathOf("big.txt");
  WriteBytes(path, line);
  const TextFileContents contents = ReadTextFile(path);
  ASSERT_EQ(contents.lines.size(), 1u);
  EXPECT_EQ(contents.lines[0].size(), line.size() + 2);  // the euro sign takes three bytes
  WriteTextFile(path, contents.lines, contents.encoding);
  EXPECT_EQ(ReadBytes(path), line + "\r\n");
}

TEST_F(TextFileTest, TellsAMissingFileFromOneThatCannotBeRead) {
  EXPECT_EQ(ReadTextFile(PathOf("missing.txt")).state, FileReadState::Missing);
  EXPECT_EQ(ReadTextFile(PathOf("no-folder/missing.txt")).state, FileReadState::Missing);
  // A folder exists at the path but has no bytes to read, which gives Unreadable without depending
  // on access rights.
  std::filesystem::create_directory(PathOf("folder.txt"));
  const TextFileContents folder = ReadTextFile(PathOf("folder.txt"));
  EXPECT_EQ(folder.state, FileReadState::Unreadable);
  EXPECT_TRUE(folder.lines.empty());
}

TEST_F(TextFileTest, WriteReplacesTheFileAndLeavesNoTemporaryFileBehind) {
  const std::string path = PathOf("n\u00E4me.txt");
  WriteBytes(path, "old, longer content\r\n");
  WriteTextFile(path, {"new"}, TextEncoding::Utf16BE);
  // The new content has 12 bytes and the old had 21, so an overwrite that did not drop the old
  // tail would show here.
  EXPECT_EQ(ReadBytes(path), "\xFE\xFF\0n\0e\0w\0\r\0\n"s);
  EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(TextFileTest, WriteFailuresAreReportedAndCleanedUp) {
  std::filesystem::create_directory(PathOf("folder.txt"));
  // The file inside shows that a failed write neither removes nor empties the folder standing at
  // its target path.
  WriteBytes(PathOf("folder.txt/inside"), "kept");
  for (const std::string& path : {PathOf("no-folder/file.txt"), PathOf("folder.txt")}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(WriteTextFile(path, {"x"}, TextEncoding::Ansi), EFileError);
  }
  EXPECT_EQ(ReadBytes(PathOf("folder.txt/inside")), "kept");
  // The one entry is folder.txt itself: no temporary file is left, and no-folder was not created
  // on the way.
  EXPECT_EQ(EntriesInFolder(), 1u);
}

}  // namespace
}  // namespace corvane
