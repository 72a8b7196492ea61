// The order flow that corvane-cert and the Let's Encrypt page share, over a scripted session:
// what the command line's side shows, waits for and refuses, and that no challenge reaches the
// server before the person has said its record is set.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "certificates/acme/OrderFlow.h"

namespace corvane::certificates::acme {
namespace {

class ScriptedSession : public AcmeSession {
 public:
  void SetAccountKey(const std::string& pem, const std::string& password) override {
    calls.push_back("key " + pem + " [" + password + "]");
  }
  std::string Register(const std::string& contact) override {
    calls.push_back("register " + contact);
    return "https://ca/acct/1";
  }
  Order NewOrder(const std::vector<std::string>& names, const std::string& replaces) override {
    std::string joined;
    for (const auto& n : names) joined += n + ",";
    calls.push_back("order " + joined + " replaces " + replaces);
    return order;
  }
  Order Refresh(const std::string& url) override {
    calls.push_back("refresh " + url);
    return order;
  }
  Order WaitUntilSettled(const std::string& url) override {
    calls.push_back("wait " + url);
    Order settled = order;
    settled.status = settledStatus;
    settled.problem = problem;
    return settled;
  }
  void Submit(const Challenge& challenge) override { calls.push_back("submit " + challenge.url); }
  std::string Finalize(const std::string& url, const std::string& key,
                       const std::string& password) override {
    calls.push_back("finalize " + url + " [" + password + "]");
    finalizedKey = key;
    return "-----BEGIN CERTIFICATE-----\nCHAIN\n";
  }
  void Revoke(const std::string&, int) override { calls.push_back("revoke"); }

