// The "Let's Encrypt" page's logic: the DNS entry names (with wildcards and multi-part public
// suffixes), the challenge table, where keys and directories come from, and the operations over
// a scripted session: which challenges are answered and submitted, when a password is asked,
// and the errors an operation ends with.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <random>

#include "certificates/acme/AcmePage.h"
#include "core/AsciiText.h"
#include "fakes/FakeRegistry.h"

namespace corvane::certificates::acme {
namespace {

TEST(AcmeDnsEntryTest, NamesTheRecordRelativeToTheRegisteredDomain) {
  const struct {
    const char* domain;
    const char* entry;
  } cases[] = {
      {"shop.example.org", "_acme-challenge.shop"},
      {"example.org", "_acme-challenge"},
      {"*.shop.example.org", "_acme-challenge.shop"},
      {"*.example.org", "_acme-challenge"},
      {"a.b.example.org", "_acme-challenge.a.b"},
      {"shop.example.org.", "_acme-challenge.shop"},
      {"localhost", "_acme-challenge"},
      {"", "_acme-challenge"},
      // Multi-part suffixes: the last two labels are not the registered domain.
      {"shop.example.co.uk", "_acme-challenge.shop.example.co.uk"},
      {"example.co.uk", "_acme-challenge.example.co.uk"},
      {"*.shop.example.com.au", "_acme-challenge.shop.example.com.au"},
      {"www.Example.CO.UK", "_acme-challenge.www.Example.CO.UK"},
      // A suffix that only ends like one is not one.
      {"shop.deco.uk", "_acme-challenge.shop"},
  };
  for (const auto& c : cases) EXPECT_EQ(DnsEntryName(c.domain), c.entry) << c.domain;
  EXPECT_EQ(DnsZoneLine("_acme-challenge.shop", "abc-_DEF"),
            "_acme-challenge.shop IN TXT \"abc-_DEF\"");
}

TEST(AcmeChallengeTableTest, KeepsOneRowPerDomainWithTheLatestToken) {
  ChallengeTable table;
  table.Set("a.test", "t1", "t1.x");
  table.Set("b.test", "t2", "t2.x");
  table.Set("a.test", "t3", "t3.y");
  ASSERT_EQ(table.Rows().size(), 2u);
  EXPECT_EQ(table.Rows()[0].domain, "a.test");
  EXPECT_EQ(table.Rows()[0].token, "t3");
  EXPECT_EQ(table.Rows()[0].keyAuthorization, "t3.y");
  EXPECT_EQ(table.Rows()[1].token, "t2");
}

TEST(AcmeSettingsTest, KeyFolderAndDirectoryChoice) {
  EXPECT_EQ(AcmeKeyFolder("C:/Users/u/AppData/Local"),
            std::filesystem::path("C:/Users/u/AppData/Local") / "Corvane" / "acme");
  EXPECT_TRUE(IsEncryptedKey("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMII"));
  EXPECT_TRUE(IsEncryptedKey("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"));
  EXPECT_FALSE(IsEncryptedKey("-----BEGIN PRIVATE KEY-----\nMII"));

  testing::FakeRegistry registry;
  const std::string key = "Software\\corvane64";
  EXPECT_EQ(DirectoryOverride(registry, key), std::nullopt);
  EXPECT_EQ(DirectoryUrlFor(0, std::nullopt), kStagingDirectory);
  EXPECT_EQ(DirectoryUrlFor(1, std::nullopt), kProductionDirectory);
  registry.SetString(platform::RegistryHive::CurrentUser, key + "\\Acme", "DirectoryUrl", "  ");
  EXPECT_EQ(DirectoryOverride(registry, key), std::nullopt) << "a blank value is no override";
  registry.SetString(platform::RegistryHive::CurrentUser, key + "\\Acme", "DirectoryUrl",
                     "https://127.0.0.1:14000/dir ");
  const auto override = DirectoryOverride(registry, key);
  EXPECT_EQ(override, "https://127.0.0.1:14000/dir");
  for (int mode : {0, 1}) EXPECT_EQ(DirectoryUrlFor(mode, override), "https://127.0.0.1:14000/dir");

  // A directory in clear is refused, never used and never replaced by Let's Encrypt's.
  const struct {
    const char* url;
    bool taken;
  } urls[] = {{"https://ca.example/dir", true},
              {"http://ca.example/dir", false},
              {" http://127.0.0.1:14000/dir", false},
              {"ftp://ca.example/dir", false},
              {"ca.example/dir", false}};
  for (const auto& c : urls) {
    registry.SetString(platform::RegistryHive::CurrentUser, key + "\\Acme", "DirectoryUrl", c.url);
    if (c.taken) {
      EXPECT_EQ(DirectoryOverride(registry, key), text::Trim(c.url));
      continue;
    }
    try {
      const auto taken = DirectoryOverride(registry, key);
      ADD_FAILURE() << c.url << " taken as " << taken.value_or("nothing");
    } catch (const AcmeError& e) {
      EXPECT_EQ(
          std::string(e.what()),
          "The DirectoryUrl setting (HKEY_CURRENT_USER\\Software\\corvane64\\Acme) must be an "
          "https:// URL, not \"" +
              text::Trim(c.url) + "\".");
    }
  }

  // The extra trusted roots: none without the setting; a file that holds none is an error, not
  // a silent fall back to the system's roots alone.
  EXPECT_EQ(TrustedRootsFromSettings(registry, key), "");
  const auto folder = std::filesystem::temp_directory_path() /
                      ("corvane-roots-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  std::ofstream(folder / "roots.pem") << pem;
  std::ofstream(folder / "empty.pem") << "";
  const struct {
    std::string file;
    bool reads;
  } cases[] = {{"roots.pem", true}, {"empty.pem", false}, {"missing.pem", false}};
  for (const auto& c : cases) {
    registry.SetString(platform::RegistryHive::CurrentUser, key + "\\Acme", "CaBundle",
                       (folder / c.file).string());
    if (c.reads) {
      EXPECT_EQ(TrustedRootsFromSettings(registry, key), pem);
    } else {
      EXPECT_THROW(TrustedRootsFromSettings(registry, key), AcmeError) << c.file;
    }
  }
  std::filesystem::remove_all(folder);
}

// ---- The operations over a scripted session

class ScriptedSession : public AcmeSession {
 public:
  void SetAccountKey(const std::string& pem, const std::string& password) override {
    calls.push_back("key " + pem + " " + password);
    if (password == "wrong") throw AcmeError("bad decrypt");
  }
  std::string Register(const std::string& contact) override {
    calls.push_back("register " + contact);
    return "https://ca/acct/1";
  }
  Order NewOrder(const std::vector<std::string>& names, const std::string&) override {
    std::string joined;
    for (const auto& n : names) joined += n + ",";
    calls.push_back("order " + joined);
    return order;
  }
  Order Refresh(const std::string& url) override {
    calls.push_back("refresh " + url);
    Order refreshed = order;
    refreshed.status = refreshStatus;
    refreshed.problem = problem;
    for (Authorization& a : refreshed.authorizations)
      for (Challenge& c : a.challenges) c.status = challengeStatus;
    return refreshed;
  }
  Order WaitUntilSettled(const std::string& url) override { return Refresh(url); }
  void Submit(const Challenge& challenge) override { calls.push_back("submit " + challenge.url); }
  std::string Finalize(const std::string& url, const std::string& key,
                       const std::string& password) override {
    calls.push_back("finalize " + url + " " + key + " " + password);
    return "-----BEGIN CERTIFICATE-----\n";
  }
  void Revoke(const std::string& pem, int reason) override {
    calls.push_back("revoke " + std::to_string(reason));
    if (pem.empty()) throw AcmeError("no certificate to revoke");
  }

  Order order;
  OrderStatus refreshStatus = OrderStatus::Pending;
  std::string challengeStatus = "processing";  // as the server has them after a submit
  std::string problem;
  std::vector<std::string>& calls;
  explicit ScriptedSession(std::vector<std::string>& log) : calls(log) {}
};

class RecordingEvents : public AcmeEvents {
 public:
  std::optional<std::string> Password(bool domainKey) override {
    asked.push_back(domainKey ? "domain" : "account");
    return password;
  }
  bool HttpChallenge(const std::string& domain, const Challenge& c) override {
    asked.push_back("http " + domain + " " + c.token);
    return serve;
  }
  bool DnsChallenge(const std::string& domain, const std::string& digest) override {
    asked.push_back("dns " + domain + " " + digest);
    return dnsDone;
  }
  void Certificate(const std::string& pem) override { certificate = pem; }
  void Log(const std::string& line) override { lines.push_back(line); }

  std::optional<std::string> password = "pw";
  bool serve = true, dnsDone = true;
  std::vector<std::string> asked, lines;
  std::string certificate;
};

// A pending challenge, its fields set by name (the record grows with the client).
Challenge PendingChallenge(const std::string& type, const std::string& url,
                           const std::string& token, const std::string& dnsValue) {
  Challenge challenge;
  challenge.type = type;
  challenge.url = url;
  challenge.status = "pending";
  challenge.token = token;
  challenge.keyAuthorization = token + ".thumb";
  challenge.dnsValue = dnsValue;
  return challenge;
}

Authorization Pending(const std::string& name, bool wildcard) {
  Authorization a;
  a.identifier = name;
  a.wildcard = wildcard;
  a.status = "pending";
  const Challenge http =
      PendingChallenge("http-01", "https://ca/chall/http-" + name, "tok-" + name, "");
  const Challenge dns =
      PendingChallenge("dns-01", "https://ca/chall/dns-" + name, "tok-" + name, "digest-" + name);
  if (!wildcard) a.challenges.push_back(http);
  a.challenges.push_back(dns);
  return a;
}

class AcmeOperationsTest : public ::testing::Test {
 protected:
  AcmeOperationsTest() {
    auto owned = std::make_unique<ScriptedSession>(calls);
    session = owned.get();
    session->order.url = "https://ca/order/1";
    session->order.status = OrderStatus::Pending;
    operations = std::make_unique<AcmeOperations>(std::move(owned));
    request.domain = " shop.example.org ";
    request.contact = "me@example.org";
    request.altNames = {"www.example.org", "  ", "*.example.org"};
    request.accountKeyPem = "-----BEGIN ENCRYPTED PRIVATE KEY-----A";
    request.domainKeyPem = "-----BEGIN PRIVATE KEY-----D";
  }
  std::vector<std::string> calls;
  ScriptedSession* session = nullptr;
  std::unique_ptr<AcmeOperations> operations;
  AcmeRequest request;
  RecordingEvents events;
};

TEST_F(AcmeOperationsTest, RegisterAnswersEachPendingAuthorizationWithATickedKind) {
  Authorization done = Pending("old.example.org", false);
  done.status = "valid";
  session->order.authorizations = {Pending("shop.example.org", false), done,
                                   Pending("*.example.org", true)};
  const struct {
    bool http, dns, served, dnsDone;
    std::vector<std::string> asked;
    std::vector<std::string> submitted;
  } cases[] = {
      // HTTP only: the wildcard has no http-01 and stays unanswered.
      {true,
       false,
       true,
       true,
       {"http shop.example.org tok-shop.example.org"},
       {"submit https://ca/chall/http-shop.example.org"}},
      // Both: http-01 where it exists, dns-01 for the wildcard.
      {true,
       true,
       true,
       true,
       {"http shop.example.org tok-shop.example.org", "dns *.example.org digest-*.example.org"},
       {"submit https://ca/chall/http-shop.example.org",
        "submit https://ca/chall/dns-*.example.org"}},
      // DNS only, "Not yet": nothing is submitted.
      {false,
       true,
       true,
       false,
       {"dns shop.example.org digest-shop.example.org", "dns *.example.org digest-*.example.org"},
       {}},
      // HTTP ticked but the responder could not serve: declined, not submitted.
      {true, false, false, true, {"http shop.example.org tok-shop.example.org"}, {}},
      // Neither box: no challenge is looked at.
      {false, false, true, true, {}, {}},
  };
  std::vector<std::string> allCalls, allAsked;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.http << c.dns << c.served << c.dnsDone);
    calls.clear();
    events.asked.clear();
    request.httpChallenges = c.http;
    request.dnsChallenges = c.dns;
    events.serve = c.served;
    events.dnsDone = c.dnsDone;
    const AcmeOutcome outcome = operations->Register(request, events);
    std::vector<std::string> asked = events.asked;
    std::erase(asked, "account");
    EXPECT_EQ(asked, c.asked);
    std::vector<std::string> submitted;
    for (const auto& call : calls)
      if (call.starts_with("submit")) submitted.push_back(call);
    EXPECT_EQ(submitted, c.submitted);
    EXPECT_EQ(outcome.status, OrderStatus::Pending);
    EXPECT_EQ(outcome.orderUrl, "https://ca/order/1");
    allCalls.insert(allCalls.end(), calls.begin(), calls.end());
    allAsked.insert(allAsked.end(), events.asked.begin(), events.asked.end());
  }
  // The order's names: the domain first, trimmed, blank lines dropped.
  EXPECT_EQ(calls.front(), "order shop.example.org,www.example.org,*.example.org,");
  // The account was opened once, its password asked once, for all five registrations.
  EXPECT_EQ(std::count(allCalls.begin(), allCalls.end(), "register me@example.org"), 1);
  EXPECT_EQ(std::count(allAsked.begin(), allAsked.end(), "account"), 1);
}

TEST_F(AcmeOperationsTest, FinalizeDeliversTheCertificateOnlyForASettledOrder) {
  EXPECT_THROW(
      {
        try {
          operations->Finalize(request, "", events);
        } catch (const AcmeError& e) {
          EXPECT_STREQ(e.what(), "No OrderURL, call RegisterDomain first");
          throw;
        }
      },
      AcmeError);

  // A pending order: with a name nobody answered it ends at once, as it stands.
  session->order.authorizations = {Pending("shop.example.org", false),
                                   Pending("www.example.org", false)};
  session->challengeStatus = "pending";
  AcmeOutcome outcome = operations->Finalize(request, "https://ca/order/1", events);
  EXPECT_EQ(outcome.status, OrderStatus::Pending);
  EXPECT_FALSE(outcome.certificate);
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.starts_with("finalize"); }));

  session->refreshStatus = OrderStatus::Invalid;
  session->problem = "Invalid response from http://shop.example.org/.well-known/acme-challenge/x";
  try {
    operations->Finalize(request, "https://ca/order/1", events);
    ADD_FAILURE() << "an invalid order is an error";
  } catch (const AcmeError& e) {
    EXPECT_EQ(std::string(e.what()), session->problem);
  }

  // Every name submitted (still pending at the server) or the order ready: the client waits,
  // sends the CSR and the certificate comes.
  session->challengeStatus = "processing";
  session->problem.clear();
  for (const OrderStatus status : {OrderStatus::Pending, OrderStatus::Ready}) {
    session->refreshStatus = status;
    events.certificate.clear();
    outcome = operations->Finalize(request, "https://ca/order/1", events);
    EXPECT_EQ(events.certificate, "-----BEGIN CERTIFICATE-----\n");
  }
  events.asked.clear();
  outcome = operations->Finalize(request, "https://ca/order/1", events);
  EXPECT_EQ(outcome.status, OrderStatus::Valid);
  EXPECT_TRUE(outcome.certificate);
  EXPECT_EQ(events.certificate, "-----BEGIN CERTIFICATE-----\n");
  EXPECT_EQ(calls.back(), "finalize https://ca/order/1 -----BEGIN PRIVATE KEY-----D ")
      << "a key in clear needs no password";
  EXPECT_EQ(events.asked, std::vector<std::string>{}) << "the account was opened before";

  // An encrypted domain key asks; Cancel ends the operation before anything is sent.
  request.domainKeyPem = "-----BEGIN ENCRYPTED PRIVATE KEY-----D";
  events.password.reset();
  calls.clear();
  EXPECT_THROW(operations->Finalize(request, "https://ca/order/1", events), AcmeError);
  EXPECT_EQ(events.asked, std::vector<std::string>{"domain"});
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.starts_with("finalize"); }));
}

