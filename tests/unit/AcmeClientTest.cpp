// The ACME client's protocol pieces against a server written in the test: the signed requests
// (checked with OpenSSL against the account key), the key thumbprint, the nonce handling.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/AcmeJson.h"
#include "certificates/acme/AcmeProtocol.h"
#include "fakes/FakeHttpClient.h"

namespace corvane::certificates::acme {
namespace {

using platform::HttpRequest;
using platform::HttpResult;
using testing::FakeHttpClient;

std::string Base64UrlDecode(std::string text) {
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4) text += '=';
  std::string out(text.size(), '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(std::max(length, 0)));
  while (!text.empty() && text.back() == '=') {  // EVP_DecodeBlock keeps the padding's zeros
    text.pop_back();
    out.pop_back();
  }
  return out;
}

std::string Sha256Base64Url(const std::string& text) {
  unsigned char digest[32];
  unsigned length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  return Base64Url(std::string(reinterpret_cast<char*>(digest), length));
}

// One JWS as the server sees it.
struct Jws {
  JsonValue header;
  std::string payload;
  std::string signingInput, signature;
};

Jws ReadJws(const HttpRequest& request) {
  const JsonValue body = ParseJson(request.body);
  Jws jws;
  jws.header = ParseJson(Base64UrlDecode(body.String("protected")));
  jws.payload = Base64UrlDecode(body.String("payload"));
  jws.signingInput = body.String("protected") + "." + body.String("payload");
  jws.signature = Base64UrlDecode(body.String("signature"));
  return jws;
}

bool VerifiesWith(const std::string& keyPem, const Jws& jws) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(keyPem.data(), -1), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  return key &&
         EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(
             context.get(), reinterpret_cast<const unsigned char*>(jws.signature.data()),
             jws.signature.size(), reinterpret_cast<const unsigned char*>(jws.signingInput.data()),
             jws.signingInput.size()) == 1;
}

HttpResult Reply(int status, std::string body, platform::HttpHeaders headers = {}) {
  HttpResult result = FakeHttpClient::Ok(std::move(body), status);
  result.headers = std::move(headers);
  return result;
}

constexpr const char* kDirectory = "https://acme.test/dir";

// A server with a directory, fresh nonces "n1", "n2", … and whatever the test adds per URL.
class AcmeClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = new std::string(GenerateRsaKeyPem(2048, {})); }
  static void TearDownTestSuite() { delete key_; }

  void SetUp() override {
    http_.Handle([this](const HttpRequest& request) -> std::optional<HttpResult> {
      platform::HttpHeaders nonce{{"Replay-Nonce", "n" + std::to_string(++nonces_)}};
      if (request.url == kDirectory)
        return Reply(
            200,
            R"({"newNonce":"https://acme.test/nonce","newAccount":"https://acme.test/account",)"
            R"("newOrder":"https://acme.test/order","revokeCert":"https://acme.test/revoke"})");
      if (request.url == "https://acme.test/nonce") return Reply(200, "", nonce);
      if (auto answer = answers_.find(request.url);
          answer != answers_.end() && !answer->second.empty()) {
        HttpResult result = answer->second.front();
        if (answer->second.size() > 1) answer->second.erase(answer->second.begin());
        if (result.Header("Replay-Nonce").empty()) result.headers.push_back(nonce.front());
        return result;
      }
      return Reply(404,
                   R"({"type":"urn:ietf:params:acme:error:malformed","detail":"no such thing"})",
                   nonce);
    });
  }

  std::vector<Jws> PostsTo(const std::string& url) const {
    std::vector<Jws> found;
    for (const auto& request : http_.Sent())
      if (request.method == "POST" && request.url == url) found.push_back(ReadJws(request));
    return found;
  }
  int NonceFetches() const {
    int count = 0;
    for (const auto& request : http_.Sent()) count += request.url == "https://acme.test/nonce";
    return count;
  }

  static HttpResult BadNonce(const std::string& fresh) {
    return Reply(
        400,
        R"({"type":"urn:ietf:params:acme:error:badNonce","detail":"JWS has an invalid anti-replay nonce"})",
        {{"Replay-Nonce", fresh}});
  }
  static HttpResult AccountCreated() {
    return Reply(201, R"({"status":"valid"})", {{"Location", "https://acme.test/acct/7"}});
  }

  static std::string* key_;
  FakeHttpClient http_;
  int nonces_ = 0;
  std::map<std::string, std::vector<HttpResult>> answers_;
  static AcmeOptions Options(std::string directory = kDirectory) {
    AcmeOptions options;
    options.directoryUrl = std::move(directory);
    return options;
  }
  AcmeOptions options_ = Options();
};
std::string* AcmeClientTest::key_ = nullptr;

