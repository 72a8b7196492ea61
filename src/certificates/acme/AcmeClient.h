#pragma once
// An ACME client (RFC 8555) over the HttpClient seam: account, order, authorizations and their
// challenges, finalisation with a CSR from the domain key, the certificate chain, revocation.
// Every call blocks its thread and talks to the server; callers with a window run them on a
// worker thread. Failures throw AcmeError with a text for people (the server's problem detail
// when it sent one). The server's TLS certificate is always verified.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/CertificateRules.h"
#include "platform/HttpClient.h"

namespace corvane::certificates::acme {

class AcmeError : public ECertificateError {
 public:
  using ECertificateError::ECertificateError;
  // A refusal by the server, with its problem type ("urn:ietf:params:acme:error:…").
  AcmeError(const std::string& message, std::string problemType)
      : ECertificateError(message), problemType_(std::move(problemType)) {}
  std::string_view ClassName() const noexcept override { return "AcmeError"; }
  // Empty when the error is not the server's problem document.
  const std::string& ProblemType() const noexcept { return problemType_; }

 private:
  std::string problemType_;
};

// Let's Encrypt's public directories.
inline constexpr std::string_view kStagingDirectory =
    "https://acme-staging-v02.api.letsencrypt.org/directory";
inline constexpr std::string_view kProductionDirectory =
    "https://acme-v02.api.letsencrypt.org/directory";

// The settings page reads an override of both (certificates/acme/AcmePage.h, DirectoryUrl).

// Whether `url` may name an ACME directory: https only, wherever it comes from. Every address
// the account signs requests for comes from the directory, so a directory in clear would let
// anyone on the way send the client elsewhere.
bool IsHttpsUrl(std::string_view url);

enum class OrderStatus {
  None,
  Pending,
  Processing,
  Ready,
  Valid,
  Invalid,
  Expired,
  Revoked,
  Unknown
};
OrderStatus OrderStatusFromText(std::string_view status);  // "pending" … ; Unknown otherwise
// The page's message at the end of an operation, by status.
std::string OrderStatusMessage(OrderStatus status, const std::string& orderUrl);

struct Challenge {
  std::string type;    // "http-01", "dns-01", …
  std::string url;     // where it is answered
  std::string status;  // "pending", "processing", "valid", "invalid"
  std::string token;
  std::string keyAuthorization;  // token "." thumbprint
  std::string dnsValue;          // dns-01: base64url(SHA-256(keyAuthorization))
  std::string problem;           // why the server found it invalid, when it said so
};

struct Authorization {
  std::string url;
  std::string identifier;  // as ordered, "*." kept for a wildcard
  bool wildcard = false;
  std::string status;
  std::vector<Challenge> challenges;
};

struct Order {
  std::string url;
  OrderStatus status = OrderStatus::None;
  std::vector<std::string> identifiers;  // DNS names as ordered, the main domain first
  std::vector<Authorization> authorizations;
  std::string finalizeUrl;
  std::string certificateUrl;
  std::string problem;  // the server's error detail for an invalid order, when it gave one
};

// RFC 9773: the window in which the CA suggests renewing a certificate.
struct RenewalWindow {
  std::chrono::system_clock::time_point start;
  std::chrono::system_clock::time_point end;
};

struct AcmeOptions {
  std::string directoryUrl = std::string(kStagingDirectory);
  // Roots trusted besides the system's, PEM (tests, a private CA); empty: the system's only.
  std::string caBundlePem;
  std::chrono::seconds pollLimit{120};  // how long WaitUntilSettled and Finalize wait in total
  std::stop_token stop;                 // ends waits and requests promptly (AcmeError)
  // Progress for people (account and order URLs, nonce retries), on the calling thread.
  std::function<void(const std::string& line)> log;
};

// One thread at a time per client (the page's worker); separate clients are independent.
class AcmeClient {
 public:
  AcmeClient(platform::HttpClient& http, AcmeOptions options);
  ~AcmeClient();
  AcmeClient(const AcmeClient&) = delete;
  AcmeClient& operator=(const AcmeClient&) = delete;

  // The account's key: PEM, encrypted with the password or in clear. Throws AcmeError for a key
  // that cannot be opened (a wrong password) or is not RSA.
  void SetAccountKey(const std::string& pem, const std::string& password);
  // RFC 7638 thumbprint of the account key, base64url.
  std::string Thumbprint() const;
  // Creates the account, or finds the one of this key; the contact (optional) as mailto.
  // Returns the account URL.
  std::string Register(const std::string& contactEmail);
  // Finds the account of this key without creating one (AcmeError when there is none).
  std::string FindAccount();
  // The account URL once Register or FindAccount has run; empty before.
  std::string AccountUrl() const;
  // A new order for the names (duplicates dropped, case folded), with its authorizations read.
  // `replaces`: the renewal identifier of the certificate this one succeeds (RFC 9773), sent
  // only to a server that offers renewal information. A server that has already seen a
  // successor for it (an earlier run that stopped after its order) is asked again without it.
  Order NewOrder(const std::vector<std::string>& names, const std::string& replaces = {});
  // Whether the directory offers renewal information (RFC 9773's "renewalInfo").
  bool OffersRenewalInfo();
  // The CA's suggested renewal window for a certificate, by its renewal identifier; nothing
  // when the directory offers no renewal information. Throws AcmeError when the server cannot
  // be asked or its answer holds no window.
  std::optional<RenewalWindow> RenewalInfo(const std::string& renewalId);
  // The order and its authorizations as the server has them now.
  Order Refresh(const std::string& orderUrl);
  // Tells the server that the challenge is ready to be validated.
  void Submit(const Challenge& challenge);
  // Polls the order (with back-off) until it is neither pending nor processing, or the limit.
  Order WaitUntilSettled(const std::string& orderUrl);
  // Sends a CSR made from the domain key for the order's names, waits for the certificate and
  // returns the chain as PEM, leaf first. Throws AcmeError with the order's problem when the
  // order is invalid, and at once with the pending text when no challenge of a pending order
  // has been submitted (nothing would change while it waited).
  std::string Finalize(const std::string& orderUrl, const std::string& domainKeyPem,
                       const std::string& domainKeyPassword);
  // Revokes a certificate (PEM; the first certificate is the one revoked), signed with the
  // account key; reason as RFC 5280 (0 unspecified).
  void Revoke(const std::string& certificatePem, int reason = 0);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The names of an order: trimmed, lower case, without a trailing dot, duplicates and empty alt
// names dropped, the first one first. Throws AcmeError when the first is empty
// ("DomainName is not defined") or a name is not a DNS name.
std::vector<std::string> OrderNames(const std::vector<std::string>& names);

// A new RSA private key as PEM (PKCS#8, encrypted with AES-256 under the password; in clear when
// the password is empty).
std::string GenerateRsaKeyPem(int bits, const std::string& password);

// The dns-01 record to set for a name: "_acme-challenge." + the name without a leading "*.",
// no trailing dot.
std::string DnsRecordName(std::string_view identifier);

}  // namespace corvane::certificates::acme
