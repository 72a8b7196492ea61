// Key files on the real file system: the DACL they are created with lets only the user, SYSTEM
// and Administrators in, and a server certificate's three files are replaced together or not
// at all, even when another program holds the key open.
// clang-format off
#include <windows.h>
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