TEST(AcmeProtocol, ThumbprintOfTheRfc7638ExampleKey) {
  const std::string n =
      "0vx7agoebGcQSuuPiLJXZptN9nndrQmbXEps2aiAFbWhM78LhWx4cbbfAAtVT86zwu1RK7aPFFxuhDR1L6tSoc_"
      "BJECPebWKRX"
      "jBZCiFV4n3oknjhMstn64tZ_2W-5JsGY4Hc5n9yBXArwl93lqt7_RN5w6Cf0h4QyQ5v-65YGjQR0_"
      "FDW2QvzqY368QQMicAtaS"
      "qzs8KJZgnYb9c7d0zgdAZHzu6qMQvRL5hajrn1n91CbOpbISD08qNLyrdkt-"
      "bFTWhAI4vMQFh6WeZu0fM4lFd2NcRwr3XPksIN"
      "HaQ-G_xBniIqbw0Ls1jF44-csFCur-kEgU8awapJzKnqDKgw";
  const std::string jwk = JwkJson("AQAB", n);
  EXPECT_EQ(Sha256Base64Url(jwk), "NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs");
}

TEST(AcmeProtocol, Base64UrlHasNoPaddingAndTheUrlAlphabet) {
  EXPECT_EQ(Base64Url(""), "");
  EXPECT_EQ(Base64Url("f"), "Zg");
  EXPECT_EQ(Base64Url("fo"), "Zm8");
  EXPECT_EQ(Base64Url("foo"), "Zm9v");
  EXPECT_EQ(Base64Url("\xfb\xff\xbf"), "-_-_");
}

TEST(AcmeProtocol, OrderNames) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expected;  // empty: refused with `error`
    std::string error;
  };
  const Case cases[] = {
      {{"Shop.Example.ORG.", " www.example.org ", "shop.example.org", ""},
       {"shop.example.org", "www.example.org"},
       ""},
      {{"*.example.org", "example.org"}, {"*.example.org", "example.org"}, ""},
      {{"", "www.example.org"}, {}, "DomainName is not defined"},
      {{"   "}, {}, "DomainName is not defined"},
      {{}, {}, "DomainName is not defined"},
      {{"exa mple.org"}, {}, "Not a DNS name: \"exa mple.org\""},
      {{"example.org", "a.*.example.org"}, {}, "Not a DNS name: \"a.*.example.org\""},
      {{"a..b"}, {}, "Not a DNS name: \"a..b\""},
      // Only one trailing dot is dropped: "a.test." would be ordered, and would not match.
      {{"example.org", "www.example.org.."}, {}, "Not a DNS name: \"www.example.org..\""},
  };
  for (const auto& c : cases) {
    if (c.expected.empty()) {
      try {
        OrderNames(c.names);
        ADD_FAILURE() << "accepted " << (c.names.empty() ? "nothing" : c.names[0]);
      } catch (const AcmeError& e) {
        EXPECT_EQ(e.what(), c.error);
      }
    } else {
      EXPECT_EQ(OrderNames(c.names), c.expected);
    }
  }
}

TEST(AcmeProtocol, DnsRecordNames) {
  EXPECT_EQ(DnsRecordName("shop.example.org"), "_acme-challenge.shop.example.org");
  EXPECT_EQ(DnsRecordName("*.shop.example.org"), "_acme-challenge.shop.example.org");
  EXPECT_EQ(DnsRecordName("example.co.uk."), "_acme-challenge.example.co.uk");
}