TEST_F(AcmeOperationsTest, AccountPasswordAndMissingPieces) {
  // No domain, no account key: the operation stops before the session is used.
  const struct {
    std::string domain, accountKey, text;
  } refused[] = {{"  ", "K", std::string(kNoDomainText)},
                 {"a.example.org", "", std::string(kNoAccountKeyText)}};
  for (const auto& r : refused) {
    request.domain = r.domain;
    request.accountKeyPem = r.accountKey;
    try {
      operations->Register(request, events);
      ADD_FAILURE() << r.text;
    } catch (const AcmeError& e) {
      EXPECT_EQ(std::string(e.what()), r.text);
    }
  }
  EXPECT_TRUE(calls.empty());

  // A wrong password fails in the session and is asked again next time; Cancel sends nothing.
  request.domain = "a.example.org";
  request.accountKeyPem = "-----BEGIN ENCRYPTED PRIVATE KEY-----A";
  events.password = "wrong";
  EXPECT_THROW(operations->Register(request, events), AcmeError);
  events.password.reset();
  EXPECT_THROW(operations->Unregister(request, "CERT", events), AcmeError);
  events.password = "pw";
  EXPECT_EQ(operations->Unregister(request, "CERT", events).status, OrderStatus::Revoked);
  EXPECT_EQ(events.asked, (std::vector<std::string>{"account", "account", "account"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"key -----BEGIN ENCRYPTED PRIVATE KEY-----A wrong",
                                             "key -----BEGIN ENCRYPTED PRIVATE KEY-----A pw",
                                             "register me@example.org", "revoke 0"}));
  // An empty certificate reaches the client and comes back as its error.
  EXPECT_THROW(operations->Unregister(request, "", events), AcmeError);
}

}  // namespace
}  // namespace corvane::certificates::acme
