#pragma once
// Renewing ACME certificates without a person: the order record `corvane-cert acme` leaves
// beside each certificate, the decision whether a certificate is due, and the checks a new chain
// passes before it replaces the old one.
//
// A certificate is due when a third or less of its lifetime is left (the usual rule for 90-day
// certificates, which keeps working as lifetimes shrink), or when the CA's ACME Renewal
// Information (RFC 9773) suggests a window that has begun at this client's point in it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/acme/AcmeClient.h"

namespace corvane::certificates::acme {

using Clock = std::chrono::system_clock;

// What `acme` was asked for, so that `renew` can ask again. Holds no secret: the account key is
// named by its path, never copied.
struct OrderRecord {
  std::vector<std::string> names;  // the main domain first
  std::string challenge = "http-01";
  std::string directory;  // the ACME directory's URL
  std::string contact;
  int httpPort = 80;
  // Relative paths are taken from the record's folder (a copied folder keeps working).
  std::string accountKey;
  std::string caBundle;  // empty: the system's roots only

  bool operator==(const OrderRecord&) const = default;
};

// The record's file beside the certificate: "<stem>.order.json".
inline constexpr std::string_view kOrderRecordSuffix = ".order.json";

std::string OrderRecordJson(const OrderRecord& record);
// Reads a record as strictly as acme reads its command line: every member of its own kind (a
// port written as a string is refused, not read as missing), no member it does not know, none
// twice, the names trimmed, lower-cased, without a trailing dot and checked as acme checks
// DOMAIN and --alt, no wildcard over http-01, an https directory, a port from 1 to 65535.
// Throws AcmeError naming `file` (the record's path, for the message) and what is wrong.
OrderRecord ParseOrderRecord(std::string_view json, std::string_view file = {});

// The facts of a certificate that the decision needs.
struct CertificateFacts {
  Clock::time_point notBefore;
  Clock::time_point notAfter;
  // RFC 9773's identifier: base64url(authority key identifier) "." base64url(serial); empty
  // when the certificate has no authority key identifier.
  std::string renewalId;
};
// The first certificate of a PEM text. Throws AcmeError when there is none.
CertificateFacts ReadCertificateFacts(const std::string& pem);

enum class RenewalReason {
  NotDue,
  Forced,
  NoCertificate,  // the record is there, its certificate is not (deleted, never written)
  Expired,
  LifetimeLeft,  // a third or less of the lifetime is left
  RenewalInfo,   // the CA's suggested window has reached our point in it
};

struct RenewalDecision {
  bool renew = false;
  RenewalReason reason = RenewalReason::NotDue;
  Clock::time_point dueFrom;  // NotDue: when it will be due (the earlier rule)
};

// `certificate` nothing: no certificate file. `window`: the CA's suggestion, when it gave one.
// Within the window this client takes a point of its own (`windowPoint`, 0..1), so that clients
// spread out over it as RFC 9773 asks, and a window that has passed means now.
RenewalDecision DecideRenewal(const std::optional<CertificateFacts>& certificate,
                              const std::optional<RenewalWindow>& window, Clock::time_point now,
                              bool force, double windowPoint);

// A point in [0, 1) that is the same for the same certificate on every run, so that running
// renew twice decides the same way.
double WindowPointFor(std::string_view renewalId);

// Words for people: "a third or less of its lifetime is left", …
std::string ReasonText(RenewalReason reason);

// "2027-01-05 12:00 UTC".
std::string TimeText(Clock::time_point time);

// Checks a chain the CA sent before it may replace anything: the first certificate holds the
// key's public half, names every one of `names` (DNS names in its subjectAltName), is valid at
// `now` (five minutes' grace for a clock behind the CA's), and each certificate is signed by the
// next one. Throws AcmeError saying which check failed.
void VerifyIssuedChain(const std::string& chainPem, const std::string& keyPem,
                       const std::vector<std::string>& names, Clock::time_point now);

}  // namespace corvane::certificates::acme
