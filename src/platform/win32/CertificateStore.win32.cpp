#include "platform/CertificateStore.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <ncrypt.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <vector>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::SystemErrorText;
using win32::Utf8ToWide;
using win32::WideToUtf8;

struct StoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using unique_store = std::unique_ptr<void, StoreCloser>;

struct ContextFree {
  void operator()(PCCERT_CONTEXT context) const { CertFreeCertificateContext(context); }
};
using unique_context = std::unique_ptr<const CERT_CONTEXT, ContextFree>;

constexpr char kStoreName[] = "Local Computer\\Personal";

bool IsAccessDenied(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == static_cast<DWORD>(E_ACCESSDENIED) ||
         code == static_cast<DWORD>(NTE_PERM);
}

PfxImportResult Failure(DWORD code) {
  PfxImportResult result;
  result.storeName = kStoreName;
  if (IsAccessDenied(code))
    result.status = PfxImportStatus::AccessDenied;
  else if (code == ERROR_INVALID_PASSWORD)
    result.status = PfxImportStatus::WrongPassword;
  else
    result.status = PfxImportStatus::Failed;
  // Some crypto API versions (Wine's among them) fail without setting a code; an empty reason
  // lets the caller say so instead of printing "The operation completed successfully."
  if (code != ERROR_SUCCESS) result.error = SystemErrorText(code);
  return result;
}

std::string NameOf(PCCERT_CONTEXT certificate, DWORD flags) {
  wchar_t name[512] = {};
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, name, 512);
  return WideToUtf8(name);
}

StoredCertificate Describe(PCCERT_CONTEXT certificate) {
  StoredCertificate described;
  described.subject = NameOf(certificate, 0);
  described.issuer = NameOf(certificate, CERT_NAME_ISSUER_FLAG);
  SYSTEMTIME until{};
  if (FileTimeToSystemTime(&certificate->pCertInfo->NotAfter, &until)) {
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", until.wYear, until.wMonth, until.wDay);
    described.validUntil = date;
  }
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (DWORD i = 0; i < size; ++i) {
      described.thumbprint += kHex[hash[i] >> 4];
      described.thumbprint += kHex[hash[i] & 15];
    }
  }
  DWORD keyInfoSize = 0;
  described.hasPrivateKey = CertGetCertificateContextProperty(
      certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &keyInfoSize);
  return described;
}

// The container that opening the file made for a certificate's key, deleted through the
// provider named in the certificate: the legacy CSPs (CryptAcquireContext) or a CNG key storage
// provider (type 0). Best effort: a key that cannot be deleted stays, as before.
void DeleteKeyContainer(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
    return;
  std::vector<BYTE> buffer(size);
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(),
                                         &size))
    return;
  const auto& info = *reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  if (!info.pwszContainerName || !*info.pwszContainerName) return;
  if (info.dwProvType == 0) {
    NCRYPT_PROV_HANDLE provider = 0;
    if (NCryptOpenStorageProvider(&provider, info.pwszProvName, 0) != ERROR_SUCCESS) return;
    NCRYPT_KEY_HANDLE key = 0;
    if (NCryptOpenKey(provider, &key, info.pwszContainerName, info.dwKeySpec,
                      info.dwFlags & NCRYPT_MACHINE_KEY_FLAG) == ERROR_SUCCESS &&
        NCryptDeleteKey(key, 0) != ERROR_SUCCESS)  // frees the handle when it succeeds
      NCryptFreeObject(key);
    NCryptFreeObject(provider);
    return;
  }
  HCRYPTPROV unused = 0;
  CryptAcquireContextW(&unused, info.pwszContainerName, info.pwszProvName, info.dwProvType,
                       CRYPT_DELETEKEYSET | (info.dwFlags & CRYPT_MACHINE_KEYSET));
}

// Where a certificate's private key is: its provider and container, empty when it names none.
std::wstring KeyLocation(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
    return {};
  std::vector<BYTE> buffer(size);
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(),
                                         &size))
    return {};
  const auto& info = *reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  if (!info.pwszContainerName || !*info.pwszContainerName) return {};
  std::wstring location = info.pwszProvName ? info.pwszProvName : L"";
  location += L'\n';
  location += info.pwszContainerName;
  for (wchar_t& c : location) c = static_cast<wchar_t>(towlower(c));
  return location;
}

