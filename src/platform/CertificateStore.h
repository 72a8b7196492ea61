#pragma once
// The Windows certificate stores as the certificates page needs them: the bytes of a PKCS#12
// file imported into the local computer's personal store through the crypto API (no command
// line, so any password and any path are just that).
//
// Callers go through certificates::ImportPfx, which reads the file and checks the password with
// our own OpenSSL first: the crypto API's answers for a bad file or a wrong password are not
// reliable everywhere (Wine refuses every password in PFXVerifyPassword and fails imports
// without an error code).
#include <cstddef>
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

// A PKCS#12 file opened for the local computer's personal store. Opening it has already put
// each private key into a key container of its own, made for this import; none of the file's
// certificates is in the store yet. An import that fails half-way is undone through the last
// three calls.
class OpenedPfx {
 public:
  virtual ~OpenedPfx() = default;
  virtual std::size_t Count() const = 0;
  virtual std::string StoreName() const = 0;
  // Puts certificate `index` into the store in place of an equal one there, which is kept for
  // PutBack. False, with `failure` filled and the store unchanged, when it cannot.
  virtual bool Add(std::size_t index, StoredCertificate& added, PfxImportResult& failure) = 0;
  // Takes certificate `index` out of the store again.
  virtual void Remove(std::size_t index) = 0;
  // Puts back, with its properties, the certificate that Add(index) replaced; none: nothing.
  virtual void PutBack(std::size_t index) = 0;
  // Deletes the key container that opening the file made for certificate `index`, if any and if
  // no certificate in the store names it (a crypto API may reuse one default container).
  virtual void DeleteKey(std::size_t index) = 0;
};

// The current user's trusted roots ("Root"). Windows asks the user itself before it adds or
// removes one there; a No comes back as Declined and has changed nothing.
enum class RootStoreStatus { Done, AlreadyThere, NotThere, Declined, AccessDenied, Failed };

struct RootStoreResult {
  RootStoreStatus status = RootStoreStatus::Failed;
  std::string error;  // AccessDenied, Failed: the system's text
};

struct RootCertificate {
  std::string der;           // the certificate alone: a root never carries a key
  std::string friendlyName;  // empty when it has none
};

class CertificateStore {
 public:
  virtual ~CertificateStore() = default;
  // Adds a certificate (DER) to the current user's trusted roots under `friendlyName`;
  // AlreadyThere when an equal one is there. `purposes` (extended key usage OIDs) are the only
  // ones Windows then trusts the root for (its CERT_ENHKEY_USAGE_PROP_ID), also set on an equal
  // root already there; empty: the root's purposes are what its certificate says (for one
  // already there: left as they are).
  virtual RootStoreResult AddRoot(std::string_view der, const std::string& friendlyName,
                                  const std::vector<std::string>& purposes) = 0;
  // Removes the root with that SHA-1 thumbprint (upper-case hex); NotThere when there is none.
  virtual RootStoreResult RemoveRoot(const std::string& thumbprint) = 0;
  // Every certificate the current user's trusted roots hold; Done, or why they cannot be read.
  virtual RootStoreResult ListRoots(std::vector<RootCertificate>& roots) = 0;
  // Opens a PKCS#12 file for the local computer's personal store. Nothing, with `failure`
  // filled, when the store or the file cannot be opened (certificates::ImportPfx does the rest:
  // either all of the file's certificates are there afterwards or the store is as it was).
  virtual std::unique_ptr<OpenedPfx> OpenPfx(std::string_view pfxBytes, const std::string& password,
                                             PfxImportResult& failure) = 0;
};

// Win32: the crypto API. Host: every import and every change of the roots fails.
std::unique_ptr<CertificateStore> CreateSystemCertificateStore();

}  // namespace corvane::platform
