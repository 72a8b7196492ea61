// corvane-cert renew in the process, over fakes: the CA's renewal window from a scripted server,
// what a run does with folders and records it cannot use, the command line's refusals, and the
// daily task it registers. The orders themselves run against pebble (AcmePebbleTest).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include "CertTestSupport.h"
#include "app/CertCommand.h"
#include "app/RenewalTask.h"
#include "certificates/acme/AcmeProtocol.h"
#include "certificates/acme/Renewal.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeElevation.h"
#include "fakes/FakeTaskScheduler.h"
#include "fakes/FakeWriteAccess.h"
#include "scheduler/TaskXml.h"

namespace corvane::testing {
namespace {

using certificates::acme::OrderRecord;
using platform::HttpRequest;
using platform::HttpResult;

// A port nobody listens on now: the cases run side by side, and each renewal that gets as far as
// its challenge opens a listener on the record's port, which port 80 cannot be for all of them.
int FreePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (probe >= 0) close(probe);
  return port;
}

// Hands the command a client that forwards to the test's fake, which outlives the run.
class Forwarding : public platform::HttpClient {
 public:
  // Holding a reference rather than the fake itself means that destroying the client the command
  // owns leaves the fake and its list of sent requests intact for the assertions after the run.
  explicit Forwarding(platform::HttpClient& to) : to_(to) {}
  HttpResult Get(const std::string& url, const platform::HttpRequestOptions& options,
                 std::stop_token stop) override {
    return to_.Get(url, options, stop);
  }
  HttpResult Send(const HttpRequest& request, const platform::HttpRequestOptions& options,
                  std::stop_token stop) override {
    return to_.Send(request, options, stop);
  }