// A certificate as the store keeps it (with its properties, the key's location among them).
std::vector<BYTE> Serialized(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertSerializeCertificateStoreElement(certificate, 0, nullptr, &size)) return {};
  std::vector<BYTE> element(size);
  if (!CertSerializeCertificateStoreElement(certificate, 0, element.data(), &size)) return {};
  element.resize(size);
  return element;
}

class CryptoApiOpenedPfx : public OpenedPfx {
 public:
  CryptoApiOpenedPfx(unique_store personal, unique_store imported)
      : personal_(std::move(personal)), imported_(std::move(imported)) {
    for (PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(imported_.get(), nullptr);
         certificate; certificate = CertEnumCertificatesInStore(imported_.get(), certificate))
      certificates_.push_back({unique_context(CertDuplicateCertificateContext(certificate)), {}});
  }

  std::size_t Count() const override { return certificates_.size(); }
  std::string StoreName() const override { return kStoreName; }

  bool Add(std::size_t index, StoredCertificate& added, PfxImportResult& failure) override {
    Entry& entry = certificates_[index];
    std::vector<BYTE> replaced;
    if (unique_context before = InStore(entry.certificate.get())) {
      replaced = Serialized(before.get());
      if (replaced.empty()) {
        // Without a copy it could not be put back after a failure: the store stays as it is.
        failure = Failure(GetLastError());
        return false;
      }
    }
    PCCERT_CONTEXT stored = nullptr;
    if (!CertAddCertificateContextToStore(personal_.get(), entry.certificate.get(),
                                          CERT_STORE_ADD_REPLACE_EXISTING, &stored)) {
      failure = Failure(GetLastError());
      return false;
    }
    unique_context owner(stored);
    entry.replaced = std::move(replaced);
    added = Describe(stored);
    return true;
  }

  void Remove(std::size_t index) override {
    // Found afresh: what is there now, whichever context put it there.
    if (unique_context stored = InStore(certificates_[index].certificate.get()))
      CertDeleteCertificateFromStore(stored.release());  // frees the context
  }

  void PutBack(std::size_t index) override {
    const std::vector<BYTE>& replaced = certificates_[index].replaced;
    if (replaced.empty()) return;
    CertAddSerializedElementToStore(
        personal_.get(), replaced.data(), static_cast<DWORD>(replaced.size()),
        CERT_STORE_ADD_REPLACE_EXISTING, 0, CERT_STORE_CERTIFICATE_CONTEXT_FLAG, nullptr, nullptr);
  }

  void DeleteKey(std::size_t index) override {
    const PCCERT_CONTEXT certificate = certificates_[index].certificate.get();
    // A container that a certificate in the store still names is not this import's to delete:
    // some crypto APIs (Wine's among them) put every imported key into one default container.
    const std::wstring location = KeyLocation(certificate);
    if (location.empty()) return;
    for (PCCERT_CONTEXT stored = CertEnumCertificatesInStore(personal_.get(), nullptr); stored;
         stored = CertEnumCertificatesInStore(personal_.get(), stored)) {
      if (KeyLocation(stored) == location) {
        CertFreeCertificateContext(stored);
        return;
      }
    }
    DeleteKeyContainer(certificate);
  }

 private:
  struct Entry {
    unique_context certificate;  // in the opened file's store, with its key's location
    std::vector<BYTE> replaced;  // the equal certificate Add replaced, serialized
  };

  unique_context InStore(PCCERT_CONTEXT certificate) const {
    return unique_context(CertFindCertificateInStore(personal_.get(), X509_ASN_ENCODING, 0,
                                                     CERT_FIND_EXISTING, certificate, nullptr));
  }

  unique_store personal_;
  unique_store imported_;
  std::vector<Entry> certificates_;
};

// The current user's trusted roots: the system store, whose provider is what asks the user
// before a root is added or removed (and fails with ERROR_CANCELLED on a No).
unique_store OpenRoots() {
  return unique_store(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
}

RootStoreResult RootFailure(DWORD code) {
  if (code == ERROR_CANCELLED || code == static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_CANCELLED)))
    return {RootStoreStatus::Declined, {}};
  if (IsAccessDenied(code)) return {RootStoreStatus::AccessDenied, SystemErrorText(code)};
  return {RootStoreStatus::Failed, code != ERROR_SUCCESS ? SystemErrorText(code) : std::string()};
}

