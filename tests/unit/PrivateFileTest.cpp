// Files that hold keys: created closed to other users, never through a name someone else put
// there, and our temporaries taken away after a run that was stopped, nothing else.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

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
  static struct stat StatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0);
    return info;
  }
  // The file's ACL as getfacl shows it, without the header that names the file.
  static std::string AclOf(const fs::path& path) {
    const auto shown =
        corvane::testing::RunShell("getfacl -n --omit-header " + corvane::testing::Quote(path));
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    return shown.out;
  }
  static void Shell(const std::string& line) {
    const auto run = corvane::testing::RunShell(line);
    ASSERT_EQ(run.exitCode, 0) << line << ": " << run.err;
  }
};

// A group of ours other than the one files are created with: the web server's, say. Root may
// give a file any group.
std::optional<gid_t> AnotherGroup() {
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(
      std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  for (const gid_t group : groups)
    if (group != getegid()) return group;
  if (geteuid() == 0) return 33;
  return std::nullopt;
}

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

// A renewed key goes in under a new name; without the old key's access the web server the
// user shared it with can no longer read it, and its restart after the renewal fails.
TEST_F(PrivateFileTest, AKeyThatReplacesAnotherTakesItsAccessAndNoMore) {
  const OpenUmask open;
  const auto group = AnotherGroup();
  if (!group) GTEST_SKIP() << "no second group to share a key with";
  const auto old = WriteFile("site.key", "OLD");
  ASSERT_EQ(chown(old.c_str(), geteuid() == 0 ? 65534 : static_cast<uid_t>(-1), *group), 0);
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  // A named reader as well (an ACL), where this file system has them.
  const bool acls =
      corvane::testing::RunShell("setfacl -m u:65534:r " + corvane::testing::Quote(old)).exitCode ==
      0;
  const auto renewed = folder_ / "renewed.key";
  WriteNewFile(renewed, "NEW", FileAccess::OwnerOnly);
  ASSERT_EQ(ModeOf(renewed), 0600u);

  EXPECT_TRUE(CopyAccess(old, renewed));
  const struct stat was = StatOf(old), is = StatOf(renewed);
  EXPECT_EQ(is.st_gid, was.st_gid);
  EXPECT_EQ(is.st_mode & 07777, was.st_mode & 07777);
  // Only root may give a file to someone else.
  EXPECT_EQ(is.st_uid, geteuid() == 0 ? was.st_uid : geteuid());
  if (acls) {
    EXPECT_NE(AclOf(renewed).find("user:65534:r--"), std::string::npos) << AclOf(renewed);
    EXPECT_EQ(AclOf(renewed), AclOf(old));
  }
  EXPECT_EQ(ReadFile(renewed), "NEW");
}

TEST_F(PrivateFileTest, AKeyInANewPlaceOrBehindALinkStaysOwnerOnly) {
  const OpenUmask open;
  const auto stranger = WriteFile("stranger.pem", "THEIRS");
  ASSERT_EQ(chmod(stranger.c_str(), 0644), 0);
  fs::create_symlink(stranger, folder_ / "linked.key");
  fs::create_directories(folder_ / "folder.key");
  for (const std::string old : {"missing.key", "linked.key", "folder.key", "gone/missing.key"}) {
    SCOPED_TRACE(old);
    const auto key = folder_ / ("new-" + std::to_string(std::hash<std::string>()(old)));
    WriteNewFile(key, "KEY", FileAccess::OwnerOnly);
    EXPECT_FALSE(CopyAccess(folder_ / old, key));
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(StatOf(key).st_uid, geteuid());
  }
  EXPECT_EQ(ModeOf(stranger), 0644u);
}

// The folder's default ACL names a reader the old key never had (it is older than that
// default): the new key, created under it, must not let that reader in once it takes the old
// key's group bits, which become its ACL's mask.
TEST_F(PrivateFileTest, AFoldersDefaultAclDoesNotOpenTheRenewedKey) {
  const OpenUmask open;
  const auto old = WriteFile("site.key", "OLD");
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  if (corvane::testing::RunShell("setfacl -d -m u:65534:rw " + corvane::testing::Quote(folder_))
          .exitCode != 0)
    GTEST_SKIP() << "no ACLs on this file system";
  const auto renewed = folder_ / "renewed.key";
  WriteNewFile(renewed, "NEW", FileAccess::OwnerOnly);
  ASSERT_NE(AclOf(renewed).find("user:65534:rw-"), std::string::npos);  // masked to nothing
  EXPECT_TRUE(CopyAccess(old, renewed));
  EXPECT_EQ(ModeOf(renewed), 0640u);
  EXPECT_EQ(AclOf(renewed).find("65534"), std::string::npos) << AclOf(renewed);
  EXPECT_EQ(AclOf(renewed), AclOf(old));
}

// Someone who is not root renews a key whose group is not one of theirs: given their own group
// instead, the key would open to the wrong people; it is refused and the old key stays.
TEST_F(PrivateFileTest, AGroupThatCannotBeGivenIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  fs::permissions(folder_, fs::perms::all);
  const auto old = WriteFile("site.key", "OLD");
  ASSERT_EQ(chown(old.c_str(), 65534, 0), 0);  // nobody's key, root's group
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setgroups(0, nullptr) != 0 || setuid(65534) != 0) _exit(3);
    const auto renewed = folder_ / "renewed.key";
    WriteNewFile(renewed, "NEW", FileAccess::OwnerOnly);
    try {
      CopyAccess(old, renewed);
    } catch (const EOSError&) {
      _exit(ModeOf(renewed) == 0600u ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: opened anyway, 3: could not switch";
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
