// Key files on the real file system: the DACL they are created with lets only the user, SYSTEM
// and Administrators in, and a server certificate's three files are replaced together or not
// at all, even when another program holds the key open.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "app/CertCommand.h"
#include "certificates/CertificateEngine.h"
#include "core/TextFile.h"
#include "platform/PrivateFile.h"
#include "platform/win32/PrivateFile.win32.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace w = platform::win32;

class KeyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("corvane-keys-" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder_, ignored))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(folder_, ignored);
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(Utf8FromPath(entry.path().filename()));
    return names;
  }

  fs::path folder_;
};

// The entries of a DACL that grants the user, SYSTEM and Administrators full control, no one
// else anything, and inherits nothing from the folder.
void ExpectOwnerOnly(PSECURITY_DESCRIPTOR descriptor, w::OwnerOnlySecurity& expected) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr);  // a NULL DACL would let everyone in
  ASSERT_EQ(dacl->AceCount, 3);
  const PSID wanted[] = {expected.User(), expected.System(), expected.Administrators()};
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(allowed->Header.AceFlags & INHERITED_ACE, 0) << i;
    EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, DWORD{FILE_ALL_ACCESS}) << i;
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), wanted[i])) << i;
  }
}

// Wine cannot show a file's DACL: it keeps no descriptor with the file (GetNamedSecurityInfoW
// gives one made from the Unix mode, unprotected, whatever CreateFileW was given), so the
// descriptor that key files are created with is checked here as built.
TEST_F(KeyFilesTest, TheDescriptorWeBuildLetsOnlyTheUserSystemAndAdministratorsIn) {
  w::OwnerOnlySecurity security;
  ExpectOwnerOnly(security.Descriptor(), security);
  EXPECT_FALSE(EqualSid(security.User(), security.System()));
}

bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A descriptor's DACL as SDDL, in the system's own spelling of it.
std::wstring DaclText(PSECURITY_DESCRIPTOR descriptor) {
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return L"(none)";
  const w::unique_hlocal owned(text);
  return text;
}
std::wstring DaclText(const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr))
      << w::WideToUtf8(sddl);
  const w::unique_hlocal owned(descriptor);
  return DaclText(descriptor);
}
std::wstring DaclText(w::DaclCopy& copy) {
  SECURITY_DESCRIPTOR descriptor{};
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, copy.Acl(), FALSE);
  if (copy.isProtected)
    SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  return DaclText(&descriptor);
}

// What a renewed key takes over from the key it replaces: the user shared the old one with the
// web server's account (S-1-5-21-1-2-3-1001 here); the new one lets the same accounts in.
TEST_F(KeyFilesTest, ANewKeyTakesTheDaclOfTheKeyItReplaces) {
  const struct {
    const wchar_t* old;
    const wchar_t* copied;  // nullptr: nothing copied, the new key stays owner-only
  } cases[] = {
      // Ours, opened to the web server: every entry, still protected from the folder.
      {L"D:P(A;;FA;;;SY)(A;;FR;;;S-1-5-21-1-2-3-1001)(A;;FA;;;BA)",
       L"D:P(A;;FA;;;SY)(A;;FR;;;S-1-5-21-1-2-3-1001)(A;;FA;;;BA)"},
      // Inheriting from the folder: its own entries; the folder gives the new key the rest.
      {L"D:AI(A;;FR;;;S-1-5-21-1-2-3-1001)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)",
       L"D:(A;;FR;;;S-1-5-21-1-2-3-1001)"},
      // A deny entry stays a deny entry, before the grants.
      {L"D:P(D;;FR;;;S-1-5-21-1-2-3-1002)(A;;FA;;;SY)",
       L"D:P(D;;FR;;;S-1-5-21-1-2-3-1002)(A;;FA;;;SY)"},
      // Closed to everyone: closed again.
      {L"D:P", L"D:P"},
      // No DACL at all says nothing: owner-only.
      {L"O:BA", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(w::WideToUtf8(c.old));
    PSECURITY_DESCRIPTOR old = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.old, SDDL_REVISION_1, &old,
                                                                     nullptr));
    const w::unique_hlocal owned(old);
    auto copy = w::DaclToCopy(old);
    if (c.copied == nullptr) {
      EXPECT_FALSE(copy);
      continue;
    }
    ASSERT_TRUE(copy);
    EXPECT_EQ(w::WideToUtf8(DaclText(*copy)), w::WideToUtf8(DaclText(c.copied)));
  }
  // A NULL DACL lets anyone in: not copied, owner-only. (Built by hand: Wine reads
  // "D:NO_ACCESS_CONTROL" as an empty DACL.)
  SECURITY_DESCRIPTOR open{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_FALSE(w::DaclToCopy(&open));
}

