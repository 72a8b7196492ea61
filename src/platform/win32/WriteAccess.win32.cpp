// Windows: the owner and the DACL of a file or folder, read back with GetNamedSecurityInfoW, and
// folders created with their DACL in CreateDirectoryW, so that they are never open for a moment.
#include "platform/win32/WriteAccess.win32.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <fstream>
#include <iterator>

#include "core/TextFile.h"
#include "platform/PrivateFile.h"
#include "platform/WriteAccess.h"
#include "platform/win32/PrivateFile.win32.h"
#include "platform/win32/ComOwners.win32.h"

namespace corvane::platform {
namespace win32 {
namespace {

namespace fs = std::filesystem;

// What lets an account change what a file says or what a folder holds, or take that power.
// FILE_WRITE_EA and FILE_WRITE_ATTRIBUTES change neither content nor access: not counted.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

// TrustedInstaller, the service that owns the system's own files.
constexpr wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

using Sid = std::vector<BYTE>;

Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
  Sid sid(SECURITY_MAX_SID_SIZE);
  DWORD size = SECURITY_MAX_SID_SIZE;
  ThrowLastErrorIfFalse(CreateWellKnownSid(type, nullptr, sid.data(), &size));
  sid.resize(size);
  return sid;
}

Sid FromText(const wchar_t* text) {
  PSID sid = nullptr;
  ThrowLastErrorIfFalse(ConvertStringSidToSidW(text, &sid));
  unique_hlocal hold(sid);
  Sid copy(GetLengthSid(sid));
  ThrowLastErrorIfFalse(CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid));
  return copy;
}

std::string AccountName(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    std::wstring text = domainSize > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    return WideToUtf8(text);
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "an unknown account";
  unique_hlocal hold(text);
  return WideToUtf8(text);
}

std::string RightsText(ACCESS_MASK mask) {
  constexpr ACCESS_MASK kAll = kChangeRights & ~(GENERIC_WRITE | GENERIC_ALL);
  if ((mask & GENERIC_ALL) || (mask & kAll) == kAll) return "full control";
  std::string text;
  const auto add = [&](ACCESS_MASK bits, const char* word) {
    if (!(mask & bits)) return;
    if (!text.empty()) text += ", ";
    text += word;
  };
  add(FILE_WRITE_DATA | GENERIC_WRITE, "write");
  add(FILE_APPEND_DATA, "append");
  add(DELETE | FILE_DELETE_CHILD, "delete");
  add(WRITE_DAC, "change permissions");
  add(WRITE_OWNER, "take ownership");
  return text;
}

bool IsFolder(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

SecurityAttributesFor::SecurityAttributesFor(const std::vector<Grant>& grants, bool ownerIsAdministrators) {
  for (const auto& grant : grants) {
    switch (grant.who) {
      case Grant::Who::User: sids_.push_back(CurrentUserSid()); break;
      case Grant::Who::System: sids_.push_back(WellKnown(WinLocalSystemSid)); break;
      case Grant::Who::Administrators: sids_.push_back(WellKnown(WinBuiltinAdministratorsSid)); break;
      case Grant::Who::Users: sids_.push_back(WellKnown(WinBuiltinUsersSid)); break;
    }
  }
  DWORD size = sizeof(ACL);
  for (const auto& sid : sids_)
    size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(const_cast<BYTE*>(sid.data()));
  size = (size + 3) & ~DWORD{3};
  acl_.resize(size);
  const auto acl = reinterpret_cast<PACL>(acl_.data());
  ThrowLastErrorIfFalse(InitializeAcl(acl, size, ACL_REVISION));
  for (std::size_t i = 0; i < grants.size(); ++i)
    ThrowLastErrorIfFalse(AddAccessAllowedAceEx(acl, ACL_REVISION,
                                                OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                                grants[i].rights, sids_[i].data()));
  ThrowLastErrorIfFalse(InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION));
  ThrowLastErrorIfFalse(SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE));
  // Protected: nothing of the parent's inheritable entries is added on creation.
  ThrowLastErrorIfFalse(
      SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
  if (ownerIsAdministrators) {
    owner_ = WellKnown(WinBuiltinAdministratorsSid);
    ThrowLastErrorIfFalse(SetSecurityDescriptorOwner(&descriptor_, owner_.data(), FALSE));
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
}

std::vector<std::string> OtherWritersOf(const fs::path& path, TrustedWriters trusted) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetNamedSecurityInfoW(
      path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      &owner, nullptr, &dacl, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) ThrowWin32Error(result);
  unique_hlocal hold(descriptor);
  return OtherWritersIn(descriptor, IsFolder(path), trusted);
}

std::vector<std::string> OtherWritersIn(PSECURITY_DESCRIPTOR descriptor, bool folder,
                                        TrustedWriters trusted) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ThrowLastErrorIfFalse(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  BOOL present = FALSE;
  PACL dacl = nullptr;
  ThrowLastErrorIfFalse(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  if (!present) dacl = nullptr;

  std::vector<Sid> trustedSids{WellKnown(WinLocalSystemSid),
                               WellKnown(WinBuiltinAdministratorsSid), FromText(kTrustedInstaller)};
  if (trusted == TrustedWriters::UserAndAdministrators) trustedSids.push_back(CurrentUserSid());
  const auto isTrusted = [&](PSID sid) {
    for (auto& known : trustedSids)
      if (EqualSid(sid, known.data())) return true;
    return false;
  };
  const Sid creatorOwner = WellKnown(WinCreatorOwnerSid);
  const Sid creatorGroup = WellKnown(WinCreatorGroupSid);
  const Sid ownerRights = FromText(L"S-1-3-4");

  std::vector<std::string> writers;
  const bool ownerTrusted = owner != nullptr && isTrusted(owner);
  if (owner != nullptr && !ownerTrusted) writers.push_back("its owner, " + AccountName(owner));
  if (dacl == nullptr) {
    writers.push_back("Everyone (it has no DACL, which grants everyone full control)");
    return writers;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // denials only take away
    const bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    // An entry that only passes to what is created in a folder means nothing on a file; on a
    // folder it opens the records and keys written there later.
    if (inheritOnly && !folder) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    // The creator of a new file becomes its owner's entry: someone who could create it anyway.
    if (EqualSid(sid, const_cast<BYTE*>(creatorOwner.data())) ||
        EqualSid(sid, const_cast<BYTE*>(creatorGroup.data())))
      continue;
    if (EqualSid(sid, const_cast<BYTE*>(ownerRights.data())) && ownerTrusted) continue;
    if (isTrusted(sid)) continue;
    const ACCESS_MASK rights = allowed->Mask & kChangeRights;
    if (rights == 0) continue;
    writers.push_back(AccountName(sid) + ": " + RightsText(rights) +
                      (inheritOnly ? " (on what is created in it)" : ""));
  }
  return writers;
}

void CreatePrivateFoldersAt(const fs::path& path) {
  SecurityAttributesFor security({{Grant::Who::User, FILE_ALL_ACCESS},
                                  {Grant::Who::System, FILE_ALL_ACCESS},
                                  {Grant::Who::Administrators, FILE_ALL_ACCESS}},
                                 false);
  const fs::path full = fs::absolute(path);
  fs::path at = full.root_path();
  for (const auto& part : full.relative_path()) {
    at /= part;
    if (part.empty()) continue;
    if (CreateDirectoryW(at.c_str(), security.Attributes())) continue;
    const DWORD error = GetLastError();
    // A share's name or a drive's root cannot be created but is there.
    if (!IsFolder(at)) ThrowWin32Error(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
  }
}

fs::path InstallAdministratorsCopyUnder(const fs::path& root, const fs::path& program) {
  SecurityAttributesFor security(
      {{Grant::Who::Administrators, FILE_ALL_ACCESS},
       {Grant::Who::System, FILE_ALL_ACCESS},
       {Grant::Who::Users, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}},
      true);
  fs::path folder = root;
  for (const wchar_t* part : {L"Corvane", L"bin"}) {
    folder /= part;
    if (CreateDirectoryW(folder.c_str(), security.Attributes())) continue;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) ThrowWin32Error(error);
    // Anyone may make folders in %ProgramData%: one made before us is only used when nobody
    // but administrators can change it, and when it is no link to somewhere else.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      throw EOSError(ERROR_DIRECTORY, Utf8FromPath(folder) + " is not a folder of its own (a file or a link); an administrator removes it");
    const auto writers = OtherWritersOf(folder, TrustedWriters::AdministratorsOnly);
    if (!writers.empty()) {
      std::string text = Utf8FromPath(folder) + " is there already, and not only administrators can change it (";
      for (std::size_t i = 0; i < writers.size(); ++i) text += (i ? "; " : "") + writers[i];
      throw EOSError(ERROR_ACCESS_DENIED, text + "); an administrator removes it, then schedules again");
    }
  }
  const fs::path copy = folder / program.filename();
  std::error_code same;
  if (fs::equivalent(program, copy, same)) return copy;
  std::ifstream in(program, std::ios::binary);
  if (!in) ThrowLastError();
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  RemoveStaleTemporaries(folder);
  // The copy carries the same descriptor, owner included: a file an elevated user creates is
  // not always owned by Administrators, and an owner may rewrite its DACL.
  const fs::path temporary = TemporaryPathFor(copy);
  {
    unique_hfile file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security.Attributes(),
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowLastError();
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get())) {
      const DWORD error = GetLastError();
      file.reset();
      DeleteFileW(temporary.c_str());
      ThrowWin32Error(error);
    }
  }
  if (MoveFileExW(temporary.c_str(), copy.c_str(), MOVEFILE_REPLACE_EXISTING)) return copy;
  // A copy that a task runs right now cannot be replaced, but it can be renamed out of the way
  // (the next schedule removes it).
  if (MoveFileExW(copy.c_str(), TemporaryPathFor(copy).c_str(), 0) &&
      MoveFileExW(temporary.c_str(), copy.c_str(), 0))
    return copy;
  const DWORD error = GetLastError();
  DeleteFileW(temporary.c_str());
  ThrowWin32Error(error);
}

}  // namespace win32

namespace {

class Win32WriteAccess : public WriteAccess {
 public:
  std::vector<std::string> OtherWriters(const std::filesystem::path& path,
                                        TrustedWriters trusted) override {
    return win32::OtherWritersOf(path, trusted);
  }
  void CreatePrivateFolders(const std::filesystem::path& path) override {
    win32::CreatePrivateFoldersAt(path);
  }
  std::filesystem::path InstallAdministratorsCopy(const std::filesystem::path& program) override {
    win32::unique_cotaskmem<wchar_t> data;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, data.put());
    if (FAILED(result)) win32::ThrowWin32Error(static_cast<DWORD>(result));
    return win32::InstallAdministratorsCopyUnder(std::filesystem::path(data.get()), program);
  }
};

}  // namespace

std::unique_ptr<WriteAccess> CreateSystemWriteAccess() {
  return std::make_unique<Win32WriteAccess>();
}

}  // namespace corvane::platform
