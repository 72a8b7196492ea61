// A PKCS#12 file made by the certificate engine, imported into the local computer's personal
// store through the crypto API: a wrong password or a file that is no PKCS#12 changes nothing,
// the right password (shell characters and spaces) puts the certificate there
// with its key, a missing file is said to be missing. Path and folder hold spaces and non-ASCII
// letters.
//
// Each run uses a certificate name of its own: a store entry an earlier run could not remove
// never decides this one.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "certificates/CertificateEngine.h"
#include "certificates/PfxImport.h"
#include "certificates/RootTrust.h"
#include "core/TextFile.h"
#include "platform/CertificateStore.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using platform::PfxImportStatus;

struct StoreCount {
  int all = -1, named = -1;
};

// The local computer's personal store as the consoles show it: how many certificates it has,
// how many of them carry `name`. With `remove`, those are deleted (best effort) through the
// store's registry location: Wine's system store forgets deletions when it is closed.
StoreCount InStore(const std::wstring& name, bool remove = false) {
  HCERTSTORE store =
      CertOpenStore(remove ? CERT_STORE_PROV_SYSTEM_REGISTRY_W : CERT_STORE_PROV_SYSTEM_W, 0, 0,
                    CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY");
  if (!store) return {};
  StoreCount count{0, 0};
  // Deleted after the walk: deleting during it makes Wine's enumeration start over.
  std::vector<PCCERT_CONTEXT> matching;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    ++count.all;
    wchar_t found[512] = {};
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, found, 512);
    if (name == found) matching.push_back(CertDuplicateCertificateContext(certificate));
  }
  count.named = static_cast<int>(matching.size());
  for (PCCERT_CONTEXT match : matching) {
    if (remove)
      CertDeleteCertificateFromStore(match);  // frees the context
    else
      CertFreeCertificateContext(match);
  }
  CertCloseStore(store, 0);
  return count;
}

std::string UniqueSuffix() {
  std::random_device random;
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
         std::to_string(random() % 100000);
}

TEST(CertificateStore, PfxImportChangesTheStoreOnlyWithTheRightPassword) {
  const std::string suffix = UniqueSuffix();
  const std::string name = "Corvane Import Test " + suffix;
  const std::wstring wideName = platform::win32::Utf8ToWide(name);
  const std::string folderUtf8 =
      (fs::temp_directory_path() / "corvane pfx ").string() + "\xC3\xA9\xE2\x82\xAC " + suffix;
  const fs::path folder = PathFromUtf8(folderUtf8);
  fs::create_directories(folder);
  certificates::AuthorityRequest request;
  request.commonName = name;
  request.keyBits = 1024;
  // ASCII only: Wine's crypto API narrows the password to bytes, so a non-ASCII one fails
  // there (Windows takes it as UTF-16, as our OpenSSL check does).
  request.password = "a b&c>d\" %PATH% ^|<";
  request.cipher = certificates::KeyCipher::Aes256;
  const std::string pfx =
      platform::win32::WideToUtf8(certificates::CreateAuthority(request, folder).wstring());
  const std::string notPfx = folderUtf8 + "\\not a certificate.pfx";
  std::ofstream(PathFromUtf8(notPfx), std::ios::binary) << "-----BEGIN CERTIFICATE-----\r\n";
  auto store = platform::CreateSystemCertificateStore();

  const StoreCount before = InStore(wideName);
  ASSERT_GE(before.all, 0) << "the local computer's personal store cannot be opened";
  ASSERT_EQ(before.named, 0);
  const struct {
    const char* what;
    std::string path, password;
    PfxImportStatus status;
    const char* text;
    int added;
  } cases[] = {
      {"missing file", folderUtf8 + "\\none.pfx", request.password, PfxImportStatus::FileNotFound,
       "The certificate does not exist in the store.", 0},
      {"not a PKCS#12 file", notPfx, request.password, PfxImportStatus::Failed,
       "The certificate could not be installed.\r\nThe file is not a PKCS#12", 0},
      {"wrong password", pfx, "a b&c>d\" %PATH%", PfxImportStatus::WrongPassword,
       "Password Incorrect", 0},
      {"password cut at the space", pfx, "a", PfxImportStatus::WrongPassword, "Password Incorrect",
       0},
      {"right password", pfx, request.password, PfxImportStatus::Imported,
       "Install of the Certificate Successful\r\nAdded to Local Computer\\Personal:\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::PfxImportResult result = certificates::ImportPfx(*store, c.path, c.password);
    EXPECT_EQ(result.status, c.status) << result.error;
    const Outcome outcome = certificates::PfxImportText(result);
    const std::string& text = outcome.text;
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    EXPECT_EQ(outcome.failed, c.status != PfxImportStatus::Imported);
    const StoreCount now = InStore(wideName);
    EXPECT_EQ(now.named, c.added);
    EXPECT_EQ(now.all, before.all + c.added);
    if (c.status == PfxImportStatus::Imported) {
      EXPECT_NE(text.find(name), std::string::npos) << text;
      ASSERT_EQ(result.added.size(), 1u);
      EXPECT_TRUE(result.added[0].hasPrivateKey);
      EXPECT_EQ(result.added[0].thumbprint.size(), 40u);
    }
  }
  // Best effort: an entry left here carries this run's name only.
  InStore(wideName, true);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The certificate named `name` in the store (by its display name, as InStore counts them).
PCCERT_CONTEXT FindNamed(HCERTSTORE store, const std::wstring& name) {
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    wchar_t found[512] = {};
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, found, 512);
    if (name == found) return certificate;
  }
  return nullptr;
}

