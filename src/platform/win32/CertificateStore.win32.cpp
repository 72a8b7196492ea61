#include "platform/CertificateStore.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <fstream>
#include <iterator>

#include "core/TextFile.h"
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

PfxImportResult Failure(PfxImportStatus status, DWORD code) {
  return {status, {}, SystemErrorText(code)};
}

std::string SubjectOf(PCCERT_CONTEXT certificate) {
  wchar_t name[512] = {};
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
  return WideToUtf8(name);
}

class CryptoApiCertificateStore : public CertificateStore {
 public:
  PfxImportResult ImportPfx(const std::string& path, const std::string& password) override {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) return Failure(PfxImportStatus::FileNotFound, ERROR_FILE_NOT_FOUND);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()),
                         reinterpret_cast<BYTE*>(bytes.data())};
    if (!PFXIsPFXBlob(&blob)) return Failure(PfxImportStatus::Failed, ERROR_INVALID_DATA);
    const std::wstring widePassword = Utf8ToWide(password);
    // Asked first: a failed import does not always say that the password was the reason.
    if (!PFXVerifyPassword(&blob, widePassword.c_str(), 0))
      return Failure(PfxImportStatus::WrongPassword, ERROR_INVALID_PASSWORD);
    // The keys go with the computer's certificates, where the store's users can reach them.
    unique_store imported(PFXImportCertStore(&blob, widePassword.c_str(), CRYPT_MACHINE_KEYSET));
    if (!imported) {
      const DWORD error = GetLastError();
      return Failure(error == ERROR_INVALID_PASSWORD || error == static_cast<DWORD>(NTE_BAD_DATA)
                         ? PfxImportStatus::WrongPassword
                         : PfxImportStatus::Failed,
                     error);
    }
    unique_store personal(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                        CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY"));
    if (!personal) {
      const DWORD error = GetLastError();
      return Failure(error == ERROR_ACCESS_DENIED ? PfxImportStatus::AccessDenied
                                                  : PfxImportStatus::Failed,
                     error);
    }
    PfxImportResult result;
    result.status = PfxImportStatus::Imported;
    for (PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(imported.get(), nullptr);
         certificate; certificate = CertEnumCertificatesInStore(imported.get(), certificate)) {
      if (!CertAddCertificateContextToStore(personal.get(), certificate,
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        const DWORD error = GetLastError();
        CertFreeCertificateContext(certificate);
        return Failure(error == ERROR_ACCESS_DENIED ? PfxImportStatus::AccessDenied
                                                    : PfxImportStatus::Failed,
                       error);
      }
      result.subjects.push_back(SubjectOf(certificate));
    }
    return result;
  }
};

}  // namespace

std::unique_ptr<CertificateStore> CreateSystemCertificateStore() {
  return std::make_unique<CryptoApiCertificateStore>();
}

}  // namespace corvane::platform
