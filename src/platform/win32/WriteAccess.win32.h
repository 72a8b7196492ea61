#pragma once
// The pieces of the WriteAccess seam, for the seam and its tests under Wine.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WriteAccess.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform::win32 {

struct Grant {
  enum class Who { User, System, Administrators, Users };
  Who who;
  ACCESS_MASK rights;
};

// A protected DACL (nothing inherited from the parent) with one entry for each grant, each
// inherited by files and folders made inside; owned by Administrators when asked (that needs
// an elevated token).
class SecurityAttributesFor {
 public:
  SecurityAttributesFor(const std::vector<Grant>& grants, bool ownerIsAdministrators);
  SecurityAttributesFor(const SecurityAttributesFor&) = delete;
  SecurityAttributesFor& operator=(const SecurityAttributesFor&) = delete;
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  PSECURITY_DESCRIPTOR Descriptor() { return &descriptor_; }

 private:
  std::vector<std::vector<BYTE>> sids_;
  std::vector<BYTE> owner_;
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

std::vector<std::string> OtherWritersOf(const std::filesystem::path& path, TrustedWriters trusted);
// The same answer from a descriptor (owner and DACL) of a file or of a folder.
std::vector<std::string> OtherWritersIn(PSECURITY_DESCRIPTOR descriptor, bool folder,
                                        TrustedWriters trusted);
void CreatePrivateFoldersAt(const std::filesystem::path& path);
// InstallAdministratorsCopy with `root` in place of %ProgramData%.
std::filesystem::path InstallAdministratorsCopyUnder(const std::filesystem::path& root,
                                                     const std::filesystem::path& program);

}  // namespace corvane::platform::win32
