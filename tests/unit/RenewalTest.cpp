// Deciding when a recorded ACME certificate is renewed, the record itself, and the checks a new
// chain passes before it may replace the old one. Certificates are made with OpenSSL's own tool.
#include <gtest/gtest.h>

#include <chrono>

#include "CertTestSupport.h"
#include "certificates/acme/AcmeProtocol.h"
#include "certificates/acme/Renewal.h"

namespace corvane::certificates::acme {
namespace {

using namespace std::chrono_literals;
using testing::Quote;
using testing::RunShell;

// Dereferences the parsed time unchecked, so it is meant for literals that ParseRfc3339 accepts.
Clock::time_point At(const char* text) { return *ParseRfc3339(text); }

// Feeds DecideRenewal a fixed "now" and a fixed point in the window, so the table depends on
// neither the clock nor the certificate's identifier. It also pins which reason is reported when
// several apply: force comes before a missing certificate, and expiry before the lifetime rule.
TEST(RenewalDecision, ByLifetimeWindowAndForce) {
  // A 90-day certificate: a third of its lifetime is left from 60 days on.
  const CertificateFacts ninetyDays{At("2027-01-01T00:00:00Z"), At("2027-04-01T00:00:00Z"), "id"};
  // From 1 January to 1 April 2027 is 90 days, a third of that is 30, so the certificate becomes
  // due on 2 March at 00:00. The cases one second before and exactly at this moment show that the
  // limit itself already counts as due.
  const Clock::time_point thirdLeft =
      ninetyDays.notAfter - (ninetyDays.notAfter - ninetyDays.notBefore) / 3;
  // Its end lies before its start. In the case below "now" is 1 February, past the end of 1
  // January, so it counts as expired.
  const CertificateFacts reversed{At("2027-04-01T00:00:00Z"), At("2027-01-01T00:00:00Z"), "id"};
  // The window is 48 hours long. Point 0.25 falls on 20 January 12:00, which has passed at
  // midnight on the 21st; point 0.75 falls on 21 January 12:00, which is still ahead and becomes
  // dueFrom.
  const RenewalWindow early{At("2027-01-20T00:00:00Z"), At("2027-01-22T00:00:00Z")};
  // Lies after 2 March, so the lifetime rule comes first and dueFrom stays at thirdLeft.
  const RenewalWindow late{At("2027-03-20T00:00:00Z"), At("2027-03-22T00:00:00Z")};
  // Ends before the certificate even begins, so even the point 0.99 has passed and the fresh
  // certificate is renewed at once.
  const RenewalWindow past{At("2026-12-01T00:00:00Z"), At("2026-12-02T00:00:00Z")};
  const struct {
    const char* what;
    std::optional<CertificateFacts> certificate;
    std::optional<RenewalWindow> window;
    Clock::time_point now;
    bool force;
    // Where in the CA's window this client renews, as a fraction of its length; it matters only in
    // the cases that have a window.
    double point;
    bool renew;
    RenewalReason reason;
    Clock::time_point dueFrom;  // checked when not renewed
  } cases[] = {
      {"fresh",
       ninetyDays,
       {},
       At("2027-01-02T00:00:00Z"),
       false,
       0,
       false,
       RenewalReason::NotDue,
       thirdLeft},
      {"just before a third is left",
       ninetyDays,
       {},
       thirdLeft - 1s,
       false,
       0,
       false,
       RenewalReason::NotDue,
       thirdLeft},
      {"a third left", ninetyDays, {}, thirdLeft, false, 0, true, RenewalReason::LifetimeLeft, {}},
      {"a day left",
       ninetyDays,
       {},
       ninetyDays.notAfter - 24h,
       false,
       0,
       true,
       RenewalReason::LifetimeLeft,
       {}},
      {"expired", ninetyDays, {}, ninetyDays.notAfter, false, 0, true, RenewalReason::Expired, {}},
      // A clock behind the CA's sees a certificate that is not valid yet: it is fresh, not due.
      {"clock behind the CA",
       ninetyDays,
       {},
       ninetyDays.notBefore - 10min,
       false,
       0,
       false,
       RenewalReason::NotDue,
       thirdLeft},
      // A clock years ahead sees it expired and renews rather than serve a dead certificate.
      {"clock far ahead",
       ninetyDays,
       {},
       At("2030-01-01T00:00:00Z"),
       false,
       0,
       true,
       RenewalReason::Expired,
       {}},
      {"dates the wrong way round",
       reversed,
       {},
       At("2027-02-01T00:00:00Z"),
       false,
       0,
       true,
       RenewalReason::Expired,
       {}},
      {"no certificate beside the record",
       std::nullopt,
       {},
       At("2027-01-02T00:00:00Z"),
       false,
       0,
       true,
       RenewalReason::NoCertificate,
       {}},
      {"forced while fresh",
       ninetyDays,
       {},
       At("2027-01-02T00:00:00Z"),
       true,
       0,
       true,
       RenewalReason::Forced,
       {}},
      {"forced without a certificate",
       std::nullopt,
       {},
       At("2027-01-02T00:00:00Z"),
       true,
       0,
       true,
       RenewalReason::Forced,
       {}},
      // RFC 9773: each client renews at its own point in the CA's window.
      {"window begun, our point passed",
       ninetyDays,
       early,
       At("2027-01-21T00:00:00Z"),
       false,
       0.25,
       true,
       RenewalReason::RenewalInfo,
       {}},
      {"window begun, our point ahead", ninetyDays, early, At("2027-01-21T00:00:00Z"), false, 0.75,
       false, RenewalReason::NotDue, At("2027-01-21T12:00:00Z")},
      {"window not begun", ninetyDays, early, At("2027-01-10T00:00:00Z"), false, 0, false,
       RenewalReason::NotDue, early.start},
      {"window passed",
       ninetyDays,
       past,
       At("2027-01-02T00:00:00Z"),
       false,
       0.99,
       true,
       RenewalReason::RenewalInfo,
       {}},
      // A window later than our own rule does not hold a certificate back.
      {"window after a third is left",
       ninetyDays,
       late,
       thirdLeft + 1h,
       false,
       0.5,
       true,
       RenewalReason::LifetimeLeft,
       {}},
      {"window after a third is left, fresh", ninetyDays, late, At("2027-01-02T00:00:00Z"), false,
       0.5, false, RenewalReason::NotDue, thirdLeft},
  };
  for (const auto& c : cases) {
    const auto decision = DecideRenewal(c.certificate, c.window, c.now, c.force, c.point);
    EXPECT_EQ(decision.renew, c.renew) << c.what;
    EXPECT_EQ(decision.reason, c.reason) << c.what;
    // dueFrom is compared as text, which makes a failure readable but goes down to the minute
    // only. A renewal that is due now has no later date to check.
    if (!c.renew) {
      EXPECT_EQ(TimeText(decision.dueFrom), TimeText(c.dueFrom)) << c.what;
    }
  }
}

// WindowPointFor derives the point from the certificate's identifier. Separate runs have to arrive
// at the same point, or the due time would move from one run to the next; different certificates
// have to spread out, or they would reach the CA together.
TEST(RenewalDecision, WindowPointIsStableAndSpread) {
  EXPECT_EQ(WindowPointFor("aYhba4dGQEHhs3uEe6CuLN4ByNQ.AIdlQyE"),
            WindowPointFor("aYhba4dGQEHhs3uEe6CuLN4ByNQ.AIdlQyE"));
  // Starting from the opposite ends lets the first point replace both values.
  double low = 1, high = 0;
  // With evenly spread points, the chance that none of 200 falls below 0.1 is 0.9 to the power of
  // 200, less than one in a billion. Since the same identifiers give the same points, the outcome
  // does not vary between runs either.
  for (int serial = 0; serial < 200; ++serial) {
    const double point = WindowPointFor("key." + std::to_string(serial));
    ASSERT_GE(point, 0.0);
    // 1.0 is excluded, so the point falls before the end of a window that has any length.
    ASSERT_LT(point, 1.0);
    low = std::min(low, point);
    high = std::max(high, point);
  }
  EXPECT_LT(low, 0.1);
  EXPECT_GT(high, 0.9);
}

// The accepted forms include lower-case t and z, fractions of a second and numeric offsets, which
// are converted to UTC: 12:00+02:00 is 10:00, and 23:30-01:00 is 00:30 on the next day. A date
// that does not exist, hour 24, a missing offset, an empty fraction and trailing text are refused.
TEST(RenewalDecision, Rfc3339Times) {
  const struct {
    const char* text;
    const char* utc;  // nullptr: refused
  } cases[] = {
      {"2027-01-05T12:00:00Z", "2027-01-05 12:00 UTC"},
      {"2027-01-05t12:00:00z", "2027-01-05 12:00 UTC"},
      {"2027-01-05T12:00:00.123456Z", "2027-01-05 12:00 UTC"},
      {"2027-01-05T12:00:00+02:00", "2027-01-05 10:00 UTC"},
      {"2027-01-05T23:30:00-01:00", "2027-01-06 00:30 UTC"},
      {"2028-02-29T00:00:00Z", "2028-02-29 00:00 UTC"},
      {"2027-02-29T00:00:00Z", nullptr},
      {"2027-01-05T24:00:00Z", nullptr},
      {"2027-01-05T12:00:00", nullptr},
      {"2027-01-05T12:00:00Zjunk", nullptr},
      {"2027-01-05T12:00:00.Z", nullptr},
      {"2027-01-05", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseRfc3339(c.text);
    // A refusal is an empty optional, not an exception.
    if (c.utc == nullptr) {
      EXPECT_FALSE(parsed) << c.text;
    } else {
      // Must be an ASSERT: the next line dereferences the result.
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(TimeText(*parsed), c.utc) << c.text;
    }
  }
}

TEST(OrderRecordFile, RoundTripAndRefusals) {
  OrderRecord record;
  record.names = {"shop.test", "www.shop.test"};
  record.challenge = "http-01";
  record.directory = "https://acme.example/dir";
  record.contact = "ops@shop.test";
  record.httpPort = 8080;
  record.accountKey = "account.key";
  // The backslashes and quotes have to be escaped in the JSON and come back unchanged.
  record.caBundle = "C:\\certs\\root \"quoted\".pem";
  EXPECT_EQ(ParseOrderRecord(OrderRecordJson(record)), record);
  // The record holds the account key's file name. The PEM header of a private key would contain
  // this word, so its absence shows that the key itself was not written into the record.
  EXPECT_EQ(OrderRecordJson(record).find("PRIVATE"), std::string::npos);

  // The first two inputs are no records at all. The others are complete but for one thing, so the
  // message expected can come from that one check.
  const struct {
    const char* json;
    const char* error;
  } refused[] = {
      {"not json", ""},
      {"[]", "not a JSON object"},
      {R"({"names":[],"challenge":"http-01","directory":"https://a/d","accountKey":"k"})",
       "names no domain"},
      {R"({"names":["a.test"],"challenge":"tls-alpn-01","directory":"https://a/d","accountKey":"k"})",
       "neither http-01 nor dns-01"},
      // A record edited to a directory in clear would sign the account's requests for anyone on
      // the way.
      {R"({"names":["a.test"],"challenge":"http-01","directory":"http://a/d","accountKey":"k"})",
       "is not an https:// URL"},
      {R"({"names":["a.test"],"challenge":"http-01","directory":"https://a/d","accountKey":"k","httpPort":70000})",
       "not from 1 to 65535"},
      {R"({"names":["a.test"],"challenge":"http-01","directory":"https://a/d"})",
       "names no account key"},
  };
  for (const auto& c : refused) {
    try {
      // Returning normally is the failure here. An exception of another type is not caught and
      // fails the test as well, so this also holds ParseOrderRecord to AcmeError.
      ParseOrderRecord(c.json);
      ADD_FAILURE() << c.json;
    } catch (const AcmeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.json << ": " << e.what();
    }
  }
}

// A record is a file anyone with the folder may edit: it is read as strictly as acme reads its
// command line, and a refusal says which record it is.
TEST(OrderRecordFile, EveryMemberIsOfItsKindAndNamedInTheRefusal) {
  const std::string file = "/srv/certs/a.test.order.json";
  const auto record = [](const std::string& members) {
    return R"({"names":["a.test"],"challenge":"http-01","directory":"https://a/d",)"
           R"("accountKey":"account.key")" +
           members + "}";
  };
  // The names acme would have written: trimmed, lower case, no trailing dot, no repeats, so that
  // they match the chain the CA sends back.
  const OrderRecord taken = ParseOrderRecord(
      R"({"names":[" Shop.Test. ","www.shop.test","shop.test",""],"challenge":"http-01",)"
      R"("directory":"https://a/d","accountKey":"k","httpPort":34353})",
      file);
  EXPECT_EQ(taken.names, (std::vector<std::string>{"shop.test", "www.shop.test"}));
  EXPECT_EQ(taken.httpPort, 34353);
  EXPECT_EQ(ParseOrderRecord(record(R"(,"contact":"","caBundle":"")"), file).httpPort, 80);

  const struct {
    std::string json;
    const char* error;  // after "The order record FILE"
  } refused[] = {
      // A port in quotes would have listened on 80.
      {record(R"(,"httpPort":"34353")"),
       R"(: its httpPort must be a number, not a string ("34353").)"},
      {record(R"(,"httpPort":80.5)"), ": its httpPort 80.5 is not a whole number."},
      {record(R"(,"httpPort":true)"), ": its httpPort must be a number, not true."},
      {record(R"(,"httpPort":0)"), ": its httpPort 0 is not from 1 to 65535."},
      // A misspelt or repeated member would have been passed over for its default.
      {record(R"(,"httpport":34353)"), R"(: "httpport" is not a member of an order record)"},
      {record(R"(,"challenge":"dns-01")"), R"(: "challenge" is given twice.)"},
      {record(R"(,"caBundle":7)"), R"(: "caBundle" must be a string, not 7.)"},
      {record(R"(,"contact":null)"), R"(: "contact" must be a string, not null.)"},
      {R"({"names":["a.test"],"challenge":"http-01","directory":["https://a/d"],"accountKey":"k"})",
       R"(: "directory" must be a string, not a list.)"},
      {R"({"names":["a.test"],"challenge":"http-01","directory":"https://a/d","accountKey":{}})",
       R"(: "accountKey" must be a string, not an object.)"},
      {R"({"names":"a.test","challenge":"http-01","directory":"https://a/d","accountKey":"k"})",
       R"(: "names" must be a list of names, not a string ("a.test").)"},
      {R"({"names":["a.test",7],"challenge":"http-01","directory":"https://a/d","accountKey":"k"})",
       R"(: "names" holds 7 where a name belongs.)"},
      {R"({"names":["a.test"],"directory":"https://a/d","accountKey":"k"})",
       R"(: "challenge" is missing.)"},
      // The names as acme checks DOMAIN and --alt.
      {R"({"names":["a.test","b c.test"],"challenge":"dns-01","directory":"https://a/d","accountKey":"k"})",
       R"(: Not a DNS name: "b c.test".)"},
      {R"({"names":[" ."],"challenge":"dns-01","directory":"https://a/d","accountKey":"k"})",
       ": DomainName is not defined."},
      {R"({"names":["*.a.test"],"challenge":"http-01","directory":"https://a/d","accountKey":"k"})",
       ": its challenge http-01 cannot prove the wildcard *.a.test"},
      // A record cut short is the record's fault, not the server's.
      {record("").substr(0, 30), " is not valid JSON ("},
      {"[]", " is not a JSON object."},
  };
  for (const auto& c : refused) {
    try {
      ParseOrderRecord(c.json, file);
      ADD_FAILURE() << c.json;
    } catch (const AcmeError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("The order record " + file + c.error))
          << c.json << ": " << e.what();
    }
  }
}

// A small CA and certificates it signs, made with OpenSSL's command line.
// Servers and certificates write years up to 9999 (a certificate that never expires says
// 9999-12-31), far beyond what the clock's nanoseconds hold: such a date must stay on its side
// of today, and renewal's differences between two of them must not overflow.
TEST(RenewalDecision, DatesBeyondTheClockKeepTheirSide) {
  const Clock::time_point today = At("2027-01-05T12:00:00Z");
  for (const char* later : {"2262-04-12T00:00:00Z", "2500-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                            "9999-12-31T23:59:59.999-23:59"}) {
    const auto parsed = ParseRfc3339(later);
    ASSERT_TRUE(parsed) << later;
    EXPECT_GT(*parsed, today + 24h * 365 * 80) << later;
    EXPECT_GT(*parsed - At("0000-01-01T00:00:00Z"), Clock::duration::zero()) << later;
  }
  for (const char* earlier :
       {"1677-09-21T00:00:00Z", "1000-01-01T00:00:00Z", "0000-01-01T00:00:00+23:59"}) {
    const auto parsed = ParseRfc3339(earlier);
    ASSERT_TRUE(parsed) << earlier;
    EXPECT_LT(*parsed, At("1900-01-01T00:00:00Z")) << earlier;
  }
  // A certificate that never expires is a fresh one.
  const CertificateFacts forever{At("2027-01-01T00:00:00Z"), At("9999-12-31T23:59:59Z"), "id"};
  EXPECT_FALSE(DecideRenewal(forever, std::nullopt, today, false, 0).renew);
}

// A small CA and certificates it signs, made with OpenSSL's command line.
class IssuedChainTest : public testing::CertFolderTest {
 protected:
  // The first CA gets a fixed key identifier so that the renewal identifier of its leaves can be
  // predicted; its first bytes 69 88 5B are "aYhb" in base64url. The second CA is there to sign
  // what the first did not. Both last 30 days, longer than the 20-day leaves.
  void SetUp() override {
    CertFolderTest::SetUp();
    Shell(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Test-CA -keyout ca.key -out "
        "ca.pem "
        "-addext subjectKeyIdentifier=69:88:5B:6B:87:46:40:41:E1:B3:7B:84:7B:A0:AE:2C:DE:01:C8:D4");
    Shell(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Other-CA -keyout other.key "
        "-out other.pem");
  }
  // Runs one line inside the test's folder, which is why the commands can use bare file names. A
  // failed assertion leaves this helper but not its caller.
  void Shell(const std::string& line) const {
    const auto run = RunShell("cd " + Quote(folder_) + " && " + line);
    ASSERT_EQ(run.exitCode, 0) << line << "\n" << run.err;
  }
  // A leaf for the names, signed by `ca` (ca or other), with that serial; returns its PEM.
  std::string Leaf(const std::string& stem, const std::string& sans, const std::string& ca = "ca",
                   const std::string& serial = "0x0087654321") const {
    // The names go into the extension file used at signing, and the request carries none. The
    // subject is CN=leaf for every certificate, so a check on names has just the subjectAltName to
    // go by. The private key stays in the folder as the stem's .key file for the tests to read.
    WriteFile(stem + ".ext", "subjectAltName=" + sans + "\nauthorityKeyIdentifier=keyid\n");
    Shell("openssl req -newkey rsa:2048 -nodes -subj /CN=leaf -keyout " + stem + ".key -out " +
          stem + ".csr");
    Shell("openssl x509 -req -in " + stem + ".csr -CA " + ca + ".pem -CAkey " + ca +
          ".key -set_serial " + serial + " -days 20 -extfile " + stem + ".ext -out " + stem +
          ".pem");
    return ReadFile(folder_ / (stem + ".pem"));
  }
};

TEST_F(IssuedChainTest, ACertificateThatNeverExpiresIsNotDue) {
  // notAfter 9966-12-11 (GeneralizedTime): read as the far future, not wrapped into the past.
  WriteFile("forever.ext", "subjectAltName=DNS:a.test\nauthorityKeyIdentifier=keyid\n");
  Shell("openssl req -newkey rsa:2048 -nodes -subj /CN=leaf -keyout forever.key -out forever.csr");
  Shell(
      "openssl x509 -req -in forever.csr -CA ca.pem -CAkey ca.key -days 2900000 -extfile "
      "forever.ext -out forever.pem");
  const std::string leaf = ReadFile(folder_ / "forever.pem");
  const auto facts = ReadCertificateFacts(leaf);
  const Clock::time_point now = Clock::now();
  EXPECT_GT(facts.notAfter, now + 24h * 365 * 80);
  EXPECT_FALSE(DecideRenewal(facts, std::nullopt, now, false, 0).renew);
  EXPECT_NO_THROW(VerifyIssuedChain(leaf + ReadFile(folder_ / "ca.pem"),
                                    ReadFile(folder_ / "forever.key"), {"a.test"}, now));
}

TEST_F(IssuedChainTest, RenewalIdentifierOfTheRfc9773Example) {
  // RFC 9773, section 4.1: this key identifier and serial 0x0087654321.
  const auto facts = ReadCertificateFacts(Leaf("leaf", "DNS:a.test"));
  // The part after the dot is the serial as DER encodes it: 0x87 has its top bit set, so a zero
  // byte goes in front and 00 87 65 43 21 becomes "AIdlQyE". Without that zero the CA would be
  // asked about "h2VDIQ", which names no such certificate.
  EXPECT_EQ(facts.renewalId, "aYhba4dGQEHhs3uEe6CuLN4ByNQ.AIdlQyE");
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::hours>(facts.notAfter - facts.notBefore),
            20 * 24h);
  // Text without a certificate is an error of its own, not a set of empty facts.
  EXPECT_THROW(ReadCertificateFacts("no certificate here"), AcmeError);
}

TEST_F(IssuedChainTest, ANewChainMustHoldTheKeyTheNamesAndItsIssuer) {
  const std::string leaf = Leaf("leaf", "DNS:a.test,DNS:*.b.test");
  const std::string key = ReadFile(folder_ / "leaf.key");
  const std::string ca = ReadFile(folder_ / "ca.pem");
  const std::string stranger = Leaf("stranger", "DNS:a.test,DNS:*.b.test", "other");
  // Serves twice: as a key that does not fit our leaf, and as the right key for the stranger's
  // leaf, so that case gets past the key check and fails on the signature.
  const std::string otherKey = ReadFile(folder_ / "stranger.key");
  // Taken after the certificates are made, so they are already valid at this moment.
  const auto now = Clock::now();
  // A chain of the leaf alone is accepted, so a missing issuer is no error, but an issuer that is
  // sent must have signed the leaf. Names are compared as they were asked for: a.test does not
  // stand in for *.a.test. At 21 days ahead the 20-day leaf has expired while its 30-day CA has
  // not, so it is the leaf's own dates that count.
  const struct {
    const char* what;
    std::string chain, key;
    std::vector<std::string> names;
    Clock::time_point now;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"leaf and its issuer", leaf + ca, key, {"a.test", "*.b.test"}, now, nullptr},
      {"leaf alone", leaf, key, {"a.test"}, now, nullptr},
      {"another key", leaf + ca, otherKey, {"a.test"}, now, "does not hold the new key"},
      {"a name missing", leaf + ca, key, {"a.test", "c.test"}, now, "does not name c.test"},
      {"a wildcard asked, a name below it given",
       leaf + ca,
       key,
       {"*.a.test"},
       now,
       "does not name *.a.test"},
      {"issuer that did not sign it",
       leaf + ReadFile(folder_ / "other.pem"),
       key,
       {"a.test"},
       now,
       "does not hold together"},
      {"signed by a stranger, sent with our CA",
       stranger + ca,
       otherKey,
       {"a.test"},
       now,
       "does not hold together"},
      {"expired by then", leaf + ca, key, {"a.test"}, now + 21 * 24h, "not valid now"},
      {"not valid yet", leaf + ca, key, {"a.test"}, now - 1h, "not valid now"},
      {"nothing", "", key, {"a.test"}, now, "holds no certificate"},
  };
  for (const auto& c : cases) {
    try {
      VerifyIssuedChain(c.chain, c.key, c.names, c.now);
      // Reached when nothing was thrown, so a case that expects an error fails here.
      EXPECT_EQ(c.error, nullptr) << c.what;
    } catch (const AcmeError& e) {
      // Stops before the null pointer would be handed to find.
      ASSERT_NE(c.error, nullptr) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace corvane::certificates::acme
