// Windows: the file is created with its DACL in CreateFileW, so there is no moment at which it
// carries the folder's inherited permissions. (std::filesystem::permissions only toggles the
// read-only attribute here and closes nothing to anyone.)
#include "platform/win32/PrivateFile.win32.h"

#include <algorithm>
#include <optional>

#include "platform/PrivateFile.h"

namespace corvane::platform {
namespace win32 {
namespace {

// Returns a copy of the SID of the user the process token belongs to.
std::vector<BYTE> CurrentUserSid() {
  unique_handle token;
  ThrowLastErrorIfFalse(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
  DWORD size = 0;
  // This call is meant to fail: with no buffer it only reports the size needed. That is why size
  // is checked and not the return value.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  ThrowLastErrorIf(size == 0);
  std::vector<BYTE> buffer(size);
  ThrowLastErrorIfFalse(GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size));
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  // The SID lies inside the token buffer, which is freed on return, so it is copied into memory of
  // its own.
  std::vector<BYTE> copy(GetLengthSid(sid));
  ThrowLastErrorIfFalse(CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid));
  return copy;
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  // Allocated at the largest size a SID can have, then cut to the length the call reports.
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = SECURITY_MAX_SID_SIZE;
  ThrowLastErrorIfFalse(CreateWellKnownSid(type, nullptr, sid.data(), &size));
  sid.resize(size);
  return sid;
}

}  // namespace

// The descriptor points at acl_ and the attributes point at the descriptor, all within this
// object. It must therefore outlive the use of Attributes(), and acl_ must not be resized once the
// descriptor is set.
OwnerOnlySecurity::OwnerOnlySecurity()
    : user_(CurrentUserSid()),
      system_(WellKnownSid(WinLocalSystemSid)),
      administrators_(WellKnownSid(WinBuiltinAdministratorsSid)) {
  const PSID sids[] = {User(), System(), Administrators()};
  DWORD size = sizeof(ACL);
  // ACCESS_ALLOWED_ACE already includes the first DWORD of the SID, so that is taken off before
  // the full SID length is added. With SIDs of 28, 12 and 16 bytes the entries take 36, 20 and 24,
  // which with the 8-byte header makes 88.
  for (PSID sid : sids) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  // An ACL's size has to be a multiple of four; 90 would become 92.
  size = (size + 3) & ~DWORD{3};
  acl_.resize(size);
  const auto acl = reinterpret_cast<PACL>(acl_.data());
  ThrowLastErrorIfFalse(InitializeAcl(acl, size, ACL_REVISION));
  for (PSID sid : sids)
    ThrowLastErrorIfFalse(AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid));
  ThrowLastErrorIfFalse(InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION));
  // TRUE marks the DACL as present. Without one the descriptor would grant access to everyone.
  ThrowLastErrorIfFalse(SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE));
  // Protected: the folder's inheritable entries (Users: read, say) are not added on creation.
  ThrowLastErrorIfFalse(
      SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
}

}  // namespace win32

void WriteNewFile(const std::filesystem::path& path, std::string_view data, FileAccess access) {
  std::optional<win32::OwnerOnlySecurity> security;
  if (access == FileAccess::OwnerOnly) security.emplace();
  // No sharing while it is written; CREATE_NEW fails on any existing name, a link included.
  win32::unique_hfile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0,
                                       security ? security->Attributes() : nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  // Thrown before the cleanup below, so a file that already had this name is left untouched.
  if (!file) win32::ThrowLastError();
  DWORD failure = ERROR_SUCCESS;
  for (std::size_t written = 0; written < data.size() && failure == ERROR_SUCCESS;) {
    // Pieces of at most 1 MiB keep the count within a DWORD whatever the size of the data; 2.5 MiB
    // goes out as 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 20));
    DWORD done = 0;
    if (!WriteFile(file.get(), data.data() + written, chunk, &done, nullptr))
      failure = GetLastError();
    written += done;
  }
  if (failure == ERROR_SUCCESS && !FlushFileBuffers(file.get())) failure = GetLastError();
  // The handle must be closed first: it was opened without sharing, so deleting by path would fail
  // while it is open. The error code was saved earlier because these calls can overwrite the last
  // error.
  file.reset();
  if (failure != ERROR_SUCCESS) {
    DeleteFileW(path.c_str());
    win32::ThrowWin32Error(failure);
  }
}

// Without replace an existing target is an error. Copying is not allowed as a substitute, so a
// file cannot be moved to another volume this way.
void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  if (!MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    win32::ThrowLastError();
}

}  // namespace corvane::platform