  Order order;
  OrderStatus settledStatus = OrderStatus::Ready;
  std::string problem;
  std::vector<std::string> calls;
  std::string finalizedKey;
};

Authorization Pending(const std::string& name, bool wildcard) {
  Authorization a;
  a.identifier = name;
  a.wildcard = wildcard;
  a.status = "pending";
  for (const std::string type : {"http-01", "dns-01"}) {
    if (wildcard && type == "http-01") continue;
    Challenge c;
    c.type = type;
    c.url = "https://ca/chall/" + type + "/" + name;
    c.status = "pending";
    c.token = "tok-" + name;
    c.keyAuthorization = c.token + ".thumb";
    c.dnsValue = "digest-" + name;
    a.challenges.push_back(c);
  }
  return a;
}

std::vector<std::string> Submitted(const std::vector<std::string>& calls) {
  std::vector<std::string> submitted;
  for (const auto& call : calls)
    if (call.starts_with("submit")) submitted.push_back(call);
  return submitted;
}

class ConsoleOrderTest : public ::testing::Test {
 protected:
  ConsoleOrderTest() {
    session.order.url = "https://ca/order/1";
    session.order.status = OrderStatus::Pending;
    session.order.authorizations = {Pending("a.example.org", false),
                                    Pending("*.example.org", true)};
    order.accountKeyPem = "ACCOUNT";
    order.contact = "me@example.org";
    order.names = {"a.example.org", "*.example.org"};
    order.replaces = "aki.serial";
    order.dnsManual = true;
  }
  ScriptedSession session;
  CertificateOrder order;
  std::ostringstream err;
  std::optional<ChallengeResponder> responder;
};

TEST_F(ConsoleOrderTest, DnsRecordsAreShownAndSubmittedOnlyOnceEnterIsPressed) {
  const struct {
    std::string input;
    bool confirmed;
  } cases[] = {{"\n", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.confirmed);
    session.calls.clear();
    err.str("");
    std::istringstream in(c.input);
    ConsoleOrderEvents events(Proof{true, 80}, responder, err, in);
    EXPECT_FALSE(responder) << "DNS records need nobody listening";
    if (c.confirmed) {
      const Issued issued = OrderCertificate(session, order, events);
      EXPECT_EQ(issued.chain, "-----BEGIN CERTIFICATE-----\nCHAIN\n");
      EXPECT_EQ(issued.key, session.finalizedKey);
      EXPECT_NE(issued.key.find("-----BEGIN PRIVATE KEY-----"), std::string::npos)
          << "a new key in clear for each certificate";
      EXPECT_EQ(session.calls, (std::vector<std::string>{
                                   "key ACCOUNT []", "register me@example.org",
                                   "order a.example.org,*.example.org, replaces aki.serial",
                                   "submit https://ca/chall/dns-01/a.example.org",
                                   "submit https://ca/chall/dns-01/*.example.org",
                                   "wait https://ca/order/1", "finalize https://ca/order/1 []"}));
    } else {
      try {
        OrderCertificate(session, order, events);
        ADD_FAILURE() << "standard input ended";
      } catch (const ECertificateError& e) {
        EXPECT_STREQ(e.what(), "Standard input ended before the records were confirmed.");
      }
      EXPECT_EQ(Submitted(session.calls), std::vector<std::string>{})
          << "nothing may be validated before the records are set";
    }
    EXPECT_EQ(err.str(),
              "_acme-challenge.a.example.org TXT digest-a.example.org\n"
              "_acme-challenge.example.org TXT digest-*.example.org\n"
              "Set the TXT records above, then press Enter.\n");
  }
}

TEST_F(ConsoleOrderTest, AnOrderThatDoesNotSettleOrAWildcardOverHttpEndsWithoutAFinalize) {
  const struct {
    bool dnsManual;
    OrderStatus settled;
    std::string problem;
    std::string text;
  } cases[] = {
      {true, OrderStatus::Invalid, "Incorrect TXT record",
       OrderStatusMessage(OrderStatus::Invalid, "https://ca/order/1") + ": Incorrect TXT record"},
      {true, OrderStatus::Pending, "",
       OrderStatusMessage(OrderStatus::Pending, "https://ca/order/1")},
      // The wildcard has no http-01: the run stops before anything is submitted.
      {false, OrderStatus::Ready, "", "no HTTP Challenge found for *.example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    session.calls.clear();
    session.settledStatus = c.settled;
    session.problem = c.problem;
    order.dnsManual = c.dnsManual;
    std::istringstream in("\n");
    if (!c.dnsManual) responder.emplace(0);  // the command's own, on a free port
    ConsoleOrderEvents events(Proof{c.dnsManual, 0}, responder, err, in);
    try {
      OrderCertificate(session, order, events);
      ADD_FAILURE() << "the order must not be finalized";
    } catch (const AcmeError& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    for (const auto& call : session.calls) {
      EXPECT_FALSE(call.starts_with("finalize")) << call;
    }
    if (!c.dnsManual) {
      EXPECT_EQ(Submitted(session.calls), std::vector<std::string>{});
    }
    responder.reset();
  }
}

// The page's side keeps going past a name it cannot prove, and says which and why.
class NotingEvents : public OrderEvents {
 public:
  std::optional<std::string> Password(bool) override { return std::nullopt; }
  bool HttpChallenge(const std::string&, const Challenge&) override { return true; }
  bool DnsChallenge(const std::string&, const std::string&) override { return false; }
  void Certificate(const std::string&) override {}
  void Log(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

TEST(OrderFlowTest, APageOrderNotesTheNamesItCannotProveAndSubmitsTheRest) {
  ScriptedSession session;
  session.order.url = "https://ca/order/2";
  session.order.authorizations = {Pending("a.example.org", false), Pending("*.example.org", true)};
  NotingEvents events;
  const PlacedOrder placed =
      PlaceOrder(session, {"a.example.org", "*.example.org"}, {}, {true, false}, events);
  EXPECT_TRUE(placed.submitted);
  EXPECT_EQ(Submitted(session.calls),
            std::vector<std::string>{"submit https://ca/chall/http-01/a.example.org"});
  EXPECT_EQ(events.lines,
            (std::vector<std::string>{"Order: https://ca/order/2",
                                      "HTTP Challenge not supported with wildcard: *.example.org",
                                      "Challenge not processed for *.example.org"}));

  // An encrypted key whose password the user does not give is not sent anywhere.
  session.calls.clear();
  EXPECT_THROW(OpenAccount(session, "-----BEGIN ENCRYPTED PRIVATE KEY-----", "", events),
               AcmeError);
  EXPECT_THROW(FinalizeOrder(session, "https://ca/order/2", "Proc-Type: 4,ENCRYPTED", events),
               AcmeError);
  EXPECT_TRUE(session.calls.empty());
}

}  // namespace
}  // namespace corvane::certificates::acme
