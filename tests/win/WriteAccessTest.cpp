// Who else can change a path, read from security descriptors: the entries Windows gives a folder
// made in C:\ and the other shapes a descriptor takes, built from SDDL text (Wine keeps no
// descriptor with a file, so the files' own cannot show them); the folders made for
// administrators' programs; and the copy of corvane-cert an elevated task runs.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/TextFile.h"
#include "platform/win32/WriteAccess.win32.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace w = platform::win32;
using platform::TrustedWriters;

std::wstring CurrentUserSidText() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  w::unique_handle owner(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  wchar_t* text = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
  w::unique_hlocal hold(text);
  return text;
}

std::vector<std::string> WritersIn(const std::wstring& sddl, bool folder, TrustedWriters trusted) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    ADD_FAILURE() << "bad SDDL " << w::WideToUtf8(sddl);
    return {};
  }
  w::unique_hlocal hold(descriptor);
  return w::OtherWritersIn(descriptor, folder, trusted);
}

TEST(WriteAccessTest, WhoElseCanChangeAPathByItsDescriptor) {
  const std::wstring user = CurrentUserSidText();
  const std::wstring ownedByUser = L"O:" + user;
  constexpr wchar_t kTrustedInstaller[] =
      L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
  const struct {
    const char* what;
    std::wstring sddl;
    bool folder;
    TrustedWriters trusted;
    // For each writer: what its line ends with (the account's name comes from the system).
    std::vector<std::string> endings;
  } cases[] = {
      {"a folder as corvane-cert makes it",
       ownedByUser + L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true,
       TrustedWriters::UserAndAdministrators, {}},
      // C:\certs made with the defaults: what C:\ passes on to a new folder.
      {"a folder that inherits from C:\\",
       ownedByUser + L"D:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
                     L"(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
       true, TrustedWriters::UserAndAdministrators,
       {"Authenticated Users: write, append, delete",
        "Authenticated Users: write, delete (on what is created in it)"}},
      {"a file: entries only for what a folder creates mean nothing",
       ownedByUser + L"D:(A;ID;0x1200a9;;;BU)(A;OICIIO;GA;;;AU)", false,
       TrustedWriters::UserAndAdministrators, {}},
      {"another user's file", L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;SY)", false,
       TrustedWriters::UserAndAdministrators, {"S-1-5-21-1-2-3-1001"}},
      {"CREATOR OWNER and a denial grant nobody anything",
       ownedByUser + L"D:P(D;;FA;;;WD)(A;OICIIO;GA;;;CO)(A;;FA;;;" + user + L")", true,
       TrustedWriters::UserAndAdministrators, {}},
      {"Users may write to a file", L"O:BAD:P(A;;FA;;;BA)(A;;0x120116;;;BU)", false,
       TrustedWriters::UserAndAdministrators, {"Users: write, append"}},
      {"Everyone may change its permissions", ownedByUser + L"D:P(A;;WD;;;WD)", false,
       TrustedWriters::UserAndAdministrators, {"Everyone: change permissions"}},
      {"the administrators' program folder",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", true,
       TrustedWriters::AdministratorsOnly, {}},
      {"owned by TrustedInstaller",
       std::wstring(L"O:") + kTrustedInstaller + L"D:P(A;;FA;;;" + kTrustedInstaller +
           L")(A;;0x1200a9;;;BU)",
       false, TrustedWriters::AdministratorsOnly, {}},
      // What an elevated task runs must not be the user's to change: their unelevated programs
      // could.
      {"the user's own folder, for a program run elevated",
       ownedByUser + L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")", true,
       TrustedWriters::AdministratorsOnly, {"", ": full control"}},
  };
  // No DACL at all (made by hand: Wine's SDDL reader turns NO_ACCESS_CONTROL into an empty one).
  SECURITY_DESCRIPTOR open{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_EQ(w::OtherWritersIn(&open, false, TrustedWriters::UserAndAdministrators),
            (std::vector<std::string>{
                "Everyone (it has no DACL, which grants everyone full control)"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto writers = WritersIn(c.sddl, c.folder, c.trusted);
    ASSERT_EQ(writers.size(), c.endings.size()) << ::testing::PrintToString(writers);
    for (std::size_t i = 0; i < writers.size(); ++i)
      EXPECT_TRUE(writers[i].ends_with(c.endings[i]))
          << writers[i] << " / " << c.endings[i];
  }
}

// The descriptor the administrators' program folder is created with, as built: protected,
// Administrators and SYSTEM full control, Users read and execute, each passed on to what is
// made inside, and owned by Administrators.
TEST(WriteAccessTest, TheProgramFolderIsMadeForAdministratorsOnly) {
  w::SecurityAttributesFor security(
      {{w::Grant::Who::Administrators, FILE_ALL_ACCESS},
       {w::Grant::Who::System, FILE_ALL_ACCESS},
       {w::Grant::Who::Users, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}},
      true);
  wchar_t* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      security.Descriptor(), SDDL_REVISION_1,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
  w::unique_hlocal hold(text);
  EXPECT_EQ(w::WideToUtf8(text), "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)");
  EXPECT_TRUE(w::OtherWritersIn(security.Descriptor(), true, TrustedWriters::AdministratorsOnly)
                  .empty());
}

class AdministratorsCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane-programdata-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "user");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path root_;
};