// The same over the real file system: the old key's DACL is read and set on the new key through
// the system. Wine keeps no descriptor with a file (both read back as made from the Unix mode),
// so there the test shows only that the calls succeed; on Windows it compares what was set.
TEST_F(KeyFilesTest, ARealKeyIsGivenTheOldKeysDacl) {
  const fs::path old = folder_ / "site.key";
  platform::WriteNewFile(old, "OLD", platform::FileAccess::OwnerOnly);
  PSECURITY_DESCRIPTOR shared = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;FA;;;SY)(A;;FR;;;S-1-5-21-1-2-3-1001)(A;;FA;;;BA)(A;;FA;;;OW)", SDDL_REVISION_1,
      &shared, nullptr));
  const w::unique_hlocal ownedShared(shared);
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(shared, &present, &acl, &defaulted));
  std::wstring oldPath = old.wstring();
  ASSERT_EQ(SetNamedSecurityInfoW(oldPath.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, acl, nullptr),
            DWORD{ERROR_SUCCESS});

  const fs::path renewed = folder_ / "renewed.key";
  platform::WriteNewFile(renewed, "NEW", platform::FileAccess::OwnerOnly);
  EXPECT_TRUE(platform::CopyAccess(old, renewed));
  const auto daclOf = [](const fs::path& path) {
    std::wstring name = path.wstring();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, nullptr, &descriptor),
              DWORD{ERROR_SUCCESS});
    const w::unique_hlocal owned(descriptor);
    return w::WideToUtf8(DaclText(descriptor));
  };
  if (!RunningUnderWine()) {
    EXPECT_EQ(daclOf(renewed), daclOf(old));
    EXPECT_NE(daclOf(renewed).find("S-1-5-21-1-2-3-1001"), std::string::npos) << daclOf(renewed);
  }
  EXPECT_EQ(ReadFile(renewed), "NEW");

  // Nothing to take over from: no old key, a folder of that name.
  fs::create_directories(folder_ / "folder.key");
  for (const fs::path& none : {folder_ / "missing.key", folder_ / "folder.key"}) {
    const fs::path key = folder_ / ("new-" + Utf8FromPath(none.filename()));
    platform::WriteNewFile(key, "KEY", platform::FileAccess::OwnerOnly);
    EXPECT_FALSE(platform::CopyAccess(none, key)) << Utf8FromPath(none);
  }
}

TEST_F(KeyFilesTest, AKeyHeldOpenLeavesTheOldThreeFilesWhole) {
  certificates::AuthorityRequest ca;
  ca.commonName = "Held CA";
  ca.keyBits = 1024;
  ca.password = "pw";
  const fs::path pfx = certificates::CreateAuthority(ca, folder_ / "ca");
  const auto authority = certificates::Authority::LoadPkcs12(pfx, "pw");
  certificates::ServerRequest server;
  server.commonName = "held.test";
  server.keyBits = 1024;
  const fs::path out = folder_ / "out";
  const auto files = certificates::CreateServerCertificate(server, authority, out);
  std::vector<std::string> before;
  for (const auto& file : files) before.push_back(ReadFile(file));
  const std::set<std::string> names = Entries(out);

  // An editor or a web server reading the key: it lets others read and write, not delete.
  w::unique_hfile held(CreateFileW(files[1].c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  const auto expectOldFilesWhole = [&] {
    EXPECT_EQ(Entries(out), names);
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(ReadFile(files[i]), before[i]) << Utf8FromPath(files[i]);
  };

  // The page's words (it shows the engine's text).
  try {
    certificates::CreateServerCertificate(server, authority, out);
    ADD_FAILURE() << "replaced a key that is held open";
  } catch (const certificates::ECertificateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot replace " + Utf8FromPath(files[1]) + ": ", 0), 0u)
        << e.what();
  }
  expectOldFilesWhole();

  // The command line's (corvane-cert.exe runs this with its own standard streams).
  std::ofstream(folder_ / "pw.txt") << "pw\n";
  std::ostringstream printed, errors;
  EXPECT_EQ(certcli::RunCertCommand({"server", "held.test", "--bits", "1024", "--ca",
                                     Utf8FromPath(pfx), "--ca-password-file",
                                     Utf8FromPath(folder_ / "pw.txt"), "--out", Utf8FromPath(out)},
                                    printed, errors),
            certcli::kExitFailed);
  EXPECT_EQ(printed.str(), "");
  EXPECT_EQ(errors.str().rfind("Cannot replace " + Utf8FromPath(files[1]) + ": ", 0), 0u)
      << errors.str();
  expectOldFilesWhole();

  // Let go, the same request replaces them (the chain file holds the same CA again).
  held.reset();
  certificates::CreateServerCertificate(server, authority, out);
  EXPECT_EQ(Entries(out), names);
  EXPECT_NE(ReadFile(files[0]), before[0]);
  EXPECT_NE(ReadFile(files[1]), before[1]);
  EXPECT_EQ(ReadFile(files[2]), before[2]);
}

TEST_F(KeyFilesTest, AReadOnlyKeyIsReplacedWithTheOtherTwo) {
  certificates::AuthorityRequest ca;
  ca.commonName = "Read CA";
  ca.keyBits = 1024;
  ca.password = "pw";
  const auto authority =
      certificates::Authority::LoadPkcs12(certificates::CreateAuthority(ca, folder_ / "ca"), "pw");
  certificates::ServerRequest server;
  server.commonName = "read.test";
  server.keyBits = 1024;
  const fs::path out = folder_ / "out";
  const auto files = certificates::CreateServerCertificate(server, authority, out);
  std::vector<std::string> before;
  for (const auto& file : files) before.push_back(ReadFile(file));
  const std::set<std::string> names = Entries(out);
  ASSERT_TRUE(SetFileAttributesW(files[1].c_str(), FILE_ATTRIBUTE_READONLY));

  certificates::CreateServerCertificate(server, authority, out);
  EXPECT_EQ(Entries(out), names);
  EXPECT_NE(ReadFile(files[0]), before[0]);
  EXPECT_NE(ReadFile(files[1]), before[1]);
}

}  // namespace
}  // namespace corvane