TEST(AcmeProtocol, StatusMessagesForThePage) {
  EXPECT_EQ(OrderStatusMessage(OrderStatusFromText("ready"), ""),
            "Call FinalizeDomain to finalize the Order");
  EXPECT_EQ(OrderStatusMessage(OrderStatusFromText("processing"), ""),
            "Call FinalizeDomain when the Challenges are processed");
  EXPECT_EQ(OrderStatusMessage(OrderStatusFromText("deactivated"), "https://ca/o/1"),
            "Unknow error, check OrderURL (https://ca/o/1)");
}

TEST(AcmeProtocol, ProblemTextsCarryTheServersDetail) {
  HttpResult reply =
      Reply(403, R"({"type":"urn:ietf:params:acme:error:rejectedIdentifier",)"
                 R"("detail":"Error creating new order","subproblems":[{"identifier":)"
                 R"({"type":"dns","value":"bad.example"},"detail":"forbidden name"}]})");
  EXPECT_EQ(ReadProblem(reply).Text(),
            "Error creating new order; bad.example: forbidden name (rejectedIdentifier)");
  EXPECT_EQ(ReadProblem(Reply(502, "<html>Bad gateway</html>")).Text(),
            "The ACME server answered HTTP 502");
}

TEST(AcmeProtocol, NumbersFromTheServerOutOfRangeAreErrors) {
  // A problem's status as the server may send it: an int, or nothing, or an error.
  const struct {
    const char* json;
    std::optional<int> status;  // nothing: the reply is refused with AcmeError
  } cases[] = {
      {R"({"status":404})", 404},
      {R"({"status":-1})", -1},
      {R"({"status":2147483647})", 2147483647},
      {R"({"status":-2147483648})", -2147483648},
      {R"({"status":"404"})", 0},
      {R"({})", 0},
      {R"({"status":2147483648})", std::nullopt},
      {R"({"status":-2147483649})", std::nullopt},
      {R"({"status":1e300})", std::nullopt},
      {R"({"status":-1e300})", std::nullopt},
      {R"({"status":1e999})", std::nullopt},  // beyond a double
      {R"({"status":-1e999})", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.status) {
      EXPECT_EQ(ProblemFromJson(ParseJson(c.json)).status, *c.status) << c.json;
    } else {
      EXPECT_THROW(ProblemFromJson(ParseJson(c.json)), AcmeError) << c.json;
    }
  }
  // A problem document with such a number is no problem document: the reply's own status says it.
  EXPECT_EQ(ReadProblem(Reply(400, R"({"type":"urn:ietf:params:acme:error:malformed",)"
                                   R"("detail":"bad","status":1e300})"))
                .Text(),
            "The ACME server answered HTTP 400");
}

