#pragma once
// The Windows certificate stores as the certificates page needs them: the bytes of a PKCS#12
// file imported into the local computer's personal store through the crypto API (no command
// line, so any password and any path are just that).
//
// Callers go through certificates::ImportPfx, which reads the file and checks the password with
// our own OpenSSL first: the crypto API's answers for a bad file or a wrong password are not
// reliable everywhere (Wine refuses every password in PFXVerifyPassword and fails imports
// without an error code).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

enum class PfxImportStatus { Imported, FileNotFound, WrongPassword, AccessDenied, Failed };

// One certificate put into the store.
struct StoredCertificate {
  std::string subject;     // the simple display name
  std::string issuer;      // the same for the issuer
  std::string validUntil;  // YYYY-MM-DD (UTC)
  std::string thumbprint;  // SHA-1 in upper-case hex, as the consoles show it
  bool hasPrivateKey = false;
};

struct PfxImportResult {
  PfxImportStatus status = PfxImportStatus::Failed;
  std::string storeName;                 // where they went, e.g. "Local Computer\Personal"
  std::vector<StoredCertificate> added;  // Imported: what is now in the store
  std::string error;                     // otherwise: the system's text
};

class CertificateStore {
 public:
  virtual ~CertificateStore() = default;
  // Adds the certificates of a PKCS#12 file, with their keys, to the local computer's personal
  // store. Either all of them are there afterwards or none that were not there before.
  virtual PfxImportResult ImportPfx(std::string_view pfxBytes, const std::string& password) = 0;
};

// Win32: the crypto API. Host: every import fails.
std::unique_ptr<CertificateStore> CreateSystemCertificateStore();

}  // namespace corvane::platform
