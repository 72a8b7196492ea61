#pragma once
// The security descriptor that owner-only files are created with, and the DACL a key that
// replaces another is given, for the seam and its tests.
#include <optional>
#include <vector>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform::win32 {

// The SID of the user this process runs as (its token's user), as its own bytes.
std::vector<BYTE> CurrentUserSid();  // throws EOSError

// A self-contained descriptor whose DACL is protected (nothing is inherited from the folder)
// and grants full control to the current user, SYSTEM and Administrators, to no one else.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity();  // throws EOSError
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  PSECURITY_DESCRIPTOR Descriptor() { return &descriptor_; }
  // The three SIDs, in the order of the DACL's entries.
  PSID User() { return user_.data(); }
  PSID System() { return system_.data(); }
  PSID Administrators() { return administrators_.data(); }

 private:
  std::vector<BYTE> user_;
  std::vector<BYTE> system_;
  std::vector<BYTE> administrators_;
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// The DACL a new key takes over from the key it replaces, with `descriptor`: the old DACL,
// protected as it was; of one that inherits from the folder only its own entries, since the
// folder gives the new key its inherited ones as it gave them to the old. Nothing for a
// descriptor without a DACL or with a NULL DACL (everyone may do anything): such a key is
// replaced by an owner-only one.
struct DaclCopy {
  std::vector<BYTE> acl;  // holds an ACL
  bool isProtected = false;
  PACL Acl() { return reinterpret_cast<PACL>(acl.data()); }
};
std::optional<DaclCopy> DaclToCopy(PSECURITY_DESCRIPTOR descriptor);  // throws EOSError

}  // namespace corvane::platform::win32
