// The code page conversion and the INI file against the real system: the ANSI code page of the
// Wine prefix, wide file names and Windows file sharing.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "core/TextFile.h"
#include "core/AnsiCodePage.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

bool AnsiIsSingleByte() {
  CPINFO info{};
  return GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
}

TEST(AnsiCodePageWin32Test, EveryByteSurvivesTheWayThroughUtf8) {
  if (!AnsiIsSingleByte()) GTEST_SKIP() << "the ANSI code page has multi-byte characters";
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string utf8 = AnsiToUtf8(all);
  EXPECT_GT(utf8.size(), all.size());
  EXPECT_EQ(Utf8ToAnsi(utf8), all);
}

TEST(AnsiCodePageWin32Test, KeepsBytesThatAreNotUtf8AndMarksMissingCharacters) {
  if (GetACP() == CP_UTF8) GTEST_SKIP() << "the ANSI code page is UTF-8";
  EXPECT_EQ(Utf8ToAnsi("\xFF"
                       "a\xC3"),
            "\xFF"
            "a\xC3");
  EXPECT_EQ(Utf8ToAnsi("\u4E2Dx"), "?x");
}

class IniFileWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / fs::path(u8"corvane-\u00C4\u4E2D-ini");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / fs::path(u8"pr\u00F6g.ini");
    const std::u8string name = file_.u8string();
    path_.assign(name.begin(), name.end());
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Bytes() const {
    std::ifstream stream(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  }

  fs::path folder_, file_;
  std::string path_;  // UTF-8
};

TEST_F(IniFileWin32Test, SavesAndLoadsAtANonAsciiPath) {
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadState(), FileReadState::Missing);
  ini.WriteString("Options", "Text", "\u00E9\u2192\u4E2D");
  ini.Save();
  ini.WriteInteger("Timer", "CountStart", 2);
  ini.Save();  // the second save replaces an existing file

  const IniFile again(path_);
  EXPECT_EQ(again.ReadState(), FileReadState::Read);
  EXPECT_EQ(again.ReadString("options", "text", ""), "\u00E9\u2192\u4E2D");
  EXPECT_EQ(again.ReadInteger("timer", "countstart", 0), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(IniFileWin32Test, AnAnsiFileComesBackByteForByte) {
  if (!AnsiIsSingleByte()) GTEST_SKIP() << "the ANSI code page has multi-byte characters";
  std::string bytes = "[A]\r\nk=";
  for (int byte = 0x80; byte < 0x100; ++byte) bytes += static_cast<char>(byte);
  bytes += "\r\n\r\n";
  std::ofstream(file_, std::ios::binary) << bytes;
  IniFile(path_).Save();
  EXPECT_EQ(Bytes(), bytes);
}

TEST_F(IniFileWin32Test, AFileLockedByAnotherProgramIsNeitherReadNorReplaced) {
  std::ofstream(file_, std::ios::binary) << "[A]\r\nk=1\r\n";
  const HANDLE lock = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadState(), FileReadState::Unreadable);
  ini.WriteInteger("A", "k", 2);
  EXPECT_THROW(ini.Save(), EFileError);
  EXPECT_THROW(TidyIniFile(path_), EFileError);
  CloseHandle(lock);
  EXPECT_EQ(Bytes(), "[A]\r\nk=1\r\n");
}

// Editors hold a file open for reading and keep others from replacing it: it reads, and the save
// fails with the system's reason instead of pretending.
TEST_F(IniFileWin32Test, AFileHeldOpenByAnEditorReadsButIsNotReplaced) {
  std::ofstream(file_, std::ios::binary) << "[A]\r\nk=1\r\n";
  const HANDLE held = CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadState(), FileReadState::Read);
  EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
  ini.WriteInteger("A", "k", 2);
  EXPECT_THROW(ini.Save(), EFileError);
  CloseHandle(held);
  EXPECT_EQ(Bytes(), "[A]\r\nk=1\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// Run with LC_ALL=ja_JP.UTF-8 (ctest entry win_cjk), which gives the prefix code page 932: a
// UTF-8 script without a byte-order mark was decoded as Shift-JIS and written back changed.
class CjkCodePageTest : public IniFileWin32Test {
 protected:
  void SetUp() override {
    if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932 (LC_ALL=ja_JP.UTF-8)";
    // An ASCII path: without the Japanese locale installed on the host, Wine cannot give
    // non-ASCII names a Unix form under that locale.
    folder_ = fs::temp_directory_path() / "corvane-cjk-ini";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "prog.ini";
    path_ = file_.string();
  }
};

TEST_F(CjkCodePageTest, FilesComeBackByteForByteOrAreLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string value;  // of A/k, as UTF-8
    bool rewritten;
  } cases[] = {
      {"utf-8 without a mark", "[A]\r\nk=\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\r\n", TextEncoding::Utf8,
       "\u00E9t\u00E9 \u4E2D", true},
      {"shift-jis", "[A]\r\nk=\x93\xFA\x96\x7B\r\n", TextEncoding::Ansi, "\u65E5\u672C", true},
      {"plain ascii", "[A]\r\nk=v\r\n", TextEncoding::Ansi, "v", true},
      {"a lead byte without its second byte", "[A]\r\nk=\x81 x\r\n", TextEncoding::Ansi, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << c.bytes;
    IniFile ini(path_);
    EXPECT_EQ(ini.Encoding(), c.encoding);
    if (!c.value.empty()) {
      EXPECT_EQ(ini.ReadString("A", "k", ""), c.value);
    }
    ini.WriteString("B", "n", "1");
    if (c.rewritten) {
      ini.Save();
      EXPECT_EQ(Bytes(), c.bytes + "\r\n[B]\r\nn=1\r\n\r\n");
    } else {
      EXPECT_THROW(ini.Save(), EFileError);
      EXPECT_THROW(TidyIniFile(path_), EFileError);
      EXPECT_EQ(Bytes(), c.bytes);
    }
  }
}

}  // namespace
}  // namespace corvane