TEST(AcmeJson, WhatTheReaderTakesAndWhatItRefuses) {
  const auto nested = [](int depth, const std::string& inside) {
    return std::string(static_cast<std::size_t>(depth), '[') + inside +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  const struct {
    std::string text;
    bool taken;
  } cases[] = {
      {R"({"a":[1,-2.5e3,true,false,null,"x\u00e9\ud83d\ude00"]})", true},
      {" \t\r\n{} \n", true},
      {nested(64, "1"), true},  // 64 arrays around a value: as deep as a reply may go
      {nested(65, "1"), false},
      {nested(65, ""), true},
      {nested(66, ""), false},
      {nested(100000, ""), false},
      {"", false},
      {"{} {}", false},
      {R"({"a":1,})", false},
      {R"({"a" 1})", false},
      {"[1e999]", false},
      {"\"a\x01\"", false},          // a control character in a string
      {"\"a\\x\"", false},           // an unknown escape
      {"\"a\\u12\"", false},         // a short \u escape
      {"\"\xC3\x28\"", false},       // a string that is not UTF-8
      {"\"\xED\xA0\x80\"", false},   // an encoded surrogate
      {R"("\ud800")", false},        // half a surrogate pair
      {R"("\ud800\u0041")", false},  // a broken pair
  };
  for (const auto& c : cases) {
    if (c.taken)
      EXPECT_NO_THROW(ParseJson(c.text)) << c.text.substr(0, 80);
    else
      EXPECT_THROW(ParseJson(c.text), AcmeError) << c.text.substr(0, 80);
  }
  // A member the server sends twice counts as first sent; its order and the values stay.
  const JsonValue twice = ParseJson(R"({"status":"valid","x":[],"status":"invalid"})");
  EXPECT_EQ(twice.String("status"), "valid");
  EXPECT_EQ(twice.names, (std::vector<std::string>{"status", "x", "status"}));
  EXPECT_EQ(ParseJson(R"("x\u00e9\ud83d\ude00\/")").text, "x\xC3\xA9\xF0\x9F\x98\x80/");
}

TEST(AcmeJson, QuotedTextReadsBackAndIsAlwaysJson) {
  for (const std::string& text :
       {std::string(), std::string("mailto:a@b.example"),
        std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f", 11), std::string("caf\xC3\xA9 \xF0\x9F\x98\x80"),
        std::string("\0", 1)})
    EXPECT_EQ(ParseJson(JsonQuote(text)).text, text);
  // Bytes that are not UTF-8 would make the request no JSON at all.
  EXPECT_EQ(JsonQuote("a\xC3(\xFF"), "\"a\xEF\xBF\xBD(\xEF\xBF\xBD\"");
  EXPECT_EQ(ParseJson(JsonQuote("a\xC3(\xFF")).text, "a\xEF\xBF\xBD(\xEF\xBF\xBD");
}

TEST_F(AcmeClientTest, NewAccountIsSignedWithTheJwkAndLaterRequestsWithTheKid) {
  answers_["https://acme.test/account"] = {AccountCreated()};
  answers_["https://acme.test/order"] = {Reply(
      201,
      R"({"status":"pending","identifiers":[{"type":"dns","value":"shop.example.org"}],)"
      R"("authorizations":["https://acme.test/authz/1"],"finalize":"https://acme.test/fin/1"})",
      {{"Location", "https://acme.test/order/1"}})};
  answers_["https://acme.test/authz/1"] = {Reply(
      200,
      R"({"status":"pending","identifier":{"type":"dns","value":"shop.example.org"},"challenges":[)"
      R"({"type":"http-01","url":"https://acme.test/chall/1","status":"pending","token":"tok-1"},)"
      R"({"type":"dns-01","url":"https://acme.test/chall/2","status":"pending","token":"tok-2"}]})")};
  AcmeClient client(http_, options_);
  client.SetAccountKey(*key_, {});
  EXPECT_EQ(client.Register("admin@example.org"), "https://acme.test/acct/7");
  const Order order = client.NewOrder({"Shop.Example.org"});

  const auto account = PostsTo("https://acme.test/account");
  ASSERT_EQ(account.size(), 1u);
  EXPECT_TRUE(VerifiesWith(*key_, account[0]));
  EXPECT_EQ(account[0].header.String("alg"), "RS256");
  EXPECT_EQ(account[0].header.String("nonce"), "n2");  // the directory's reply carried n1, unused
  EXPECT_EQ(account[0].header.String("url"), "https://acme.test/account");
  EXPECT_EQ(account[0].header.Find("kid"), nullptr);
  const JsonValue* jwk = account[0].header.Find("jwk");
  ASSERT_NE(jwk, nullptr);
  EXPECT_EQ(Sha256Base64Url(JwkJson(jwk->String("e"), jwk->String("n"))), client.Thumbprint());
  const JsonValue payload = ParseJson(account[0].payload);
  EXPECT_TRUE(payload.Find("termsOfServiceAgreed")->boolean);
  EXPECT_EQ(payload.Find("contact")->items.at(0).text, "mailto:admin@example.org");

  const auto orders = PostsTo("https://acme.test/order");
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_TRUE(VerifiesWith(*key_, orders[0]));
  EXPECT_EQ(orders[0].header.String("kid"), "https://acme.test/acct/7");
  EXPECT_EQ(orders[0].header.Find("jwk"), nullptr);
  EXPECT_EQ(ParseJson(orders[0].payload).Find("identifiers")->items.at(0).String("value"),
            "shop.example.org");
  // The authorization is read with POST-as-GET: a signed empty payload.
  const auto reads = PostsTo("https://acme.test/authz/1");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].payload, "");
  EXPECT_TRUE(VerifiesWith(*key_, reads[0]));

  ASSERT_EQ(order.authorizations.size(), 1u);
  const auto& challenges = order.authorizations[0].challenges;
  ASSERT_EQ(challenges.size(), 2u);
  EXPECT_EQ(challenges[0].keyAuthorization, "tok-1." + client.Thumbprint());
  EXPECT_EQ(challenges[1].dnsValue, Sha256Base64Url("tok-2." + client.Thumbprint()));
  EXPECT_EQ(order.url, "https://acme.test/order/1");
  EXPECT_EQ(order.status, OrderStatus::Pending);
}

TEST_F(AcmeClientTest, BadNonceIsRetriedWithTheNonceTheErrorCarries) {
  answers_["https://acme.test/account"] = {BadNonce("fresh-1"), BadNonce("fresh-2"),
                                           AccountCreated()};
  AcmeClient client(http_, options_);
  client.SetAccountKey(*key_, {});
  EXPECT_EQ(client.Register({}), "https://acme.test/acct/7");
  const auto posts = PostsTo("https://acme.test/account");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[1].header.String("nonce"), "fresh-1");
  EXPECT_EQ(posts[2].header.String("nonce"), "fresh-2");
  EXPECT_EQ(NonceFetches(), 1);
  EXPECT_EQ(ParseJson(posts[2].payload).Find("contact"), nullptr);  // no contact given
}

