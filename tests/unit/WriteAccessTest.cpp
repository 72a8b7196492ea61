// The POSIX side of the WriteAccess seam: who else may change a path, from its mode and owner,
// and folders made closed from their first moment. (The tests run as root, who may chown.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CertTestSupport.h"
#include "core/Exceptions.h"
#include "platform/WriteAccess.h"

namespace corvane::testing {
namespace {

using platform::TrustedWriters;

class WriteAccessTest : public CertFolderTest {
 protected:
  std::unique_ptr<platform::WriteAccess> access_ = platform::CreateSystemWriteAccess();
};

TEST_F(WriteAccessTest, OthersWhoMayChangeAPath) {
  const auto file = WriteFile("record", "{}");
  const bool root = geteuid() == 0;
  const struct {
    mode_t mode;
    uid_t owner;  // -1: ours
    TrustedWriters trusted;
    std::vector<std::string> writers;
  } cases[] = {
      {0600, static_cast<uid_t>(-1), TrustedWriters::UserAndAdministrators, {}},
      {0644, static_cast<uid_t>(-1), TrustedWriters::UserAndAdministrators, {}},
      {0664, static_cast<uid_t>(-1), TrustedWriters::UserAndAdministrators,
       {"group " + std::to_string(getegid()) + " (group write)"}},
      {0646, static_cast<uid_t>(-1), TrustedWriters::UserAndAdministrators,
       {"every user (write for others)"}},
      // Another user's file, however closed: its owner can open it again at any time.
      {0600, 4242, TrustedWriters::UserAndAdministrators, {"its owner, user 4242"}},
      {0600, 4242, TrustedWriters::AdministratorsOnly, {"its owner, user 4242"}},
  };
  for (const auto& c : cases) {
    if (c.owner != static_cast<uid_t>(-1) && !root) continue;
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    ASSERT_EQ(chown(file.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(access_->OtherWriters(file, c.trusted), c.writers) << std::oct << c.mode;
    ASSERT_EQ(chown(file.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
  }
  EXPECT_THROW(access_->OtherWriters(folder_ / "missing", TrustedWriters::UserAndAdministrators),
               EOSError);
}

TEST_F(WriteAccessTest, FoldersItMakesAreClosedAndFoldersThatExistStayAsTheyAre) {
  const auto open = folder_ / "open";
  std::filesystem::create_directories(open);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const mode_t mask = umask(0);  // the widest a process could have asked for
  access_->CreatePrivateFolders(open / "a" / "b");
  umask(mask);
  for (const auto& made : {open / "a", open / "a" / "b"}) {
    struct stat status {};
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
  }
  struct stat status {};
  ASSERT_EQ(stat(open.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0777u);
  WriteFile("file", "");
  EXPECT_THROW(access_->CreatePrivateFolders(folder_ / "file"), EOSError);
}

}  // namespace
}  // namespace corvane::testing
