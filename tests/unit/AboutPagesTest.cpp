// The about pages' texts: the change log made when missing (and shown even where it cannot be
// made), the "Apps" text from [AboutText], the proverb and the version line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/IniFile.h"
#include "settings/AboutPages.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace settings;

class AboutPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("corvane-about-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Folder() const { return dir.string() + "/"; }
  fs::path dir;
};

TEST_F(AboutPagesTest, WhatsNewShowsTheChangeLogOrMakesOne) {
  // Missing: the note, and a changelog.txt holding it for next time.
  EXPECT_EQ(WhatsNewText(Folder()), kChangelogNote);
  std::ifstream made(dir / "changelog.txt");
  std::string line;
  std::getline(made, line);
  EXPECT_EQ(line.substr(0, kChangelogNote.size()), kChangelogNote);

  std::ofstream(dir / "changelog.txt", std::ios::binary) << "1.2: menus drawn\r\n1.1: prompt\r\n";
  EXPECT_EQ(WhatsNewText(Folder()), "1.2: menus drawn\r\n1.1: prompt");
}

// A folder the change log cannot be written into (here: a "folder" that is a file, which even
// the super-user cannot write into) shows the note without an error.
TEST_F(AboutPagesTest, AProgramFolderThatCannotBeWrittenShowsTheNoteWithoutAnError) {
  std::ofstream(dir / "not-a-folder") << "x";
  EXPECT_EQ(WhatsNewText((dir / "not-a-folder").string() + "/"), kChangelogNote);
}

TEST(AboutPages, AppsListsTheAboutTextEntriesAndAddsTheHintWhenMissing) {
  IniFile empty = IniFile::FromLines({"[Config]", "ID=x"});
  int saves = 0;
  EXPECT_EQ(AppsText(empty, [&] { ++saves; }), kAboutTextHint);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(empty.SectionExists("AboutText"));
  EXPECT_EQ(AppsText(empty, [&] { ++saves; }), kAboutTextHint);
  EXPECT_EQ(saves, 1) << "the section exists now: nothing more to write";

  IniFile mine = IniFile::FromLines(
      {"[AboutText]", "Apache 2.4 on port 80", "MySQL=port 3306", "", "PHP 8.3"});
  EXPECT_EQ(AppsText(mine, {}), "Apache 2.4 on port 80\r\nMySQL\r\nPHP 8.3");
}

TEST(AboutPages, ProverbsAndVersionLine) {
  std::set<std::string_view> seen;
  for (std::uint32_t n = 0; n < 27; ++n) seen.insert(ProverbFor(n));
  EXPECT_EQ(seen.size(), 27u) << "every proverb has its turn";
  EXPECT_EQ(ProverbFor(27), ProverbFor(0));
  const struct {
    const char *file, *product, *line;
  } versions[] = {
      {"1.2.3.0", "", "Release Version 1.2.3.0 64 Bits"},
      {"1.2.3.0", "1.2.3", "Release Version 1.2.3.0 64 Bits"},
      {"1.2.3.0", "1.2.3-g0123456789", "Release Version 1.2.3.0 (1.2.3-g0123456789) 64 Bits"},
  };
  for (const auto& v : versions)
    EXPECT_EQ(ReleaseVersionText(v.file, v.product), v.line) << v.product;
}

}  // namespace
}  // namespace corvane::testing