TEST_F(AcmeClientTest, BadNonceGivesUpAfterThreeRetries) {
  answers_["https://acme.test/account"] = {BadNonce("f1"), BadNonce("f2"), BadNonce("f3"),
                                           BadNonce("f4"), AccountCreated()};
  AcmeClient client(http_, options_);
  client.SetAccountKey(*key_, {});
  try {
    client.Register({});
    FAIL() << "registered";
  } catch (const AcmeError& e) {
    EXPECT_EQ(std::string(e.what()), "JWS has an invalid anti-replay nonce (badNonce)");
  }
  EXPECT_EQ(PostsTo("https://acme.test/account").size(), 4u);
}

TEST_F(AcmeClientTest, RefusalsAndBadInputEndInTextsForPeople) {
  AcmeClient client(http_, options_);
  EXPECT_THROW(client.Register({}), AcmeError);  // no key yet
  EXPECT_THROW(client.SetAccountKey("not a key", {}), AcmeError);
  const std::string encrypted = GenerateRsaKeyPem(1024, "right");
  try {
    client.SetAccountKey(encrypted, "wrong");
    FAIL() << "opened with a wrong password";
  } catch (const AcmeError& e) {
    EXPECT_NE(std::string(e.what()).find("wrong password"), std::string::npos);
  }
  client.SetAccountKey(encrypted, "right");
  answers_["https://acme.test/account"] = {Reply(
      403,
      R"({"type":"urn:ietf:params:acme:error:unauthorized","detail":"Account is deactivated"})")};
  try {
    client.Register({});
    FAIL() << "registered";
  } catch (const AcmeError& e) {
    EXPECT_EQ(std::string(e.what()), "Account is deactivated (unauthorized)");
  }
  try {
    client.Revoke("");
    FAIL() << "revoked nothing";
  } catch (const AcmeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "No certificate to revoke: the text holds no PEM certificate.");
  }
  EXPECT_THROW(client.Refresh(""), AcmeError);
}

TEST_F(AcmeClientTest, AnUnreachableServerSaysWhichUrlAndWhy) {
  FakeHttpClient nobody;  // answers nothing, as a name that does not resolve
  AcmeClient client(nobody, Options("https://nowhere.test/dir"));
  client.SetAccountKey(*key_, {});
  try {
    client.Register({});
    FAIL() << "registered";
  } catch (const AcmeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot reach the ACME server (https://nowhere.test/dir): The server name or address "
              "could not be resolved");
  }
}

