// The last lines of a log: line ends and encodings, a file still being written, a huge file and
// files that cannot be read. Every case is read with several block sizes, so a line end, a
// character or a byte-order mark that straddles two blocks is read as well as one inside a block.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TextFileTestSupport.h"
#include "core/LogTail.h"

namespace corvane::testing {
namespace {

using Lines = std::vector<std::string>;

std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

class LogTailTest : public TempFolderTest {
 protected:
  Lines Read(const std::string& bytes, std::size_t block, std::size_t maxBytes = 64 * 1024) {
    const std::string path = PathOf("service.log");
    WriteBytes(path, bytes);
    return ReadLogTail(path, {3, maxBytes, block});
  }
};

TEST_F(LogTailTest, LastThreeLinesInEveryFormAndBlockSize) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines expected;
  } cases[] = {
      {"LF", "one\ntwo\nthree\nfour\n", {"two", "three", "four"}},
      {"CRLF", "one\r\ntwo\r\nthree\r\nfour\r\n", {"two", "three", "four"}},
      {"CR alone", "one\rtwo\rthree\rfour", {"two", "three", "four"}},
      {"blank lines and trailing blanks", "a\nb\n\n  \t\nc \t\r\n\r\n\n", {"a", "b", "c"}},
      {"fewer lines than asked", "\n\nonly\n", {"only"}},
      {"a last line being written", "one\ntwo\nthree\nfou", {"two", "three", "fou"}},
      {"a character being written is left out", "one\ntwo\nthree\nd\xC3\xA9j\xC3",
       {"two", "three", "d\xC3\xA9j"}},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nna\xC3\xAFve\r\n", {"caf\xC3\xA9", "na\xC3\xAFve"}},
      {"UTF-8 without a mark", "x\n\xE2\x82\xAC 5\n", {"x", "\xE2\x82\xAC 5"}},
      {"ANSI", "caf\xE9\nok\n", {"caf\xC3\xA9", "ok"}},
      {"UTF-16 LE", Utf16("one\r\ntwo\r\nthree\r\nfour\r\n", false), {"two", "three", "four"}},
      {"UTF-16 BE", Utf16("one\ntwo\n\nthree\nfour", true), {"two", "three", "four"}},
      {"UTF-16 with half a code unit written", Utf16("a\r\nb\r\nc", false) + "d", {"a", "b", "c"}},
      {"UTF-16 non-ASCII", std::string("\xFF\xFE\xE9\x00\n\x00\xAC\x20", 8), {"\xC3\xA9", "\xE2\x82\xAC"}},
      {"only a mark", "\xFF\xFE", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases)
    for (std::size_t block : {1u, 2u, 3u, 5u, 8u, 4096u})
      EXPECT_EQ(Read(c.bytes, block), c.expected) << c.name << ", block " << block;
}

// The bound is kept: lines further back than it are not looked for, and a line it cuts is left
// out rather than shown in part.
TEST_F(LogTailTest, ReadsNoFurtherBackThanTheBound) {
  const std::string blanks(1000, '\n');
  for (std::size_t block : {3u, 64u, 4096u}) {
    EXPECT_EQ(Read("early\nlate\n" + blanks, block, 1000), Lines{}) << block;
    EXPECT_EQ(Read("early\nlate\n" + blanks, block, 1006), Lines{"late"}) << block;
    EXPECT_EQ(Read(std::string(5000, 'x') + "\nend\n", block, 1000), Lines{"end"}) << block;
  }
}

// A log of hundreds of megabytes (sparse here, so the test costs no disk) is read from its end.
TEST_F(LogTailTest, HugeFileIsReadFromItsEnd) {
  const std::string path = PathOf("huge.log");
  WriteBytes(path, "the very first line\n");
  std::filesystem::resize_file(path, 300ull * 1024 * 1024);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "\nstarting\r\nlistening on 3306\r\nFATAL: disk full\r\n";
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadLogTail(path), (Lines{"starting", "listening on 3306", "FATAL: disk full"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(LogTailTest, WhatCannotBeReadGivesNoLines) {
  EXPECT_EQ(ReadLogTail(PathOf("missing.log")), Lines{});
  EXPECT_EQ(ReadLogTail(PathOf("no-folder\\or\\file.log")), Lines{});
  EXPECT_EQ(ReadLogTail(folder_.string()), Lines{});  // a folder, not a file
  EXPECT_EQ(ReadLogTail(""), Lines{});
  WriteBytes(PathOf("a.log"), "line\n");
  EXPECT_EQ(ReadLogTail(PathOf("a.log"), {0}), Lines{});
}

}  // namespace
}  // namespace corvane::testing
