#pragma once
// The "Let's Encrypt" page's logic, apart from its window: the DNS entry a dns-01 challenge asks
// for, the challenge table, where the keys live, which directory an order goes to, and the three
// operations (register, finalize, unregister), the steps of the order flow that corvane-cert
// takes too (OrderFlow.h) driven over an AcmeSession. The operations block
// their thread; the page runs them on a worker and answers their questions on its own thread.
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/OrderFlow.h"
#include "platform/Registry.h"

namespace corvane::certificates::acme {

// ---- The DNS challenge dialog's texts

// The record's name relative to the registered domain: "_acme-challenge" followed by the labels
// left of it ("shop.example.org" gives "_acme-challenge.shop"; a wildcard's "*." is dropped, so
// "*.shop.example.org" gives the same). Under a multi-part public suffix ("co.uk", "com.au", …)
// the registered domain is not the last two labels, so the full name is shown instead:
// "_acme-challenge.shop.example.co.uk".
std::string DnsEntryName(std::string_view domain);
// The zone-file line: ENTRY IN TXT "DIGEST".
std::string DnsZoneLine(std::string_view entry, std::string_view digest);
// True for the multi-part public suffixes the page knows ("co.uk", "com.au", …).
bool IsMultiPartSuffix(std::string_view suffix);

// ---- The challenge table: one row per domain, the latest http-01 token

struct ChallengeRow {
  std::string domain;
  std::string token;
  std::string keyAuthorization;
};

class ChallengeTable {
 public:
  void Set(const std::string& domain, const std::string& token,
           const std::string& keyAuthorization);
  const std::vector<ChallengeRow>& Rows() const { return rows_; }

 private:
  std::vector<ChallengeRow> rows_;
};

// ---- Keys and directories

inline constexpr std::string_view kAccountKeyFile = "account.key";
inline constexpr std::string_view kDomainKeyFile = "domain.key";
inline constexpr int kAcmeKeyBits = 4096;
// The per-user folder of the two keys: LOCALAPPDATA\Corvane\acme.
std::filesystem::path AcmeKeyFolder(const std::filesystem::path& localAppData);

// The registry value that sends every order elsewhere (another CA, a test server):
// HKCU\<settings key>\Acme, value DirectoryUrl.
inline constexpr std::string_view kAcmeSubKey = "Acme";
inline constexpr std::string_view kDirectoryUrlSetting = "DirectoryUrl";
inline constexpr std::string_view kHttpPortSetting = "HttpPort";  // DWORD; 80 without it
// A PEM file of roots trusted besides the system's, for a CA whose server certificate comes from
// a private root (a company's ACME server, a test server).
inline constexpr std::string_view kCaBundleSetting = "CaBundle";
// The DirectoryUrl setting, or nothing without one. Throws AcmeError when it is not https.
std::optional<std::string> DirectoryOverride(platform::Registry& registry,
                                             const std::string& settingsKey);
// The roots the CaBundle setting names, as PEM; empty without the setting. Throws AcmeError
// when the file it names cannot be read.
std::string TrustedRootsFromSettings(platform::Registry& registry, const std::string& settingsKey);
// "Staging" (0) or "Production" (1), unless the override is set: it wins over both.
std::string DirectoryUrlFor(int mode, const std::optional<std::string>& override);

// ---- The operations

// The http-01 responder as the page uses it (the system's is a ChallengeResponder).
class HttpChallengeServer {
 public:
  virtual ~HttpChallengeServer() = default;
  virtual void Publish(const std::string& token, const std::string& keyAuthorization,
                       const std::string& domain) = 0;
};

// The page's questions and news are an order's (certificates/acme/OrderFlow.h): names without a
// challenge of a ticked kind are noted in the log, and the order goes on without them.
using AcmeEvents = OrderEvents;

struct AcmeRequest {
  std::string domain;
  std::string contact;
  std::vector<std::string> altNames;  // lines as typed; blank ones are skipped
  std::string accountKeyPem;
  std::string domainKeyPem;
  bool httpChallenges = true;
  bool dnsChallenges = false;
};

struct AcmeOutcome {
  OrderStatus status = OrderStatus::None;
  std::string orderUrl;
  bool certificate = false;  // a certificate was delivered
};

inline constexpr std::string_view kNoDomainText = "DomainName is not defined";
inline constexpr std::string_view kNoOrderText = "No OrderURL, call RegisterDomain first";
inline constexpr std::string_view kNoAccountKeyText =
    "There is no account key: click \"Initialize Account\" first";
inline constexpr std::string_view kNoDomainKeyText =
    "There is no domain key: click \"Initialize Account\" first";

// One client per page: the account is opened once (its password asked once) and reused.
class AcmeOperations {
 public:
  explicit AcmeOperations(std::unique_ptr<AcmeSession> session) : session_(std::move(session)) {}
  // Account, order, a challenge per pending authorization (http-01 when ticked and possible,
  // else dns-01 when ticked), each submitted when processed; the order as it then stands.
  AcmeOutcome Register(const AcmeRequest& request, AcmeEvents& events);
  // An order whose challenges nobody submitted ("Not yet", a box left clear) ends at once as it
  // stands; otherwise the client waits for it, sends the CSR and the certificate is delivered.
  AcmeOutcome Finalize(const AcmeRequest& request, const std::string& orderUrl, AcmeEvents& events);
  AcmeOutcome Unregister(const AcmeRequest& request, const std::string& certificatePem,
                         AcmeEvents& events);

 private:
  void OpenAccount(const AcmeRequest& request, AcmeEvents& events);
  std::unique_ptr<AcmeSession> session_;
  std::string accountOpenedFor_;  // the key the session's account was opened with
};

// The identifiers of an order: the domain, then the alt names (trimmed, blanks dropped).
std::vector<std::string> RequestNames(const AcmeRequest& request);

}  // namespace corvane::certificates::acme
