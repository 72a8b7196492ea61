#pragma once
// Trusting one of our own CAs for the current user: its certificate (never its key) goes into
// the user's trusted roots, marked with a friendly name so that the roots we added can be told
// from the system's. The texts for each outcome are shared by corvane-cert and the settings page.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Outcome.h"
#include "platform/CertificateStore.h"

namespace corvane::certificates {

// The start of the friendly name of every root we add (and the user sees in certmgr.msc).
inline constexpr std::string_view kRootNamePrefix = "Corvane local CA: ";

inline constexpr std::string_view kTrustDeclinedText =
    "Windows' confirmation was declined: the CA is not trusted.";
inline constexpr std::string_view kUntrustDeclinedText =
    "Windows' confirmation was declined: the CA is still trusted.";

// A root as `trusted` lists it.
struct RootDescription {
  std::string subject;      // "CN=Dev CA, O=Acme"
  std::string commonName;   // empty when the subject has none
  std::string validUntil;   // YYYY-MM-DD (UTC)
  std::string thumbprint;   // SHA-1 of the DER, upper-case hex
  std::string constraints;  // "permitted: DNS:localhost, IP:127.0.0.0/8", or "none"
};

// The certificate of a CA file: a PKCS#12 file (recognised by its content; needs `password`) or
// a certificate in PEM or DER. Only a self-signed CA certificate (basicConstraints CA:TRUE) is
// returned, as DER. Throws ECertificateError with a text for the user otherwise.
std::string ReadRootCertificate(const std::filesystem::path& file,
                                const std::optional<std::string>& password);

// Throws ECertificateError for bytes that are no DER certificate.
RootDescription DescribeRoot(std::string_view der);

inline constexpr std::string_view kServerAuthOid = "1.3.6.1.5.5.7.3.1";
inline constexpr std::string_view kClientAuthOid = "1.3.6.1.5.5.7.3.2";

// The purposes (extended key usage OIDs) Windows is to trust a root for. A CA limited to names
// is trusted for TLS only, whatever else its certificate allows: server authentication, and
// client authentication when its extendedKeyUsage has it; one without that extension (made
// before such CAs carried one) gets server authentication alone. Its name limits bind host names
// only, so trusted for everything its leaked key would sign code and e-mail for anyone. Empty for
// a CA without name constraints: every purpose its certificate allows, as before. Throws
// ECertificateError for a CA limited to names whose certificate allows neither.
std::vector<std::string> RootPurposes(std::string_view der);

// "Corvane local CA: <CN>" (the whole subject when it has no CN).
std::string RootFriendlyName(const RootDescription& root);

// The SHA-1 thumbprint of DER bytes, upper-case hex.
std::string Thumbprint(std::string_view der);

// The root of `file` into (or out of) the store; the text names the CA and says what happened.
// Throws ECertificateError when the file cannot be used.
Outcome TrustAuthority(platform::CertificateStore& store, const std::filesystem::path& file,
                       const std::optional<std::string>& password);
Outcome UntrustAuthority(platform::CertificateStore& store, const std::filesystem::path& file,
                         const std::optional<std::string>& password);

// The settings page's buttons: the same outcomes, and a file that cannot be used is a failure
// that says why. The password is used only when the file is a PKCS#12 file.
Outcome TrustText(platform::CertificateStore& store, const std::filesystem::path& file,
                  const std::string& password, bool trust);

// The roots we added (by their friendly name), in the store's order. Throws ECertificateError
// when the store cannot be read.
std::vector<RootDescription> TrustedAuthorities(platform::CertificateStore& store);

// One block per root, each line ended by '\n'.
std::string RootBlock(const RootDescription& root);

}  // namespace corvane::certificates
