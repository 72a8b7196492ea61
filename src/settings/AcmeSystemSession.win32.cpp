// The page's backend over the real pieces: AcmeClient through WinHTTP, the ChallengeResponder,
// the client's key generator and status texts.
#include <chrono>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/ChallengeResponder.h"
#include "certificates/acme/OrderFlow.h"
#include "platform/HttpClient.h"
#include "settings/AcmePage.win32.h"

namespace corvane::settings {

namespace {

namespace acme = certificates::acme;

// The client and its WinHTTP connection, as the order flow's session.
class SystemSession : public acme::AcmeSession {
 public:
  // The members are built in the order of their declarations below, each from the one before: the
  // HTTP client first, then the ACME client that sends through it, then the session over that
  // client.
  SystemSession(const std::string& directoryUrl, const std::string& trustedRoots,
                std::stop_token stop)
      : http_(platform::CreateSystemHttpClient()),
        client_(*http_, Options(directoryUrl, trustedRoots, stop)),
        session_(client_) {}

  // This and the overrides below pass straight to the order flow's session, so what it returns or
  // throws reaches the caller unchanged.
  void SetAccountKey(const std::string& pem, const std::string& password) override {
    session_.SetAccountKey(pem, password);
  }
  std::string Register(const std::string& contactEmail) override {
    return session_.Register(contactEmail);
  }
  acme::Order NewOrder(const std::vector<std::string>& names,
                       const std::string& replaces) override {
    return session_.NewOrder(names, replaces);
  }
  acme::Order Refresh(const std::string& orderUrl) override { return session_.Refresh(orderUrl); }
  acme::Order WaitUntilSettled(const std::string& orderUrl) override {
    return session_.WaitUntilSettled(orderUrl);
  }
  void Submit(const acme::Challenge& challenge) override { session_.Submit(challenge); }
  std::string Finalize(const std::string& orderUrl, const std::string& domainKeyPem,
                       const std::string& domainKeyPassword) override {
    return session_.Finalize(orderUrl, domainKeyPem, domainKeyPassword);
  }
  void Revoke(const std::string& certificatePem, int reason) override {
    session_.Revoke(certificatePem, reason);
  }

 private:
  // Static because it runs inside the constructor's initializer list, before client_ exists. The
  // copied stop token shares its state with the caller's stop source, so a stop requested later on
  // the window's thread is seen here too.
  static acme::AcmeOptions Options(const std::string& directoryUrl, const std::string& trustedRoots,
                                   std::stop_token stop) {
    acme::AcmeOptions options;
    options.directoryUrl = directoryUrl;
    options.caBundlePem = trustedRoots;
    options.stop = stop;
    return options;
  }
  // The order of these three matters: they are destroyed in reverse, so the session goes before
  // the client it was given, and the client before its HTTP client.
  std::unique_ptr<platform::HttpClient> http_;
  acme::AcmeClient client_;
  acme::ClientSession session_;
};

class SystemResponder : public acme::HttpChallengeServer {
 public:
  // An exception from the responder's constructor leaves through here and through openResponder,
  // so the caller never holds a responder that failed to start.
  SystemResponder(std::uint16_t port, std::function<void(const std::string&)> log)
      : responder_(port, std::move(log)) {}
  void Publish(const std::string& token, const std::string& keyAuthorization,
               const std::string& domain) override {
    responder_.Publish(token, keyAuthorization, domain);
  }

 private:
  // Held by value: releasing the page's pointer destroys the responder with it.
  acme::ChallengeResponder responder_;
};

}  // namespace

// The functions capture nothing, so the returned backend can be copied and kept for any length of
// time.
AcmeBackend SystemAcmeBackend() {
  AcmeBackend backend;
  // Each call makes a session with an HTTP client of its own.
  backend.openSession = [](const std::string& url, const std::string& roots, std::stop_token stop) {
    return std::unique_ptr<acme::AcmeSession>(std::make_unique<SystemSession>(url, roots, stop));
  };
  backend.openResponder = [](std::uint16_t port, std::function<void(const std::string&)> log) {
    return std::unique_ptr<acme::HttpChallengeServer>(
        std::make_unique<SystemResponder>(port, std::move(log)));
  };
  backend.generateKey = [](int bits, const std::string& password) {
    return acme::GenerateRsaKeyPem(bits, password);
  };
  backend.statusMessage = [](acme::OrderStatus status, const std::string& orderUrl) {
    return acme::OrderStatusMessage(status, orderUrl);
  };
  return backend;
}

}  // namespace corvane::settings
