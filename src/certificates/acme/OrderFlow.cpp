#include "certificates/acme/OrderFlow.h"

#include <istream>
#include <ostream>

#include "certificates/PendingFiles.h"
#include "core/TextFile.h"

namespace corvane::certificates::acme {

bool IsEncryptedKey(std::string_view pem) {
  return pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
         pem.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

void ClientSession::SetAccountKey(const std::string& pem, const std::string& password) {
  client_.SetAccountKey(pem, password);
}
std::string ClientSession::Register(const std::string& contactEmail) {
  return client_.Register(contactEmail);
}
Order ClientSession::NewOrder(const std::vector<std::string>& names, const std::string& replaces) {
  return client_.NewOrder(names, replaces);
}
Order ClientSession::Refresh(const std::string& orderUrl) { return client_.Refresh(orderUrl); }
Order ClientSession::WaitUntilSettled(const std::string& orderUrl) {
  return client_.WaitUntilSettled(orderUrl);
}
void ClientSession::Submit(const Challenge& challenge) { client_.Submit(challenge); }
std::string ClientSession::Finalize(const std::string& orderUrl, const std::string& domainKeyPem,
                                    const std::string& domainKeyPassword) {
  return client_.Finalize(orderUrl, domainKeyPem, domainKeyPassword);
}
void ClientSession::Revoke(const std::string& certificatePem, int reason) {
  client_.Revoke(certificatePem, reason);
}

void OrderEvents::NoChallenge(const Authorization& authorization, const ChallengeKinds& kinds) {
  if (kinds.http && authorization.wildcard && !kinds.dns)
    Log(std::string(kWildcardHttpText) + ": " + authorization.identifier);
  else
    Log("No challenge of a ticked kind for " + authorization.identifier);
}
void OrderEvents::BeforeSubmit(const std::vector<Challenge>&) {}
void OrderEvents::Proven() {}

std::string OpenAccount(AcmeSession& session, const std::string& accountKeyPem,
                        const std::string& contact, OrderEvents& events) {
  std::string password;
  if (IsEncryptedKey(accountKeyPem)) {
    auto typed = events.Password(false);
    if (!typed) throw AcmeError("The account key was not opened: no password given");
    password = std::move(*typed);
  }
  session.SetAccountKey(accountKeyPem, password);
  std::string url = session.Register(contact);
  events.Log("Account: " + url);
  return url;
}

PlacedOrder PlaceOrder(AcmeSession& session, const std::vector<std::string>& names,
                       const std::string& replaces, const ChallengeKinds& kinds,
                       OrderEvents& events) {
  PlacedOrder placed{session.NewOrder(names, replaces), false};
  events.Log("Order: " + placed.order.url);
  std::vector<Challenge> inPlace;
  for (const Authorization& authorization : placed.order.authorizations) {
    if (authorization.status != "pending") continue;
    const std::string& domain = authorization.identifier;
    const auto find = [&](std::string_view type) -> const Challenge* {
      for (const Challenge& c : authorization.challenges)
        if (c.type == type) return &c;
      return nullptr;
    };
    // A wildcard is proven by DNS only: its http-01, should a server offer one, proves nothing.
    const Challenge* http = authorization.wildcard ? nullptr : find("http-01");
    const Challenge* dns = find("dns-01");
    bool processed = false;
    if (kinds.http && http) {
      processed = events.HttpChallenge(domain, *http);
      if (processed) inPlace.push_back(*http);
    } else if (kinds.dns && dns) {
      processed = events.DnsChallenge(domain, dns->dnsValue);
      if (processed) inPlace.push_back(*dns);
    } else {
      events.NoChallenge(authorization, kinds);
    }
    if (!processed) events.Log("Challenge not processed for " + domain);
  }
  events.BeforeSubmit(inPlace);
  for (const Challenge& challenge : inPlace) session.Submit(challenge);
  placed.submitted = !inPlace.empty();
  return placed;
}

std::string FinalizeOrder(AcmeSession& session, const std::string& orderUrl,
                          const std::string& domainKeyPem, OrderEvents& events) {
  std::string password;
  if (IsEncryptedKey(domainKeyPem)) {
    auto typed = events.Password(true);
    if (!typed) throw AcmeError("The domain key was not opened: no password given");
    password = std::move(*typed);
  }
  std::string chain = session.Finalize(orderUrl, domainKeyPem, password);
  events.Certificate(chain);
  return chain;
}

// ---- The command line's side

// Its keys are in clear: an encrypted one is handed on as it is, and the client says why it
// cannot open it.
std::optional<std::string> ConsoleOrderEvents::Password(bool) { return std::string(); }

ConsoleOrderEvents::ConsoleOrderEvents(const Proof& proof,
                                       std::optional<ChallengeResponder>& responder,
                                       std::ostream& err, std::istream& in)
    : proof_(proof), responder_(responder), err_(err), in_(in) {
  if (!proof_.dnsManual && !responder_) responder_.emplace(proof_.httpPort);
}

bool ConsoleOrderEvents::HttpChallenge(const std::string& domain, const Challenge& challenge) {
  if (!responder_) throw AcmeError("The HTTP Challenge responder has stopped.");
  responder_->Publish(challenge.token, challenge.keyAuthorization, domain);
  return true;
}

bool ConsoleOrderEvents::DnsChallenge(const std::string& domain, const std::string& digest) {
  err_ << DnsRecordName(domain) << " TXT " << digest << '\n';
  return true;
}

void ConsoleOrderEvents::NoChallenge(const Authorization& authorization, const ChallengeKinds&) {
  throw AcmeError("no " + std::string(proof_.dnsManual ? "DNS" : "HTTP") + " Challenge found for " +
                  authorization.identifier);
}

void ConsoleOrderEvents::BeforeSubmit(const std::vector<Challenge>& inPlace) {
  if (!proof_.dnsManual || inPlace.empty()) return;
  err_ << "Set the TXT records above, then press Enter." << std::endl;
  std::string line;
  if (!std::getline(in_, line))
    throw ECertificateError("Standard input ended before the records were confirmed.");
}

void ConsoleOrderEvents::Proven() { responder_.reset(); }
void ConsoleOrderEvents::Certificate(const std::string&) {}
void ConsoleOrderEvents::Log(const std::string&) {}

Issued OrderCertificate(AcmeSession& session, const CertificateOrder& order, OrderEvents& events) {
  OpenAccount(session, order.accountKeyPem, order.contact, events);
  const ChallengeKinds kinds{!order.dnsManual, order.dnsManual};
  const PlacedOrder placed = PlaceOrder(session, order.names, order.replaces, kinds, events);
  const Order settled = session.WaitUntilSettled(placed.order.url);
  if (settled.status != OrderStatus::Ready && settled.status != OrderStatus::Valid) {
    std::string text = OrderStatusMessage(settled.status, settled.url);
    if (!settled.problem.empty()) text += ": " + settled.problem;
    throw AcmeError(text);
  }
  events.Proven();
  Issued issued;
  issued.key = GenerateRsaKeyPem(kIssuedKeyBits, {});
  issued.chain = FinalizeOrder(session, settled.url, issued.key, events);
  return issued;
}

std::vector<std::filesystem::path> SaveIssued(const std::filesystem::path& folder,
                                              const std::string& stem, const Issued& issued) {
  PendingFiles pending(folder);
  pending.Add(stem + ".crt", issued.chain, false);
  pending.Add(stem + ".key", issued.key, true);
  return pending.Commit();
}

}  // namespace corvane::certificates::acme
