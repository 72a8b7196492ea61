#pragma once
// One way to order a certificate, for corvane-cert acme and renew and for the "Let's Encrypt"
// page: the account, the order, a challenge for each pending name, the wait, the finalisation
// with the domain key, the chain, and the files it is saved to. What differs between them is
// the caller's: which kinds of challenge it takes, who serves or shows a challenge, where a
// key's password comes from, and what becomes of the chain (OrderEvents).
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/ChallengeResponder.h"

namespace corvane::certificates::acme {

// Whether a PEM key is protected by a password (and so needs one to be opened).
bool IsEncryptedKey(std::string_view pem);
inline constexpr std::string_view kWildcardHttpText = "HTTP Challenge not supported with wildcard";

// What an order needs of an ACME client; ClientSession is AcmeClient's, tests give a scripted
// one. Every call may block and throws AcmeError on failure.
class AcmeSession {
 public:
  virtual ~AcmeSession() = default;
  virtual void SetAccountKey(const std::string& pem, const std::string& password) = 0;
  virtual std::string Register(const std::string& contactEmail) = 0;
  // `replaces`: the renewal identifier of the certificate the new one succeeds (RFC 9773).
  virtual Order NewOrder(const std::vector<std::string>& names, const std::string& replaces) = 0;
  virtual Order Refresh(const std::string& orderUrl) = 0;
  virtual Order WaitUntilSettled(const std::string& orderUrl) = 0;
  virtual void Submit(const Challenge& challenge) = 0;
  virtual std::string Finalize(const std::string& orderUrl, const std::string& domainKeyPem,
                               const std::string& domainKeyPassword) = 0;
  virtual void Revoke(const std::string& certificatePem, int reason) = 0;
};

// An AcmeClient as a session; the client stays the caller's.
class ClientSession final : public AcmeSession {
 public:
  explicit ClientSession(AcmeClient& client) : client_(client) {}
  void SetAccountKey(const std::string& pem, const std::string& password) override;
  std::string Register(const std::string& contactEmail) override;
  Order NewOrder(const std::vector<std::string>& names, const std::string& replaces) override;
  Order Refresh(const std::string& orderUrl) override;
  Order WaitUntilSettled(const std::string& orderUrl) override;
  void Submit(const Challenge& challenge) override;
  std::string Finalize(const std::string& orderUrl, const std::string& domainKeyPem,
                       const std::string& domainKeyPassword) override;
  void Revoke(const std::string& certificatePem, int reason) override;

 private:
  AcmeClient& client_;
};

// The kinds of challenge a caller takes: http-01 where it is wanted and offered (never for a
// wildcard), else dns-01 where it is wanted.
struct ChallengeKinds {
  bool http = true;
  bool dns = false;
};

// The caller's side of an order: its questions and news. Called on the order's thread; each
// call returns when the caller has dealt with it.
class OrderEvents {
 public:
  virtual ~OrderEvents() = default;
  // The password of an encrypted key; nothing when the user cancels.
  virtual std::optional<std::string> Password(bool domainKey) = 0;
  // A pending http-01 challenge; true when it is served (the challenge is then submitted).
  virtual bool HttpChallenge(const std::string& domain, const Challenge& challenge) = 0;
  // A pending dns-01 challenge; true when the record is in place (or will be by BeforeSubmit).
  virtual bool DnsChallenge(const std::string& domain, const std::string& digest) = 0;
  // A pending name without a challenge of a wanted kind. The page notes it in its log and goes
  // on (the name stays unproven); the command line throws.
  virtual void NoChallenge(const Authorization& authorization, const ChallengeKinds& kinds);
  // The challenges in place, before they are submitted: the command line waits here for the
  // DNS records set by hand.
  virtual void BeforeSubmit(const std::vector<Challenge>& inPlace);
  // The order's names are proven: nothing needs to listen for the CA any more.
  virtual void Proven();
  // The chain the CA issued.
  virtual void Certificate(const std::string& pem) = 0;
  virtual void Log(const std::string& line) = 0;
};

// Opens the account of the key (its password asked of `events` when the key is encrypted) and
// registers it with the contact; logs and returns the account's URL. AcmeError when the user
// gives no password.
std::string OpenAccount(AcmeSession& session, const std::string& accountKeyPem,
                        const std::string& contact, OrderEvents& events);

struct PlacedOrder {
  Order order;
  bool submitted = false;  // a challenge was submitted: the order moves on at the server
};
// A new order for the names and, for each pending authorization, a challenge of the kinds,
// presented to `events` and submitted once all are in place.
PlacedOrder PlaceOrder(AcmeSession& session, const std::vector<std::string>& names,
                       const std::string& replaces, const ChallengeKinds& kinds,
                       OrderEvents& events);

// Sends the CSR made from the domain key (its password asked of `events` when the key is
// encrypted; AcmeError when none is given), waits for the chain and hands it to
// events.Certificate. Returns the chain.
std::string FinalizeOrder(AcmeSession& session, const std::string& orderUrl,
                          const std::string& domainKeyPem, OrderEvents& events);

// ---- Without a person at each step: corvane-cert acme and renew

// How the names are proven.
struct Proof {
  bool dnsManual = false;
  std::uint16_t httpPort = 80;
};

struct Issued {
  std::string chain;
  std::string key;
};

// The command line's side of an order: http-01 answered by a ChallengeResponder on the proof's
// port (started here unless the caller started it, so that a taken port ends the run before an
// order is placed; stopped once the names are proven), dns-01 records written to `err` and
// confirmed with Enter on `in`; keys in clear.
class ConsoleOrderEvents : public OrderEvents {
 public:
  ConsoleOrderEvents(const Proof& proof, std::optional<ChallengeResponder>& responder,
                     std::ostream& err, std::istream& in);
  std::optional<std::string> Password(bool domainKey) override;
  bool HttpChallenge(const std::string& domain, const Challenge& challenge) override;
  bool DnsChallenge(const std::string& domain, const std::string& digest) override;
  void NoChallenge(const Authorization& authorization, const ChallengeKinds& kinds) override;
  void BeforeSubmit(const std::vector<Challenge>& inPlace) override;
  void Proven() override;
  void Certificate(const std::string& pem) override;
  void Log(const std::string& line) override;

 private:
  Proof proof_;
  std::optional<ChallengeResponder>& responder_;
  std::ostream& err_;
  std::istream& in_;
};

// What an unattended order is for.
struct CertificateOrder {
  std::string accountKeyPem;
  std::string contact;
  std::vector<std::string> names;
  std::string replaces;  // renew: the renewal identifier of the certificate it succeeds
  bool dnsManual = false;
};
inline constexpr int kIssuedKeyBits = 2048;
// Account, order, challenges, the wait until the order settles, a new domain key, finalisation.
// AcmeError with the order's status (and problem) when it does not become ready.
Issued OrderCertificate(AcmeSession& session, const CertificateOrder& order, OrderEvents& events);

// The certificate and its key go in together: a server never finds a new certificate beside
// the old key. Returns the paths written.
std::vector<std::filesystem::path> SaveIssued(const std::filesystem::path& folder,
                                              const std::string& stem, const Issued& issued);

}  // namespace corvane::certificates::acme
