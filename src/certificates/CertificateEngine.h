#pragma once
// The certificate engine: an own certificate authority (a self-signed CA in a password-protected
// PKCS#12 file) and server certificates signed by it (three PEM files). Built on OpenSSL 3; no
// OpenSSL type appears here, so callers need not include its headers.
//
// Every output is first written to a temporary file in the output folder and renamed into place
// only when all of a certificate's files are complete; after a failure no file of ours is left.
// Failures throw ECertificateError (or ECertNameError for a rejected name) whose text ends with
// OpenSSL's own reason.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "certificates/CertificateRules.h"
#include "certificates/NameConstraints.h"

namespace corvane::certificates {

// The subject's fields besides the common name; empty fields are left out of the certificate.
struct Subject {
  std::string country;  // two letters
  std::string state;
  std::string locality;
  std::string address;
  std::string organization;
  std::string unit;
  std::string email;
};

struct CertificateOptions {
  int keyBits = kDefaultKeyBits;  // one of kKeyBits
  Digest digest = kDefaultDigest;
  int validityDays = kDefaultValidityDays;  // 1 .. kMaxValidityDays
  SerialType serial = SerialType::Random;
  Subject subject;
};

struct AuthorityRequest : CertificateOptions {
  std::string commonName;  // checked with CertKind::Authority
  // Protects the PKCS#12 file; must not be empty. KeyCipher::None still encrypts, with AES-256:
  // a file that has a password is never written with its key in clear.
  KeyCipher cipher = kDefaultCipher;
  std::string password;
  // The names the CA may sign for (NormalisePermitEntry); when given, the certificate carries
  // them as a critical nameConstraints extension. Empty: no constraints.
  std::vector<std::string> permittedNames;
  // A CA limited to names is limited to TLS too: its certificate carries an extendedKeyUsage of
  // serverAuth, and clientAuth beside it when this is set, so that a leaked key cannot sign code
  // or e-mail for any publisher or address (verifiers intersect the usages along the chain).
  // Only with permittedNames; a CA without constraints carries no extendedKeyUsage.
  bool clientAuth = false;
};

struct ServerRequest : CertificateOptions {
  std::string commonName;  // normalised and checked with CertKind::Server
  // DNS names (wildcards allowed) and IP addresses; normalised like the common name, empty
  // entries skipped. The common name is always among the certificate's names.
  std::vector<std::string> subjectAltNames;
};

// A loaded certificate authority: its certificate and private key.
class Authority {
 public:
  // Reads a PKCS#12 file as written by CreateAuthority. Throws ECertificateError starting with
  // kLoadCaFailedText when the file cannot be read or opened with the password, when it holds
  // no CA certificate, or when certificate and key do not match.
  static Authority LoadPkcs12(const std::filesystem::path& file, const std::string& password);
  // The page's CA fields: a PKCS#12 file (the key file left empty or naming the same file), or a
  // certificate in PEM or DER with its private key in PEM, encrypted with the password or not.
  static Authority Load(const std::filesystem::path& certificateFile,
                        const std::filesystem::path& keyFile, const std::string& password);

  Authority(Authority&&) noexcept;
  Authority& operator=(Authority&&) noexcept;
  ~Authority();

  // One line: the subject, the validity and the key, for the page's CA label; the name
  // constraints after them when the CA has any.
  std::string Describe() const;
  const std::filesystem::path& File() const;
  // The DNS and IP subtrees of the CA certificate's nameConstraints extension (other name types
  // are left to the verifier); empty when it has none.
  const NameConstraints& Constraints() const;

  // Opaque: OpenSSL's types stay in the engine.
  struct Impl;

 private:
  explicit Authority(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend std::vector<std::filesystem::path> CreateServerCertificate(const ServerRequest&,
                                                                    const Authority&,
                                                                    const std::filesystem::path&);
};

// Writes outFolder/NAME.pfx (AuthorityFileName); the folder is created when missing. Refuses to
// replace an existing file: a CA that has signed certificates cannot be made again. With
// sequential serials the CA's own serial is 1 and SerialFileFor(file) starts the sequence.
// Returns the path written. Bad permitted names throw ENameConstraintError before a key is made;
// clientAuth without permitted names throws ECertificateError (kClientAuthNeedsPermitText).
std::filesystem::path CreateAuthority(const AuthorityRequest& request,
                                      const std::filesystem::path& outFolder);

// Writes DOMAIN-certonly.pem, DOMAIN-privatekey.pem (unencrypted, created closed to other
// users: platform::FileAccess::OwnerOnly) and DOMAIN-inters.pem into outFolder, replacing
// earlier ones together: when one of them cannot be replaced (held open by another program),
// ECertificateError says "Cannot replace FILE: " and why, and the earlier three are left as they
// were. Sequential serials continue the CA's sequence file. Returns the paths written, in that
// order. A common name or SAN outside the CA's name constraints throws ECertificateError
// (OutsideConstraintsText) before anything is written.
std::vector<std::filesystem::path> CreateServerCertificate(const ServerRequest& request,
                                                           const Authority& authority,
                                                           const std::filesystem::path& outFolder);

// Whether IDEA can protect a PKCS#12 file (it needs OpenSSL's legacy provider).
bool IdeaAvailable();

// "OpenSSL 3.0.x …": the library actually linked.
std::string OpenSslVersionText();

// What "Verify OpenSSL" reports: the linked version, and that no library files are needed (so
// none are fetched or installed).
std::string VerifyOpenSslText();

}  // namespace corvane::certificates