TEST_F(AcmeClientTest, FinalizeOfAnOrderNobodySubmittedEndsAtOnceWithThePendingText) {
  answers_["https://acme.test/account"] = {AccountCreated()};
  answers_["https://acme.test/order/1"] = {Reply(
      200,
      R"({"status":"pending","identifiers":[{"type":"dns","value":"a.example"}],)"
      R"("authorizations":["https://acme.test/authz/1"],"finalize":"https://acme.test/fin/1"})")};
  answers_["https://acme.test/authz/1"] = {Reply(
      200,
      R"({"status":"pending","identifier":{"type":"dns","value":"a.example"},"challenges":[)"
      R"({"type":"dns-01","url":"https://acme.test/chall/1","status":"pending","token":"t"}]})")};
  AcmeOptions options = options_;
  options.pollLimit = std::chrono::seconds(600);  // a wait would outlast the test's time-out
  AcmeClient client(http_, options);
  client.SetAccountKey(*key_, {});
  client.Register({});
  try {
    client.Finalize("https://acme.test/order/1", GenerateRsaKeyPem(1024, {}), {});
    FAIL() << "finalized";
  } catch (const AcmeError& e) {
    EXPECT_EQ(std::string(e.what()), "Call FinalizeDomain when the Challenges are processed");
  }
  EXPECT_TRUE(PostsTo("https://acme.test/fin/1").empty());
}

// The names of the certificate request come from the server's order when this client did not
// make it (finalising in a later run). A name that is no DNS name must not reach the request: it
// would put names nobody asked for into it, and some ("dirName:") crashed the client.
TEST_F(AcmeClientTest, FinalizeRefusesOrderNamesThatAreNoDnsNames) {
  for (const char* name : {"b.example,dirName:sect", "b.example,IP:10.0.0.1",
                           "b.example,email:copy", "b.example,otherName:1.2.3.4;UTF8:x"}) {
    SCOPED_TRACE(name);
    answers_.clear();
    answers_["https://acme.test/account"] = {AccountCreated()};
    answers_["https://acme.test/order/1"] = {
        Reply(200, R"({"status":"ready","identifiers":[{"type":"dns","value":"a.example"},)"
                   R"({"type":"dns","value":")" +
                       std::string(name) +
                       R"("}],"authorizations":[],"finalize":"https://acme.test/fin/1"})")};
    AcmeClient client(http_, options_);
    client.SetAccountKey(*key_, {});
    client.Register({});
    try {
      client.Finalize("https://acme.test/order/1", *key_, {});
      ADD_FAILURE() << "finalized";
    } catch (const AcmeError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_TRUE(PostsTo("https://acme.test/fin/1").empty());
  }
}

TEST(AcmeKeys, GeneratedKeysAreRsaPkcs8AndEncryptedWhenAPasswordIsGiven) {
  const std::string clear = GenerateRsaKeyPem(1024, {});
  const std::string locked = GenerateRsaKeyPem(1024, "secret");
  EXPECT_TRUE(clear.starts_with("-----BEGIN PRIVATE KEY-----"));
  EXPECT_TRUE(locked.starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
}

TEST_F(AcmeClientTest, RenewalInformationOnlyWhereTheDirectoryOffersIt) {
  constexpr const char* kAriDirectory = "https://acme.test/ari-dir";
  constexpr const char* kId = "aYhba4dGQEHhs3uEe6CuLN4ByNQ.AIdlQyE";
  const std::string kInfo = std::string("https://acme.test/renewal-info/") + kId;
  answers_[kAriDirectory] = {Reply(
      200,
      R"({"newNonce":"https://acme.test/nonce","newAccount":"https://acme.test/account",)"
      R"("newOrder":"https://acme.test/order","renewalInfo":"https://acme.test/renewal-info"})")};
  answers_["https://acme.test/account"] = {AccountCreated()};
  answers_["https://acme.test/order"] = {Reply(
      201,
      R"({"status":"ready","identifiers":[{"type":"dns","value":"a.test"}],"authorizations":[]})",
      {{"Location", "https://acme.test/order/1"}})};
  answers_[kInfo] = {Reply(
      200,
      R"({"suggestedWindow":{"start":"2027-01-20T00:00:00Z","end":"2027-01-22T12:00:00+00:00"}})")};

  // A directory without it: nothing is asked, and no order names a certificate it replaces
  // (a server that does not know the field may refuse the order).
  AcmeClient plain(http_, options_);
  plain.SetAccountKey(*key_, {});
  EXPECT_FALSE(plain.OffersRenewalInfo());
  EXPECT_FALSE(plain.RenewalInfo(kId));
  plain.Register({});
  plain.NewOrder({"a.test"}, kId);
  ASSERT_EQ(PostsTo("https://acme.test/order").size(), 1u);
  EXPECT_EQ(ParseJson(PostsTo("https://acme.test/order")[0].payload).Find("replaces"), nullptr);

  AcmeClient offering(http_, Options(kAriDirectory));
  offering.SetAccountKey(*key_, {});
  const auto window = offering.RenewalInfo(kId);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->start, *ParseRfc3339("2027-01-20T00:00:00Z"));
  EXPECT_EQ(window->end, *ParseRfc3339("2027-01-22T12:00:00Z"));
  const auto sent = http_.Sent();
  const auto asked =
      std::find_if(sent.begin(), sent.end(), [&](const HttpRequest& r) { return r.url == kInfo; });
  ASSERT_NE(asked, sent.end());
  EXPECT_EQ(asked->method, "GET");  // unauthenticated: no account key is needed to ask
  offering.Register({});
  offering.NewOrder({"a.test"}, kId);
  ASSERT_EQ(PostsTo("https://acme.test/order").size(), 2u);
  EXPECT_EQ(ParseJson(PostsTo("https://acme.test/order")[1].payload).String("replaces"), kId);

  // A successor already on record (a run that stopped after its order): ordered again without
  // naming it, or no renewal would ever go through; any other refusal stands.
  const HttpResult created = Reply(
      201,
      R"({"status":"ready","identifiers":[{"type":"dns","value":"a.test"}],"authorizations":[]})",
      {{"Location", "https://acme.test/order/2"}});
  answers_["https://acme.test/order"] = {
      Reply(409,
            R"({"type":"urn:ietf:params:acme:error:alreadyReplaced","detail":"already replaced"})"),
      created};
  EXPECT_EQ(offering.NewOrder({"a.test"}, kId).url, "https://acme.test/order/2");
  ASSERT_EQ(PostsTo("https://acme.test/order").size(), 4u);
  EXPECT_EQ(ParseJson(PostsTo("https://acme.test/order")[2].payload).String("replaces"), kId);
  EXPECT_EQ(ParseJson(PostsTo("https://acme.test/order")[3].payload).Find("replaces"), nullptr);
  answers_["https://acme.test/order"] = {
      Reply(400, R"({"type":"urn:ietf:params:acme:error:malformed","detail":"no"})"), created};
  EXPECT_THROW(offering.NewOrder({"a.test"}, kId), AcmeError);
  EXPECT_EQ(PostsTo("https://acme.test/order").size(), 5u);

  const struct {
    const char* what;
    HttpResult answer;
    const char* error;
  } refused[] = {
      {"no window", Reply(200, R"({"explanationURL":"https://acme.test/why"})"),
       "holds no valid suggestedWindow"},
      {"end before start",
       Reply(
           200,
           R"({"suggestedWindow":{"start":"2027-01-22T00:00:00Z","end":"2027-01-20T00:00:00Z"}})"),
       "holds no valid suggestedWindow"},
      {"not a time",
       Reply(200, R"({"suggestedWindow":{"start":"soon","end":"2027-01-20T00:00:00Z"}})"),
       "holds no valid suggestedWindow"},
      {"not found", Reply(404, R"({"type":"urn:ietf:params:acme:error:malformed"})"),
       "answered 404"},
  };
  for (const auto& c : refused) {
    answers_[kInfo] = {c.answer};
    try {
      offering.RenewalInfo(kId);
      ADD_FAILURE() << c.what;
    } catch (const AcmeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace corvane::certificates::acme