 private:
  platform::HttpClient& to_;
};

// Turns unpadded base64url, the encoding of JWS fields, into bytes: it maps the two differing
// characters back to plain base64, restores the padding and decodes. For "YQ" the length is 2, so
// two "=" are added, "YQ==" decodes to three bytes, and cutting two of them leaves "a".
std::string Base64UrlDecode(std::string text) {
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  // The outer modulo keeps a length that is already a multiple of four from getting four padding
  // characters: (4 - 0) % 4 is 0, while a length of 7 gives 1.
  const std::size_t padding = (4 - text.size() % 4) % 4;
  text.append(padding, '=');
  // Decoding writes three bytes for four characters, so a buffer as long as the text has room to
  // spare.
  std::string out(text.size(), '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  // EVP_DecodeBlock counts the bytes that stand for padding in its result, as zeros. They have to
  // be cut off here, or the JSON parser would be handed trailing NUL bytes.
  out.resize(static_cast<std::size_t>(std::max(length, 0)) - padding);
  return out;
}

// Builds a scripted answer from the fake's Ok result with another status. The headers are assigned
// as a whole, so a reply carries just those passed here.
HttpResult Reply(int status, std::string body, platform::HttpHeaders headers = {}) {
  HttpResult result = FakeHttpClient::Ok(std::move(body), status);
  result.headers = std::move(headers);
  return result;
}

constexpr const char* kDirectory = "https://acme.test/dir";

class RenewCommandTest : public CertFolderTest {
 protected:
  void SetUp() override {
    CertFolderTest::SetUp();
    http_.Handle([this](const HttpRequest& request) -> std::optional<HttpResult> {
      if (request.url == kDirectory)
        return Reply(
            200,
            R"({"newNonce":"https://acme.test/nonce","newAccount":"https://acme.test/account",)"
            R"("newOrder":"https://acme.test/order","renewalInfo":"https://acme.test/ari"})");
      if (request.url == "https://acme.test/nonce") return Reply(200, "", {{"Replay-Nonce", "n"}});
      if (request.url == "https://acme.test/account")
        return Reply(201, "{}", {{"Location", "https://acme.test/acct/1"}, {"Replay-Nonce", "n"}});
      if (request.url.starts_with("https://acme.test/ari/")) return Reply(200, window_);
      return Reply(
          403, R"({"type":"urn:ietf:params:acme:error:unauthorized","detail":"no orders today"})",
          {{"Replay-Nonce", "n"}});
    });
    seams_.http = [this] { return std::make_unique<Forwarding>(http_); };
    seams_.scheduler = &scheduler_;
    seams_.elevation = &elevation_;
    seams_.writeAccess = &access_;
    seams_.programPath = "C:\\Tools\\Corvane\\corvane-cert.exe";
    certs_ = folder_ / "certs";
    std::filesystem::create_directories(certs_);
  }

  // A certificate for a.test, 90 days from now, from a CA with a key identifier; its record.
  void Recorded(const std::string& stem = "a.test") {
    const auto run = RunShell(
        "cd " + Quote(folder_) +
        " && openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=CA -keyout ca.key -out "
        "ca.pem "
        "-addext subjectKeyIdentifier=hash 2>/dev/null"
        " && openssl req -newkey rsa:2048 -nodes -subj /CN=a.test -keyout certs/" +
        stem +
        ".key -out leaf.csr 2>/dev/null && printf 'authorityKeyIdentifier=keyid\\n' > leaf.ext" +
        " && openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 90 "
        "-extfile leaf.ext -out certs/" +
        stem + ".crt 2>/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    OrderRecord record;
    record.names = {stem};
    record.directory = kDirectory;
    record.accountKey = "account.key";
    record.httpPort = FreePort();
    WriteFile("certs/" + stem + ".order.json", certificates::acme::OrderRecordJson(record));
    WriteFile("certs/account.key", certificates::acme::GenerateRsaKeyPem(2048, {}));
  }

  // Clears both streams first, so what a test finds in out_ and err_ belongs to the latest run
  // alone. Standard input is empty: a command that waited for an answer would get end of file.
  int Run(std::vector<std::string> arguments) {
    out_.str({});
    err_.str({});
    std::istringstream in;
    return certcli::RunCertCommand(arguments, out_, err_, in, seams_);
  }
  // Collects the bodies of the POST requests to one URL since the test began, not since the last
  // Run.
  std::vector<std::string> PostedTo(const std::string& url) const {
    std::vector<std::string> bodies;
    for (const auto& request : http_.Sent())
      if (request.method == "POST" && request.url == url) bodies.push_back(request.body);
    return bodies;
  }

  FakeHttpClient http_;
  FakeTaskFolders scheduler_;
  FakeElevation elevation_;
  FakeWriteAccess access_;
  certcli::CertCommandSeams seams_;
  // The body of the renewal information reply, sent with status 200 even when it is not JSON.
  std::string window_;
  std::filesystem::path certs_;
  std::ostringstream out_, err_;
};

TEST_F(RenewCommandTest, TheCasRenewalWindowDecidesForAFreshCertificate) {
  // With 90 days ahead of it the certificate is not due by its lifetime, so a renewal in this test
  // can come from the window alone.
  Recorded();
  const std::string certificate = ReadFile(certs_ / "a.test.crt");
  const std::string key = ReadFile(certs_ / "a.test.key");
  const auto facts = certificates::acme::ReadCertificateFacts(certificate);

  // A window months ahead: nothing is ordered, and the run says when it will be due.
  window_ = R"({"suggestedWindow":{"start":"2099-01-01T00:00:00Z","end":"2099-01-01T00:00:00Z"}})";
  EXPECT_EQ(Run({"renew", certs_.string()}), certcli::kExitDone) << err_.str();
  EXPECT_NE(err_.str().find("a.test: current until"), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(PostedTo("https://acme.test/order").empty());

  // A window that has passed (the CA plans to revoke it): renewed now, naming the one it
  // replaces. This server refuses the order: the old pair stays, and the failure is listed.
  window_ = R"({"suggestedWindow":{"start":"2020-01-01T00:00:00Z","end":"2020-01-02T00:00:00Z"}})";
  EXPECT_EQ(Run({"renew", certs_.string()}), certcli::kExitFailed);
  EXPECT_NE(err_.str().find("a.test: renewing: the CA's renewal window has begun."),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("1 failure:\n  a.test: no orders today"), std::string::npos)
      << err_.str();
  // The count covers both runs so far: the first ordered nothing, and the second did not repeat
  // the order after the refusal.
  const auto orders = PostedTo("https://acme.test/order");
  ASSERT_EQ(orders.size(), 1u);
  // A signed ACME request is a JSON object whose payload is itself base64url-encoded JSON, so it
  // takes two parses to reach "replaces".
  const auto body = certificates::acme::ParseJson(orders[0]);
  const auto payload = certificates::acme::ParseJson(Base64UrlDecode(body.String("payload")));
  EXPECT_EQ(payload.String("replaces"), facts.renewalId);
  EXPECT_EQ(ReadFile(certs_ / "a.test.crt"), certificate);
  EXPECT_EQ(ReadFile(certs_ / "a.test.key"), key);
  // The exact set of names shows that the failed renewal left no half-written chain or new key in
  // the folder.
  EXPECT_EQ(Entries(certs_), (std::set<std::string>{"a.test.crt", "a.test.key", "a.test.order.json",
                                                    "account.key"}));

  // A server whose renewal information fails leaves the decision to the lifetime: current.
  window_ = "not json";
  EXPECT_EQ(Run({"renew", certs_.string()}), certcli::kExitDone) << err_.str();
  EXPECT_NE(err_.str().find("a.test: no renewal information"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("a.test: current until"), std::string::npos) << err_.str();
}

TEST_F(RenewCommandTest, FoldersAndRecordsItCannotUse) {
  EXPECT_EQ(Run({"renew", (folder_ / "missing").string()}), certcli::kExitFailed);
  EXPECT_NE(err_.str().find("missing does not exist."), std::string::npos) << err_.str();
  EXPECT_EQ(Run({"renew", certs_.string()}), certcli::kExitFailed);
  EXPECT_NE(err_.str().find("No order records in"), std::string::npos) << err_.str();

  // A broken record and a record whose certificate is gone: each is listed, the run goes on.
  Recorded("b.test");
  std::filesystem::remove(certs_ / "b.test.crt");
  WriteFile("certs/broken.order.json",
            R"({"names":["c.test"],"challenge":"http-01","directory":"http://clear/dir"})");
  window_ = R"({"suggestedWindow":{"start":"2099-01-01T00:00:00Z","end":"2099-01-01T00:00:00Z"}})";
  EXPECT_EQ(Run({"renew", certs_.string()}), certcli::kExitFailed);
  const std::string err = err_.str();
  EXPECT_NE(err.find("b.test: renewing: its certificate is missing."), std::string::npos) << err;
  EXPECT_NE(
      err.find(
          "2 failures:\n  b.test: no orders today (unauthorized)\n  broken.order.json: The order "
          "record " +
          (certs_ / "broken.order.json").string() + ": its directory"),
      std::string::npos)
      << err;
}

// A record that acme would never have written is refused by its file's name before the CA is
// asked anything: a port in quotes no longer listens on 80, a record cut short is not taken for
// a bad reply of the server.
TEST_F(RenewCommandTest, ARecordOfTheWrongShapeIsRefusedByNameBeforeTheServerIsAsked) {
  Recorded();
  const std::string whole = ReadFile(certs_ / "a.test.order.json");
  std::string quotedPort = whole;
  const std::size_t portAt = quotedPort.find("\"httpPort\": ");
  quotedPort.replace(portAt, quotedPort.find(',', portAt) - portAt, "\"httpPort\": \"34353\"");
  const struct {
    std::string record;
    std::string problem;
  } cases[] = {
      {quotedPort, R"(: its httpPort must be a number, not a string ("34353").)"},
      {whole.substr(0, whole.size() / 2), " is not valid JSON ("},
  };
  for (const auto& c : cases) {
    WriteFile("certs/a.test.order.json", c.record);
    const std::size_t sent = http_.Sent().size() + http_.Requests().size();
    EXPECT_EQ(Run({"renew", certs_.string(), "--force"}), certcli::kExitFailed);
    const std::string expected = "1 failure:\n  a.test.order.json: The order record " +
                                 (certs_ / "a.test.order.json").string() + c.problem;
    EXPECT_NE(err_.str().find(expected), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find("server's reply"), std::string::npos) << err_.str();
    EXPECT_EQ(http_.Sent().size() + http_.Requests().size(), sent) << "the CA was asked";
  }
}

// A record named after the account's key file ("account.order.json", planted or copied in)
// would renew its certificate into account.key: refused before the CA is asked anything.
TEST_F(RenewCommandTest, ARecordWhoseKeyWouldBeTheAccountKeyIsNotRenewed) {
  Recorded();
  std::filesystem::remove(certs_ / "a.test.order.json");
  const std::string accountKey = ReadFile(certs_ / "account.key");
  for (const std::string stem : {"account", "Account"}) {
    SCOPED_TRACE(stem);
    OrderRecord planted;
    planted.names = {"a.test"};
    planted.directory = kDirectory;
    planted.accountKey = "account.key";
    WriteFile("certs/" + stem + ".order.json", certificates::acme::OrderRecordJson(planted));
    const std::size_t asked = http_.Sent().size() + http_.Requests().size();
    EXPECT_EQ(Run({"renew", certs_.string(), "--force"}), certcli::kExitFailed);
    EXPECT_NE(err_.str().find("The order record " + stem + ".order.json is not renewed: its key " +
                              (certs_ / (stem + ".key")).string() +
                              " would be written over the ACME account key " +
                              (certs_ / "account.key").string() + "."),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(ReadFile(certs_ / "account.key"), accountKey);
    EXPECT_EQ(http_.Sent().size() + http_.Requests().size(), asked) << "the CA was asked";
    std::filesystem::remove(certs_ / (stem + ".order.json"));
  }
}

TEST_F(RenewCommandTest, CommandLinesItRefuses) {
  const struct {
    std::vector<std::string> arguments;
    const char* problem;
  } cases[] = {
      {{"renew"}, "the DIR is missing"},
      {{"renew", ""}, "the DIR is missing"},
      {{"renew", "d", "--schedule", "--unschedule"},
       "--schedule and --unschedule exclude each other"},
      {{"renew", "d", "--force", "--schedule"}, "--force is for one run, not for a schedule"},
      {{"renew", "d", "--unschedule", "--then-restart", "Web"},
       "--unschedule takes no --then-restart"},
      {{"renew", "d", "--then-restart="}, "--then-restart needs a service name"},
      {{"renew", "d", "--then-restart"}, "--then-restart needs a value"},
      {{"renew", "d", "--force=yes"}, "--force takes no value"},
      {{"renew", "d", "--out", "x"}, "unknown option --out for renew"},
      {{"renew", "d", "e"}, "unexpected argument \"e\""},
      {{"renew", "d", "--schedule", "--scheduled"},
       "--scheduled marks the daily task's own runs, not its registration"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.arguments), certcli::kExitUsage) << c.problem;
    EXPECT_TRUE(err_.str().starts_with(std::string("corvane-cert: ") + c.problem + "\n"))
        << err_.str();
  }
}

TEST_F(RenewCommandTest, ScheduleRegistersOneDailyTaskPerFolder) {
  EXPECT_EQ(Run({"renew", certs_.string(), "--schedule"}), certcli::kExitFailed);
  EXPECT_NE(err_.str().find("No order records in"), std::string::npos);
  EXPECT_TRUE(scheduler_.folders["\\"].empty());

  Recorded();
  elevation_.elevated = true;
  const std::string name = certcli::RenewalTaskName(certs_.string());
  const std::string own = "C:\\Tools\\Corvane\\corvane-cert.exe";
  const struct {
    std::vector<std::string> extra;
    std::string arguments;
    scheduler::RunLevel level;
    std::string program;
  } cases[] = {
      {{}, "renew " + certs_.string() + " --scheduled", scheduler::RunLevel::LeastPrivilege, own},
      {{"--then-restart", "Apache2.4"},
       "renew " + certs_.string() + " --scheduled --then-restart Apache2.4",
       scheduler::RunLevel::HighestAvailable, access_.copyPath},
      // A service name cannot smuggle an option or a second command into the task's line.
      {{"--then-restart", "Web\" --force & calc \""},
       "renew " + certs_.string() + " --scheduled --then-restart \"Web\\\" --force & calc \\\"\"",
       scheduler::RunLevel::HighestAvailable, access_.copyPath},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"renew", certs_.string(), "--schedule"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(Run(arguments), certcli::kExitDone) << err_.str();
    EXPECT_NE(err_.str().find("Registered the daily task \"" + name + "\" at "), std::string::npos);
    ASSERT_EQ(scheduler_.folders["\\"].size(), 1u);
    const auto& task = scheduler_.folders["\\"].at(name);
    EXPECT_EQ(task.account.logonType, platform::TaskLogonType::InteractiveToken);
    const auto definition = scheduler::ReadTaskFile(task.info.xml).definition;
    const auto& run = definition.actions->items.at(0);
    EXPECT_EQ(run.command, c.program);
    EXPECT_EQ(run.arguments, c.arguments);
    EXPECT_EQ(definition.principals->items.at(0).runLevel, c.level);
    const auto& daily = definition.triggers->items.at(0);
    EXPECT_EQ(daily.kind, scheduler::TriggerKind::Daily);
    EXPECT_EQ(daily.daysInterval, 1);
    EXPECT_TRUE(definition.settings->startWhenAvailable.value_or(false));
  }
  // The same folder written another way replaces the same task.
  ASSERT_EQ(Run({"renew", certs_.string() + "/", "--schedule"}), certcli::kExitDone) << err_.str();
  EXPECT_EQ(scheduler_.folders["\\"].size(), 1u);
  // Another folder gets a task of its own.
  EXPECT_NE(certcli::RenewalTaskName(certs_.string() + "2"), name);
  EXPECT_EQ(certcli::RenewalTaskName("C:\\Certs"), certcli::RenewalTaskName("c:/certs"));

  ASSERT_EQ(Run({"renew", certs_.string(), "--unschedule"}), certcli::kExitDone) << err_.str();
  EXPECT_EQ(err_.str(), "Removed the daily task \"" + name + "\".\n");
  EXPECT_TRUE(scheduler_.folders["\\"].empty());
  ASSERT_EQ(Run({"renew", certs_.string(), "--unschedule"}), certcli::kExitDone) << err_.str();
  EXPECT_NE(err_.str().find("No daily renewal task for"), std::string::npos) << err_.str();
}


// Another user who can write to the folder (C:\certs inherits that from C:\) plants a record:
// names of their choice, ordered on the owner's account, from their server, reading a file of
// their choice as the CA bundle. An elevated run, the daily task's run and the registration of
// that task refuse it, and say which path others can change and who.
TEST_F(RenewCommandTest, PlantedRecordsAreRefusedWhenElevatedOrScheduled) {
  Recorded();
  std::filesystem::create_directories(folder_ / "elsewhere");
  const auto secret = WriteFile("elsewhere/secret.txt", "not for them");
  OrderRecord planted;
  planted.names = {"evil.test"};
  planted.directory = kDirectory;
  planted.accountKey = "account.key";
  planted.caBundle = secret.string();
  WriteFile("certs/zz-evil.order.json", certificates::acme::OrderRecordJson(planted));
  const auto recordFile = certs_ / "a.test.order.json";
  const auto evil = certs_ / "zz-evil.order.json";
  const std::vector<std::string> users{"BUILTIN\\Users: write, append"};
  const struct {
    const char* what;
    bool elevated;
    std::vector<std::string> arguments;
    std::filesystem::path open;  // what others can change
    std::string refusal;         // empty: the run goes on to the records
  } cases[] = {
      {"the folder, elevated", true, {"renew", certs_.string()}, certs_,
       "Refused: other accounts can change the folder " + certs_.string() +
           " (BUILTIN\\Users: write, append)"},
      {"the folder, scheduled", false, {"renew", certs_.string(), "--scheduled"}, certs_,
       "Refused: other accounts can change the folder " + certs_.string()},
      {"the folder, when scheduling", false, {"renew", certs_.string(), "--schedule"}, certs_,
       "Refused: other accounts can change the folder " + certs_.string()},
      {"a record, scheduled", false, {"renew", certs_.string(), "--scheduled"}, evil,
       "Refused: other accounts can change the order record " + evil.string()},
      {"a record, when scheduling", false, {"renew", certs_.string(), "--schedule"}, recordFile,
       "Refused: other accounts can change the order record " + recordFile.string()},
      {"the account key, elevated", true, {"renew", certs_.string()}, certs_ / "account.key",
       "Refused: other accounts can change " + (certs_ / "account.key").string() +
           ", the record's account key"},
      // The bundle lies outside the folder: its own folder must be closed to others too.
      {"the bundle's folder, scheduled", false, {"renew", certs_.string(), "--scheduled"},
       secret.parent_path(),
       "Refused: other accounts can change the folder " + secret.parent_path().string() + " of " +
           secret.string() + ", the record's CA bundle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    access_.writers = {{c.open.lexically_normal(), users}};
    elevation_.elevated = c.elevated;
    EXPECT_EQ(Run(c.arguments), certcli::kExitFailed);
    EXPECT_NE(err_.str().find(c.refusal), std::string::npos) << err_.str();
    EXPECT_TRUE(PostedTo("https://acme.test/order").empty()) << err_.str();
    EXPECT_TRUE(scheduler_.folders["\\"].empty());
  }
}

TEST_F(RenewCommandTest, UnscheduleRemovesTheTaskOfAFolderThatIsGone) {
  Recorded();
  ASSERT_EQ(Run({"renew", certs_.string(), "--schedule"}), certcli::kExitDone) << err_.str();
  const std::string name = certcli::RenewalTaskName(certs_.string());
  std::filesystem::remove_all(certs_);
  EXPECT_EQ(Run({"renew", certs_.string(), "--unschedule"}), certcli::kExitDone) << err_.str();
  EXPECT_EQ(err_.str(), "Removed the daily task \"" + name + "\".\n");
  EXPECT_TRUE(scheduler_.folders["\\"].empty());
}

// Whatever an unelevated process of the user can replace must not be what a task with the
// highest privileges starts: that would be an elevation for malware, every day.
TEST_F(RenewCommandTest, AnElevatedTaskNeverRunsAProgramFromTheUsersProfile) {
  Recorded();
  const std::string profile = "C:\\Users\\alice";
  seams_.programPath = profile + "\\AppData\\Local\\Programs\\Corvane\\corvane-cert.exe";
  const std::vector<std::string> schedule{"renew", certs_.string(), "--schedule",
                                          "--then-restart", "Apache2.4"};

  // Not elevated: refused, with the way out; nothing is registered or copied.
  EXPECT_EQ(Run(schedule), certcli::kExitFailed);
  EXPECT_NE(err_.str().find("Run this from an elevated prompt"), std::string::npos) << err_.str();
  EXPECT_TRUE(scheduler_.folders["\\"].empty());
  EXPECT_TRUE(access_.copied.empty());

  // Elevated, but the copy cannot be made (a folder someone made before us): refused too.
  elevation_.elevated = true;
  access_.copyError = "C:\\ProgramData\\Corvane is there already, and not only administrators";
  EXPECT_EQ(Run(schedule), certcli::kExitFailed);
  EXPECT_NE(err_.str().find("Cannot put a copy of " + seams_.programPath +
                            " where only administrators can change it: " + access_.copyError),
            std::string::npos)
      << err_.str();
  EXPECT_TRUE(scheduler_.folders["\\"].empty());

  access_.copyError.clear();
  ASSERT_EQ(Run(schedule), certcli::kExitDone) << err_.str();
  EXPECT_EQ(access_.copied, (std::vector<std::filesystem::path>{seams_.programPath}));
  const auto& task = scheduler_.folders["\\"].at(certcli::RenewalTaskName(certs_.string()));
  // The profile's program is named only in the description, for the uninstaller of that copy.
  const std::string actions = task.info.xml.substr(task.info.xml.find("<Actions"));
  EXPECT_EQ(actions.find(profile), std::string::npos) << task.info.xml;
  const auto definition = scheduler::ReadTaskFile(task.info.xml).definition;
  EXPECT_NE(definition.registrationInfo->description->find(" Registered by " +
                                                           seams_.programPath + "."),
            std::string::npos);
  EXPECT_EQ(definition.principals->items.at(0).runLevel, scheduler::RunLevel::HighestAvailable);
  const auto& run = definition.actions->items.at(0);
  EXPECT_EQ(run.command, access_.copyPath);
  EXPECT_EQ(run.workingDirectory, "C:\\ProgramData\\Corvane\\bin");
}

}  // namespace
}  // namespace corvane::testing