// The store entry of the certificate named `name`, from the store's registry location.
struct Entry {
  bool found = false;
  std::wstring keyContainer, provider;
  DWORD providerType = 0;
};
Entry EntryOf(const std::wstring& name) {
  Entry entry;
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY");
  if (!store) return entry;
  PCCERT_CONTEXT certificate = FindNamed(store, name);
  if (certificate) {
    entry.found = true;
    DWORD size = 0;
    if (CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr,
                                          &size)) {
      std::vector<BYTE> info(size);
      if (CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, info.data(),
                                            &size)) {
        const auto* provider = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(info.data());
        if (provider->pwszContainerName) entry.keyContainer = provider->pwszContainerName;
        if (provider->pwszProvName) entry.provider = provider->pwszProvName;
        entry.providerType = provider->dwProvType;
      }
    }
    CertFreeCertificateContext(certificate);
  }
  CertCloseStore(store, 0);
  return entry;
}

bool KeyContainerExists(const Entry& entry) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, entry.keyContainer.c_str(),
                            entry.provider.empty() ? nullptr : entry.provider.c_str(),
                            entry.providerType, CRYPT_MACHINE_KEYSET | CRYPT_SILENT))
    return false;
  CryptReleaseContext(provider, 0);
  return true;
}

// What undoes an import that failed half-way, on the crypto API itself (the decision of when is
// host-tested over the fake store): the file's certificate replaced the user's entry of the same
// certificate; taken out and put back, the user's entry returns with its own properties (the
// location of its own key, which still opens). Wine lists no key containers, so that the one the
// opening made is deleted is shown over the fake store only.
TEST(CertificateStore, AnUndoneImportPutsBackTheReplacedEntryWithItsOwnKey) {
  const std::string suffix = UniqueSuffix();
  const std::string name = "Corvane Undo Test " + suffix;
  const std::wstring wideName = platform::win32::Utf8ToWide(name);
  const fs::path folder = fs::temp_directory_path() / ("corvane undo " + suffix);
  fs::create_directories(folder);
  certificates::AuthorityRequest request;
  request.commonName = name;
  request.keyBits = 1024;
  request.password = "pw";
  const std::string bytes = [&] {
    std::ifstream in(certificates::CreateAuthority(request, folder), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  auto store = platform::CreateSystemCertificateStore();
  platform::PfxImportResult failure;
  platform::StoredCertificate added;

  // The user's entry: the certificate with a key of its own.
  auto users = store->OpenPfx(bytes, request.password, failure);
  ASSERT_TRUE(users) << failure.error;
  ASSERT_EQ(users->Count(), 1u);
  ASSERT_TRUE(users->Add(0, added, failure)) << failure.error;
  users.reset();  // Wine's registry store writes what it was given when it is closed
  const Entry before = EntryOf(wideName);
  ASSERT_TRUE(before.found);
  ASSERT_FALSE(before.keyContainer.empty());

  auto opened = store->OpenPfx(bytes, request.password, failure);
  ASSERT_TRUE(opened) << failure.error;
  ASSERT_TRUE(opened->Add(0, added, failure)) << failure.error;
  opened->Remove(0);
  opened->PutBack(0);
  opened->DeleteKey(0);
  opened.reset();

  const Entry after = EntryOf(wideName);
  EXPECT_TRUE(after.found);
  EXPECT_EQ(after.keyContainer, before.keyContainer);
  EXPECT_TRUE(KeyContainerExists(before));

  // Best effort, as above.
  InStore(wideName, true);
  HCRYPTPROV unused = 0;
  CryptAcquireContextW(&unused, before.keyContainer.c_str(), before.provider.c_str(),
                       before.providerType, CRYPT_DELETEKEYSET | CRYPT_MACHINE_KEYSET);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The registry entry where the current user's Root store keeps a certificate it was given.
bool RootRegistryEntry(const std::string& thumbprint) {
  const std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" +
                           platform::win32::Utf8ToWide(thumbprint);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  RegCloseKey(opened);
  return true;
}

// Deletes a root through the store's registry location, where Wine keeps deletions.
bool RemoveFromRootRegistry(const std::string& der) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                   CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!store) return false;
  PCCERT_CONTEXT certificate = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  PCCERT_CONTEXT found = certificate
                             ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, certificate, nullptr)
                             : nullptr;
  const bool deleted = found && CertDeleteCertificateFromStore(found);
  if (certificate) CertFreeCertificateContext(certificate);
  CertCloseStore(store, 0);
  return deleted;
}

