// POSIX: the mode bits and the owner. Group write counts as others: a group may hold anyone.
#include "platform/WriteAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Exceptions.h"

namespace corvane::platform {
namespace {

// Judges who can change a path from a single stat call and makes closed folders with mkdir,
// turning errno into EOSError on failure. The operations share no state and need no order.
// Installing a copy for administrators always throws.
[[noreturn]] void ThrowErrno(int code) {
  throw EOSError(static_cast<std::uint32_t>(code), std::strerror(code));
}

class HostWriteAccess : public WriteAccess {
 public:
  std::vector<std::string> OtherWriters(const std::filesystem::path& path,
                                        TrustedWriters trusted) override {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) ThrowErrno(errno);
    std::vector<std::string> writers;
    const uid_t self = geteuid();
    // Root passes under both settings. For user 1000's own folder with mode 0775,
    // UserAndAdministrators yields only the group line; AdministratorsOnly puts the owner line
    // before it.
    const bool ownerTrusted =
        status.st_uid == 0 || (trusted == TrustedWriters::UserAndAdministrators && status.st_uid == self);
    if (!ownerTrusted) writers.push_back("its owner, user " + std::to_string(status.st_uid));
    if (status.st_mode & S_IWGRP)
      writers.push_back("group " + std::to_string(status.st_gid) + " (group write)");
    if (status.st_mode & S_IWOTH) writers.push_back("every user (write for others)");
    return writers;
  }

  void CreatePrivateFolders(const std::filesystem::path& path) override {
    std::filesystem::path at;
    for (const auto& part : path) {
      at /= part;
      // EEXIST lets parents that are already there pass, whatever their mode: /a/b tries /, /a,
      // then /a/b.
      if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno(errno);
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) ThrowErrno(errno);
    // A plain file at the path also gives EEXIST above, so only this check rejects it.
    if (!S_ISDIR(status.st_mode)) ThrowErrno(ENOTDIR);
  }

  std::filesystem::path InstallAdministratorsCopy(const std::filesystem::path&) override {
    throw EOSError(ENOTSUP, "no folder for administrators' programs on this system");
  }
};

}  // namespace

std::unique_ptr<WriteAccess> CreateSystemWriteAccess() {
  return std::make_unique<HostWriteAccess>();
}

}  // namespace corvane::platform
