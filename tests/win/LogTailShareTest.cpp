// The log tail against the system's own file sharing: a service keeps its log open while it
// writes, or holds it locked; and log folders have names beyond ASCII.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/LogTail.h"
#include "core/TextFile.h"

namespace corvane::testing {
namespace {

using Lines = std::vector<std::string>;

class LogTailShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              (L"corvane-log-\u00e9t\u00e9-" + std::to_wstring(random()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    for (HANDLE h : open_) CloseHandle(h);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // The log as its service holds it: open for writing with `share`, the text written.
  std::string Hold(const std::wstring& name, DWORD share, const std::string& text) {
    const std::filesystem::path path = folder_ / name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    open_.push_back(h);
    return Utf8FromPath(path);
  }

  std::filesystem::path folder_;
  std::vector<HANDLE> open_;
};

TEST_F(LogTailShareTest, ReadsALogItsServiceIsWriting) {
  const std::string path =
      Hold(L"mysql.err", FILE_SHARE_READ | FILE_SHARE_WRITE, "one\r\ntwo\r\nthree\r\nfour: parti");
  EXPECT_EQ(ReadLogTail(path), (Lines{"two", "three", "four: parti"}));
}

TEST_F(LogTailShareTest, ALockedLogGivesNoLinesAndNoError) {
  const std::string path = Hold(L"locked.log", 0, "secret\r\n");
  std::vector<std::string> lines{"not called"};
  EXPECT_NO_THROW(lines = ReadLogTail(path));
  EXPECT_EQ(lines, Lines{});
}

}  // namespace
}  // namespace corvane::testing