bool Listed(platform::CertificateStore& store, const std::string& der, const std::string& name) {
  std::vector<platform::RootCertificate> roots;
  EXPECT_EQ(store.ListRoots(roots).status, platform::RootStoreStatus::Done);
  for (const auto& root : roots)
    if (root.der == der) return root.friendlyName == name;
  return false;
}

// The current user's trusted roots through the crypto API: a CA of this run's own goes in under
// our friendly name (Wine asks nothing; Windows asks the user, whose No is shown over the fake
// store), is listed with it, and its removal is reported as what the store then holds.
TEST(CertificateStore, ARootIsAddedListedWithItsNameAndRemoved) {
  const std::string name = "Corvane Root Test " + UniqueSuffix();
  const fs::path folder = fs::temp_directory_path() / ("corvane-root-" + UniqueSuffix());
  fs::create_directories(folder);
  certificates::AuthorityRequest request;
  request.commonName = name;
  request.keyBits = 1024;
  request.password = "root test";
  const fs::path pfx = certificates::CreateAuthority(request, folder);
  const std::string der = certificates::ReadRootCertificate(pfx, request.password);
  const std::string thumbprint = certificates::Thumbprint(der);
  const std::string friendly = "Corvane local CA: " + name;
  auto store = platform::CreateSystemCertificateStore();

  EXPECT_FALSE(Listed(*store, der, friendly));
  const platform::RootStoreResult added = store->AddRoot(der, friendly, {});
  EXPECT_EQ(added.status, platform::RootStoreStatus::Done) << added.error;
  EXPECT_TRUE(RootRegistryEntry(thumbprint));
  EXPECT_TRUE(Listed(*store, der, friendly));
  EXPECT_EQ(store->AddRoot(der, friendly, {}).status, platform::RootStoreStatus::AlreadyThere);

  // Removal: Windows' system store deletes (after asking); Wine's reports success and keeps the
  // entry. Either way the answer is what the store holds afterwards, never Done while it is
  // still there.
  const platform::RootStoreResult removed = store->RemoveRoot(thumbprint);
  const bool stillListed = Listed(*store, der, friendly);
  if (removed.status == platform::RootStoreStatus::Done) {
    EXPECT_FALSE(stillListed);
  } else {
    EXPECT_EQ(removed.status, platform::RootStoreStatus::Failed);
    EXPECT_TRUE(stillListed) << removed.error;
    EXPECT_EQ(removed.error,
              "Windows reported the certificate removed, but it is still among the trusted "
              "roots.");
    EXPECT_TRUE(RemoveFromRootRegistry(der));
  }
  EXPECT_FALSE(Listed(*store, der, friendly));
  EXPECT_FALSE(RootRegistryEntry(thumbprint));
  EXPECT_EQ(store->RemoveRoot(thumbprint).status, platform::RootStoreStatus::NotThere);

  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The purposes the current user's Root store keeps for a root (CERT_ENHKEY_USAGE_PROP_ID), read
// afresh; nothing when none are set (the root counts for every purpose its certificate allows).
std::optional<std::vector<std::string>> PurposesInRootStore(const std::string& der) {
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!store) return std::nullopt;
  PCCERT_CONTEXT certificate = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  PCCERT_CONTEXT found = certificate
                             ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, certificate, nullptr)
                             : nullptr;
  std::optional<std::vector<std::string>> purposes;
  DWORD size = 0;
  if (found &&
      CertGetEnhancedKeyUsage(found, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size)) {
    std::vector<BYTE> buffer(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (CertGetEnhancedKeyUsage(found, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) {
      purposes.emplace();
      for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        purposes->emplace_back(usage->rgpszUsageIdentifier[i]);
    }
  }
  if (found) CertFreeCertificateContext(found);
  if (certificate) CertFreeCertificateContext(certificate);
  CertCloseStore(store, 0);
  return purposes;
}

// A CA limited to names, trusted through the real store, counts for TLS only there: the store
// keeps server authentication (and client authentication when the CA was made with it) as the
// root's only purposes, so Windows refuses a code-signing or e-mail chain under it whatever a
// leaked key signs. A root an earlier version trusted for everything is narrowed when trusted
// again. A CA without name limits keeps every purpose.
TEST(CertificateStore, ARootLimitedToNamesIsTrustedForTlsOnly) {
  const std::string server(certificates::kServerAuthOid), client(certificates::kClientAuthOid);
  const struct {
    std::vector<std::string> permit;
    bool clientAuth;
    bool trustedBefore;  // added as an earlier version did: every purpose
    std::optional<std::vector<std::string>> purposes;
  } cases[] = {
      {{}, false, false, std::nullopt},
      {{"localhost", ".test"}, false, false, std::vector{server}},
      {{"localhost", ".test"}, true, false, std::vector{server, client}},
      {{"localhost", ".test"}, false, true, std::vector{server}},
  };
  auto store = platform::CreateSystemCertificateStore();
  for (const auto& c : cases) {
    const std::string name = "Corvane Purpose Test " + UniqueSuffix();
    SCOPED_TRACE(name + (c.permit.empty() ? " unlimited" : " limited") +
                 (c.clientAuth ? " client" : "") + (c.trustedBefore ? " trusted before" : ""));
    const fs::path folder = fs::temp_directory_path() / ("corvane-purpose-" + UniqueSuffix());
    fs::create_directories(folder);
    certificates::AuthorityRequest request;
    request.commonName = name;
    request.keyBits = 1024;
    request.password = "purpose test";
    request.permittedNames = c.permit;
    request.clientAuth = c.clientAuth;
    const fs::path pfx = certificates::CreateAuthority(request, folder);
    const std::string der = certificates::ReadRootCertificate(pfx, request.password);
    if (c.trustedBefore) {
      ASSERT_EQ(store->AddRoot(der, "Corvane local CA: " + name, {}).status,
                platform::RootStoreStatus::Done);
      ASSERT_EQ(PurposesInRootStore(der), std::nullopt);
    }

    const Outcome outcome = certificates::TrustAuthority(*store, pfx, request.password);
    EXPECT_TRUE(RootRegistryEntry(certificates::Thumbprint(der)));
    if (c.trustedBefore && outcome.failed) {
      // Wine's system store forgets a property set on a certificate it holds (Windows' keeps
      // it): the answer is then what the store holds, never a limit that is not there.
      EXPECT_NE(outcome.text.find("did not keep the limit"), std::string::npos) << outcome.text;
      EXPECT_EQ(PurposesInRootStore(der), std::nullopt);
    } else {
      EXPECT_FALSE(outcome.failed) << outcome.text;
      EXPECT_EQ(PurposesInRootStore(der), c.purposes);
    }

    EXPECT_TRUE(RemoveFromRootRegistry(der));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

}  // namespace
}  // namespace corvane::testing
