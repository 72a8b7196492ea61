#pragma once
// Who else can change a file or a folder. A run with administrator rights, or a daily task that
// nobody watches, acts on what it reads from a folder; it only trusts what no other account can
// have put there or changed. The same seam makes such folders, and puts the program an elevated
// task starts where only administrators can change it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane::platform {

enum class TrustedWriters {
  // This process's user, and the accounts that administer the machine anyway (Windows: SYSTEM,
  // Administrators, TrustedInstaller; POSIX: root).
  UserAndAdministrators,
  // Only the administering accounts: what an elevated program runs must not be changeable by
  // the user's own unelevated processes.
  AdministratorsOnly,
};

class WriteAccess {
 public:
  virtual ~WriteAccess() = default;

  // One line for each account outside `trusted` that can change `path`: write or append to it,
  // add to or delete from it (a folder), delete or rename it, change its permissions or take it
  // over; and one for an owner outside `trusted` (an owner can always give itself that). For a
  // folder, also what its files and folders are created open to. Empty: nobody else. Links are
  // followed. Throws EOSError with the system's reason (a path that is not there, say).
  virtual std::vector<std::string> OtherWriters(const std::filesystem::path& path,
                                                TrustedWriters trusted) = 0;

  // Creates `path` and its missing parents. The folders it creates are closed to other users
  // from their first moment (POSIX: mode 0700; Windows: a protected DACL granting full control
  // to the user, SYSTEM and Administrators, inherited by everything made in them); folders that
  // exist are left as they are. Throws EOSError.
  virtual void CreatePrivateFolders(const std::filesystem::path& path) = 0;

  // Copies `program` into a folder only administrators can change, over an earlier copy, and
  // returns the copy's full path. Windows: %ProgramData%\Corvane\bin, made with a protected DACL
  // (Administrators and SYSTEM full control, Users read and execute) and refused when it exists
  // open to anyone else; needs an elevated process. Host: throws. Throws EOSError.
  virtual std::filesystem::path InstallAdministratorsCopy(const std::filesystem::path& program) = 0;
};

// Win32: the files' security descriptors. POSIX: modes and owners.
std::unique_ptr<WriteAccess> CreateSystemWriteAccess();

}  // namespace corvane::platform
