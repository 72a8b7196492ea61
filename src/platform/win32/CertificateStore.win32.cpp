#include "platform/CertificateStore.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <cstdio>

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

class CryptoApiCertificateStore : public CertificateStore {
 public:
  PfxImportResult ImportPfx(std::string_view pfxBytes, const std::string& password) override {
    // The store first: without the right to write there (not an administrator) no key may be
    // created either. Its registry location, where the system store keeps what is added to it:
    // Wine's system store adds there but forgets deletions, which the roll-back below needs.
    unique_store personal(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                        CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY"));
    if (!personal) return Failure(GetLastError());

    std::string bytes(pfxBytes);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    std::wstring widePassword = Utf8ToWide(password);
    // Keys go with the computer's certificates, where the services that use the store find
    // them; exportable, so the user can take the certificate elsewhere later.
    const DWORD flags = CRYPT_MACHINE_KEYSET | CRYPT_EXPORTABLE;
    SetLastError(ERROR_SUCCESS);
    unique_store imported(PFXImportCertStore(&blob, widePassword.c_str(), flags));
    if (!imported && password.empty()) {
      SetLastError(ERROR_SUCCESS);
      imported.reset(PFXImportCertStore(&blob, nullptr, flags));
    }
    SecureZeroMemory(widePassword.data(), widePassword.size() * sizeof(wchar_t));
    if (!imported) return Failure(GetLastError());

    PfxImportResult result;
    result.status = PfxImportStatus::Imported;
    result.storeName = kStoreName;
    std::vector<unique_context> addedNow;  // taken out again if a later one fails
    for (PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(imported.get(), nullptr);
         certificate; certificate = CertEnumCertificatesInStore(imported.get(), certificate)) {
      unique_context before(CertFindCertificateInStore(personal.get(), X509_ASN_ENCODING, 0,
                                                       CERT_FIND_EXISTING, certificate, nullptr));
      PCCERT_CONTEXT stored = nullptr;
      if (!CertAddCertificateContextToStore(personal.get(), certificate,
                                            CERT_STORE_ADD_REPLACE_EXISTING, &stored)) {
        const DWORD error = GetLastError();
        CertFreeCertificateContext(certificate);
        for (unique_context& added : addedNow)
          CertDeleteCertificateFromStore(added.release());  // frees the context
        return Failure(error);
      }
      unique_context storedOwner(stored);
      result.added.push_back(Describe(stored));
      if (!before) addedNow.push_back(std::move(storedOwner));
    }
    return result;
  }
};

}  // namespace

std::unique_ptr<CertificateStore> CreateSystemCertificateStore() {
  return std::make_unique<CryptoApiCertificateStore>();
}

}  // namespace corvane::platform
