// A PKCS#12 file made by the certificate engine, imported into the local computer's personal
// store through the crypto API: a wrong password changes nothing, the right one (holding shell
// characters) puts the certificate there, a missing file is said to be missing.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "certificates/CertificateEngine.h"
#include "certificates/PfxImport.h"
#include "platform/CertificateStore.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using platform::PfxImportStatus;

// Certificates in the local computer's personal store whose simple name is `name`.
int InStore(const std::wstring& name, bool remove = false) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY");
  if (!store) return -1;
  // Deleted after the walk: deleting during it makes Wine's enumeration start over.
  std::vector<PCCERT_CONTEXT> matching;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    wchar_t found[512] = {};
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, found, 512);
    if (name == found) matching.push_back(CertDuplicateCertificateContext(certificate));
  }
  for (PCCERT_CONTEXT match : matching) {
    if (remove)
      CertDeleteCertificateFromStore(match);  // frees the context
    else
      CertFreeCertificateContext(match);
  }
  CertCloseStore(store, 0);
  return static_cast<int>(matching.size());
}

TEST(CertificateStore, PfxImportKeepsTheStoreUnchangedUntilThePasswordIsRight) {
  const std::string name = "Corvane Import Test " + std::to_string(GetCurrentProcessId());
  const std::wstring wideName = platform::win32::Utf8ToWide(name);
  const fs::path folder = fs::temp_directory_path() / ("corvane-pfx-" + std::to_string(GetCurrentProcessId()));
  // Wine gives the same process ids again: what an earlier run left goes first.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  InStore(wideName, true);
  fs::create_directories(folder);
  certificates::AuthorityRequest request;
  request.commonName = name;
  request.password = "a b&c>d\"e";
  request.cipher = certificates::KeyCipher::Aes256;
  const fs::path pfx = certificates::CreateAuthority(request, folder);
  auto store = platform::CreateSystemCertificateStore();

  const struct {
    const char* what;
    std::string path, password;
    PfxImportStatus status;
    const char* text;
    int inStore;
  } cases[] = {
      {"missing file", (folder / "none.pfx").string(), request.password,
       PfxImportStatus::FileNotFound, "The certificate does not exist in the store.", 0},
      {"wrong password", pfx.string(), "a b&c>d", PfxImportStatus::WrongPassword,
       "Password Incorrect", 0},
      {"right password", pfx.string(), request.password, PfxImportStatus::Imported,
       "Install of the Certificate Successful\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
      const platform::PfxImportResult result = store->ImportPfx(c.path, c.password);
    EXPECT_EQ(result.status, c.status) << result.error;
    bool error = false;
    const std::string text = certificates::PfxImportText(result, error);
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    EXPECT_EQ(error, c.status != PfxImportStatus::Imported);
    EXPECT_EQ(InStore(wideName), c.inStore);
  }
  InStore(wideName, true);
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace corvane::testing
