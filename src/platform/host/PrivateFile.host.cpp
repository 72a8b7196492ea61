// POSIX: the mode is given to open(), so no other user can open the file between its creation
// and the narrowing of its permissions; there is no such moment.
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  const int result =
      replace ? rename(from.c_str(), to.c_str())
              : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result != 0) ThrowErrno(errno);
}

}  // namespace corvane::platform