unique_context FindRoot(HCERTSTORE store, std::vector<BYTE>& sha1) {
  CRYPT_HASH_BLOB hash{static_cast<DWORD>(sha1.size()), sha1.data()};
  return unique_context(CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                   0, CERT_FIND_SHA1_HASH, &hash, nullptr));
}

std::vector<BYTE> Sha1Of(PCCERT_CONTEXT certificate) {
  std::vector<BYTE> hash(20);
  DWORD size = static_cast<DWORD>(hash.size());
  if (!CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash.data(), &size))
    return {};
  hash.resize(size);
  return hash;
}

std::vector<BYTE> BytesOfHex(const std::string& hex) {
  std::vector<BYTE> bytes;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return {};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return {};
    bytes.push_back(static_cast<BYTE>(high << 4 | low));
  }
  return bytes;
}

// Limits the purposes Windows trusts a certificate for to `purposes` (its
// CERT_ENHKEY_USAGE_PROP_ID; the certificate's own extension still applies on top).
bool SetPurposes(PCCERT_CONTEXT certificate, const std::vector<std::string>& purposes) {
  std::vector<std::string> oids = purposes;  // the API takes mutable strings
  std::vector<LPSTR> pointers;
  for (std::string& oid : oids) pointers.push_back(oid.data());
  CERT_ENHKEY_USAGE usage{static_cast<DWORD>(pointers.size()), pointers.data()};
  return CertSetEnhancedKeyUsage(certificate, &usage) != FALSE;
}

// The purposes set on a certificate (not those of its extension); nothing when none are set.
std::optional<std::vector<std::string>> PurposesSet(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size))
    return std::nullopt;
  std::vector<BYTE> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, usage, &size))
    return std::nullopt;
  std::vector<std::string> oids;
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
    oids.emplace_back(usage->rgpszUsageIdentifier[i]);
  return oids;
}

bool SamePurposes(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// Whether the store, opened afresh, holds the certificate: what the system says after a change
// is checked, never taken on trust.
bool RootThere(std::vector<BYTE>& sha1) {
  unique_store store = OpenRoots();
  return store && FindRoot(store.get(), sha1) != nullptr;
}

// The same for the purposes set on it.
bool RootHasPurposes(std::vector<BYTE>& sha1, const std::vector<std::string>& purposes) {
  unique_store store = OpenRoots();
  unique_context found = store ? FindRoot(store.get(), sha1) : nullptr;
  if (!found) return false;
  const auto set = PurposesSet(found.get());
  return set && SamePurposes(*set, purposes);
}

std::string FriendlyName(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size))
    return {};
  std::wstring name(size / sizeof(wchar_t) + 1, L'\0');
  if (!CertGetCertificateContextProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, name.data(),
                                         &size))
    return {};
  name.resize(wcsnlen(name.c_str(), name.size()));
  return WideToUtf8(name);
}

