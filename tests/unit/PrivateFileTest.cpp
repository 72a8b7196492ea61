// Files that hold keys: created closed to other users, never through a name someone else put
// there, and our temporaries taken away after a run that was stopped, nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CertTestSupport.h"
#include "core/Exceptions.h"
#include "platform/PrivateFile.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

class PrivateFileTest : public corvane::testing::CertFolderTest {
 protected:
  static mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
};

// With a umask that narrows nothing, only the mode given at creation can close the file.
class OpenUmask {
 public:
  OpenUmask() : saved_(umask(0)) {}
  ~OpenUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST_F(PrivateFileTest, NewFilesGetTheirModeAtCreation) {
  const OpenUmask open;
  WriteNewFile(folder_ / "key.pem", "KEY", FileAccess::OwnerOnly);
  WriteNewFile(folder_ / "cert.pem", "CERT", FileAccess::Default);
  EXPECT_EQ(ModeOf(folder_ / "key.pem"), 0600u);
  EXPECT_EQ(ModeOf(folder_ / "cert.pem"), 0666u);
  EXPECT_EQ(ReadFile(folder_ / "key.pem"), "KEY");

  ReplaceFileWith(folder_ / "cert.pem", "KEY 2", FileAccess::OwnerOnly);
  EXPECT_EQ(ModeOf(folder_ / "cert.pem"), 0600u);
  EXPECT_EQ(ReadFile(folder_ / "cert.pem"), "KEY 2");
  EXPECT_EQ(Entries(folder_), (std::set<std::string>{"cert.pem", "key.pem"}));
}

TEST_F(PrivateFileTest, AKeyNeverGoesThroughANameSomeoneElsePutThere) {
  // Another user's file or link in the place of the new file: the key goes into neither.
  const auto stolen = WriteFile("stolen", "");
  fs::create_symlink(stolen, folder_ / "link.pem");
  const auto existing = WriteFile("existing.pem", "theirs");
  EXPECT_THROW(WriteNewFile(folder_ / "link.pem", "KEY", FileAccess::OwnerOnly), EOSError);
  EXPECT_THROW(WriteNewFile(existing, "KEY", FileAccess::OwnerOnly), EOSError);
  EXPECT_EQ(ReadFile(stolen), "");
  EXPECT_EQ(ReadFile(existing), "theirs");
  EXPECT_THROW(RenameFile(stolen, existing, false), EOSError);
  EXPECT_EQ(ReadFile(existing), "theirs");
}

TEST_F(PrivateFileTest, TemporaryNamesAreOursAlone) {
  const auto made = TemporaryPathFor(folder_ / "site.test-privatekey.pem");
  EXPECT_EQ(made.parent_path(), folder_);
  EXPECT_TRUE(IsTemporaryName(made.filename().string())) << made;
  EXPECT_NE(TemporaryPathFor(folder_ / "a"), TemporaryPathFor(folder_ / "a"));

  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".corvane-0123456789abcdef-account.key.tmp", true},
      {".corvane-0123456789abcdef-x.tmp", true},
      {".corvane-0123456789abcdef-.tmp", false},              // no name
      {".corvane-0123456789ABCDEF-account.key.tmp", false},   // we write lower case
      {".corvane-0123456789abcde-account.key.tmp", false},    // 15 digits
      {".corvane-0123456789abcdefa-account.key.tmp", false},  // 17 digits
      {".corvane-0123456789abcdef-site.pem.old", false},      // a file set aside
      {"corvane-0123456789abcdef-account.key.tmp", false},
      {"account.key.tmp", false},
      {"notes.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryName(c.name), c.ours) << c.name;
}

TEST_F(PrivateFileTest, StaleTemporariesGoAndNothingElse) {
  const std::set<std::string> others = {".corvane-0123456789abcdef-site.pem.old", "account.key.tmp",
                                        "notes.tmp", "site.test-privatekey.pem"};
  for (const auto& name : others) WriteFile(name, "keep");
  WriteFile(".corvane-0123456789abcdef-account.key.tmp", "KEY");
  WriteFile(".corvane-fedcba9876543210-site.test-privatekey.pem.tmp", "KEY");
  fs::create_directories(folder_ / ".corvane-0000000000000000-folder.tmp");
  fs::create_directories(folder_ / "sub");
  const auto nested = WriteFile("sub/.corvane-0123456789abcdef-account.key.tmp", "KEY");
  // A link of that name goes, not what it points at.
  fs::create_symlink(folder_ / "notes.tmp", folder_ / ".corvane-1111111111111111-link.tmp");

  RemoveStaleTemporaries(folder_);
  RemoveStaleTemporaries(folder_ / "missing");  // nothing to do, no failure

  std::set<std::string> expected = others;
  expected.insert({".corvane-0000000000000000-folder.tmp", "sub"});
  EXPECT_EQ(Entries(folder_), expected);
  EXPECT_TRUE(fs::exists(nested));
  EXPECT_EQ(ReadFile(folder_ / "notes.tmp"), "keep");
}

}  // namespace
}  // namespace corvane::platform