// Whether the folder's DACL reads back as it was made: Windows keeps it; Wine keeps none and
// answers from the Unix mode, with the user as the owner.
bool KeptProtected(const fs::path& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  w::unique_hlocal hold(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  return GetSecurityDescriptorControl(descriptor, &control, &revision) &&
         (control & SE_DACL_PROTECTED);
}

TEST_F(AdministratorsCopyTest, EachScheduleRefreshesTheCopyAndAFolderPutThereFirstIsRefused) {
  const fs::path program = root_ / "user" / "corvane-cert.exe";
  std::ofstream(program, std::ios::binary) << "first";
  const fs::path copy = w::InstallAdministratorsCopyUnder(root_, program);
  EXPECT_EQ(copy, root_ / "Corvane" / "bin" / "corvane-cert.exe");
  EXPECT_EQ(ReadFile(copy), "first");

  std::ofstream(program, std::ios::binary | std::ios::trunc) << "second";
  if (KeptProtected(copy.parent_path())) {
    EXPECT_TRUE(w::OtherWritersOf(copy.parent_path(), TrustedWriters::AdministratorsOnly).empty());
    EXPECT_TRUE(w::OtherWritersOf(copy, TrustedWriters::AdministratorsOnly).empty());
    EXPECT_EQ(w::InstallAdministratorsCopyUnder(root_, program), copy);
    EXPECT_EQ(ReadFile(copy), "second");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(copy.parent_path()))
      ++entries;
    EXPECT_EQ(entries, 1u);
  } else {
    std::printf("note: this system keeps no descriptor with a folder (Wine)\n");
    // Here the folder reads as the user's own, as one their unelevated programs made first
    // would: it is not used again.
    try {
      w::InstallAdministratorsCopyUnder(root_, program);
      ADD_FAILURE() << "used a folder that reads as the user's";
    } catch (const EOSError& e) {
      EXPECT_NE(std::string(e.what()).find("is there already, and not only administrators can "
                                           "change it (its owner, "),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(ReadFile(copy), "first");
  }

  // Anyone may make folders in %ProgramData%: a "Corvane" that is not a folder of its own is
  // not used.
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  std::ofstream(other / "Corvane") << "planted";
  try {
    w::InstallAdministratorsCopyUnder(other, program);
    ADD_FAILURE() << "used a planted Corvane";
  } catch (const EOSError& e) {
    EXPECT_NE(std::string(e.what()).find("is not a folder of its own"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace corvane