class CryptoApiCertificateStore : public CertificateStore {
 public:
  RootStoreResult AddRoot(std::string_view der, const std::string& friendlyName,
                          const std::vector<std::string>& purposes) override {
    unique_context certificate(
        CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                     static_cast<DWORD>(der.size())));
    if (!certificate) return RootFailure(GetLastError());
    unique_store roots = OpenRoots();
    if (!roots) return RootFailure(GetLastError());
    std::vector<BYTE> sha1 = Sha1Of(certificate.get());
    if (sha1.empty()) return RootFailure(GetLastError());
    if (unique_context there = FindRoot(roots.get(), sha1)) {
      // A root trusted earlier for more: narrowed to these purposes.
      if (!purposes.empty()) {
        const auto set = PurposesSet(there.get());
        if (!set || !SamePurposes(*set, purposes)) {
          SetLastError(ERROR_SUCCESS);
          if (!SetPurposes(there.get(), purposes)) return RootFailure(GetLastError());
          there.reset();
          roots.reset();
          // Wine's system store forgets a property set on a stored certificate.
          if (!RootHasPurposes(sha1, purposes))
            return {RootStoreStatus::Failed,
                    "it was already trusted for every purpose, and Windows did not keep the limit "
                    "to fewer: untrust it and trust it again."};
        }
      }
      return {RootStoreStatus::AlreadyThere, {}};
    }
    // The name and the purposes go in with the certificate: one change of the store, one
    // question to the user.
    std::wstring name = Utf8ToWide(friendlyName);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)),
                         reinterpret_cast<BYTE*>(name.data())};
    if (!CertSetCertificateContextProperty(certificate.get(), CERT_FRIENDLY_NAME_PROP_ID, 0, &blob))
      return RootFailure(GetLastError());
    if (!purposes.empty() && !SetPurposes(certificate.get(), purposes))
      return RootFailure(GetLastError());
    SetLastError(ERROR_SUCCESS);
    if (!CertAddCertificateContextToStore(roots.get(), certificate.get(), CERT_STORE_ADD_NEW,
                                          nullptr)) {
      const DWORD code = GetLastError();
      if (code == static_cast<DWORD>(CRYPT_E_EXISTS)) return {RootStoreStatus::AlreadyThere, {}};
      return RootFailure(code);
    }
    roots.reset();
    if (!RootThere(sha1))
      return {RootStoreStatus::Failed,
              "Windows reported the certificate added, but it is not among the trusted roots."};
    if (!purposes.empty() && !RootHasPurposes(sha1, purposes))
      return {RootStoreStatus::Failed,
              "Windows added the certificate to the trusted roots, but not limited to its "
              "purposes."};
    return {RootStoreStatus::Done, {}};
  }

  RootStoreResult RemoveRoot(const std::string& thumbprint) override {
    std::vector<BYTE> sha1 = BytesOfHex(thumbprint);
    if (sha1.size() != 20)
      return {RootStoreStatus::Failed, "\"" + thumbprint + "\" is no thumbprint."};
    unique_store roots = OpenRoots();
    if (!roots) return RootFailure(GetLastError());
    unique_context found = FindRoot(roots.get(), sha1);
    if (!found) return {RootStoreStatus::NotThere, {}};
    SetLastError(ERROR_SUCCESS);
    if (!CertDeleteCertificateFromStore(found.release()))  // frees the context
      return RootFailure(GetLastError());
    roots.reset();
    if (RootThere(sha1))
      return {RootStoreStatus::Failed,
              "Windows reported the certificate removed, but it is still among the trusted "
              "roots."};
    return {RootStoreStatus::Done, {}};
  }

  RootStoreResult ListRoots(std::vector<RootCertificate>& list) override {
    unique_store roots = OpenRoots();
    if (!roots) return RootFailure(GetLastError());
    for (PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(roots.get(), nullptr);
         certificate; certificate = CertEnumCertificatesInStore(roots.get(), certificate)) {
      list.push_back({std::string(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                  certificate->cbCertEncoded),
                      FriendlyName(certificate)});
    }
    return {RootStoreStatus::Done, {}};
  }

  std::unique_ptr<OpenedPfx> OpenPfx(std::string_view pfxBytes, const std::string& password,
                                     PfxImportResult& failure) override {
    // The store first: without the right to write there (not an administrator) no key may be
    // created either. Its registry location, where the system store keeps what is added to it:
    // Wine's system store adds there but forgets deletions, which the roll-back needs.
    unique_store personal(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                        CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY"));
    if (!personal) {
      failure = Failure(GetLastError());
      return nullptr;
    }

    std::string bytes(pfxBytes);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    std::wstring widePassword = Utf8ToWide(password);
    // Keys go with the computer's certificates, where the services that use the store find
    // them; exportable, so the user can take the certificate elsewhere later. Without
    // PKCS12_ALLOW_OVERWRITE_KEY every key gets a container of its own, never an existing one.
    const DWORD flags = CRYPT_MACHINE_KEYSET | CRYPT_EXPORTABLE;
    SetLastError(ERROR_SUCCESS);
    unique_store imported(PFXImportCertStore(&blob, widePassword.c_str(), flags));
    if (!imported && password.empty()) {
      SetLastError(ERROR_SUCCESS);
      imported.reset(PFXImportCertStore(&blob, nullptr, flags));
    }
    SecureZeroMemory(widePassword.data(), widePassword.size() * sizeof(wchar_t));
    if (!imported) {
      failure = Failure(GetLastError());
      return nullptr;
    }
    return std::make_unique<CryptoApiOpenedPfx>(std::move(personal), std::move(imported));
  }
};

}  // namespace

std::unique_ptr<CertificateStore> CreateSystemCertificateStore() {
  return std::make_unique<CryptoApiCertificateStore>();
}

}  // namespace corvane::platform
