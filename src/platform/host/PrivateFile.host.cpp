// POSIX: the mode is given to open(), so no other user can open the file between its creation
// and the narrowing of its permissions; there is no such moment.
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/Exceptions.h"

namespace corvane::platform {
namespace {

[[noreturn]] void ThrowErrno(int code) {
  throw EOSError(static_cast<std::uint32_t>(code), std::strerror(code));
}

}  // namespace

void WriteNewFile(const std::filesystem::path& path, std::string_view data, FileAccess access) {
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) ThrowErrno(errno);
  int failure = 0;
  for (std::size_t written = 0; written < data.size() && failure == 0;) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno != EINTR) failure = errno;
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    unlink(path.c_str());
    ThrowErrno(failure);
  }
}

bool CopyAccess(const std::filesystem::path& existing, const std::filesystem::path& file) {
  // lstat and lgetxattr: a link in the old key's place gives nothing, and what it points at is
  // never read.
  struct stat old {};
  if (lstat(existing.c_str(), &old) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    ThrowErrno(errno);
  }
  if (!S_ISREG(old.st_mode)) return false;
  // The ACL beyond the mode (a named user or group: the web server's), in the kernel's own form.
  constexpr const char* kAcl = "system.posix_acl_access";
  std::string acl;
  for (;;) {
    const ssize_t size = lgetxattr(existing.c_str(), kAcl, nullptr, 0);
    if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) break;
    if (size < 0) ThrowErrno(errno);
    acl.resize(static_cast<std::size_t>(size));
    const ssize_t got = lgetxattr(existing.c_str(), kAcl, acl.data(), acl.size());
    if (got >= 0) {
      acl.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) ThrowErrno(errno);  // grown in between: read it again
  }

  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno);
  struct stat ours {};
  int failure = fstat(fd, &ours) == 0 ? 0 : errno;
  // Owner and group first, while the mode is still 0600: the old mode then opens the key to
  // the old group, never for a moment to the group it was created with.
  if (failure == 0) {
    if (geteuid() == 0) {
      if (fchown(fd, old.st_uid, old.st_gid) != 0) failure = errno;
    } else if (old.st_gid != ours.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      failure = errno;  // a group we are not in: the key would not reach its reader
    }
  }
  // An ACL the new file took from the folder's default one goes: with the old mode's group bits
  // as its mask it would let in whoever the folder names, which the old key did not.
  if (failure == 0 && acl.empty() && fremovexattr(fd, kAcl) != 0 && errno != ENODATA &&
      errno != ENOTSUP)
    failure = errno;
  if (failure == 0 && fchmod(fd, old.st_mode & 0777) != 0) failure = errno;
  if (failure == 0 && !acl.empty() && fsetxattr(fd, kAcl, acl.data(), acl.size(), 0) != 0)
    failure = errno;
  close(fd);
  if (failure != 0) ThrowErrno(failure);
  return true;
}

void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  const int result =
      replace ? rename(from.c_str(), to.c_str())
              : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result != 0) ThrowErrno(errno);
}

}  // namespace corvane::platform
