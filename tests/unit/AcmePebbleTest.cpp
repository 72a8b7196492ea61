// corvane-cert acme and revoke against a real ACME server: Debian's pebble on loopback, with
// challtestsrv as its DNS (every name resolves to 127.0.0.1) and its TLS certificate from a CA
// the test makes. Pebble refuses 5 % of good nonces by default, so the runs also go through the
// client's badNonce retries.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <streambuf>

#include "CertTestSupport.h"
#include "app/CertCommand.h"
#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/Renewal.h"
#include "fakes/FakeServiceControlManager.h"
#include "platform/HttpClient.h"

namespace corvane::testing {
namespace {

using namespace certificates::acme;

bool SomethingListensOn(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Standard input for --dns-manual: when the command waits for its line, the records it printed
// are set in challtestsrv first.
class SettingRecordsInput : public std::streambuf {
 public:
  explicit SettingRecordsInput(std::function<void()> beforeLine)
      : beforeLine_(std::move(beforeLine)) {}

 protected:
  int_type underflow() override {
    if (given_) return traits_type::eof();
    given_ = true;
    beforeLine_();
    setg(&newline_, &newline_, &newline_ + 1);
    return traits_type::to_int_type(newline_);
  }

 private:
  std::function<void()> beforeLine_;
  char newline_ = '\n';
  bool given_ = false;
};

class AcmePebbleTest : public CertFolderTest {
 protected:
  static void SetUpTestSuite() {
    server_ =
        new std::filesystem::path(std::filesystem::temp_directory_path() /
                                  ("corvane-pebble-" + std::to_string(std::random_device()())));
    const auto started = RunShell(Script() + " start " + Quote(*server_));
    env_ = new std::map<std::string, std::string>;
    std::istringstream lines(CertFolderTest::ReadFile(*server_ / "env"));
    for (std::string line; std::getline(lines, line);)
      if (const auto equals = line.find('='); equals != std::string::npos)
        (*env_)[line.substr(0, equals)] = line.substr(equals + 1);
    startError_ =
        new std::string(started.exitCode == 0 ? "" : "pebble did not start: " + started.err);
  }
  static void TearDownTestSuite() {
    RunShell(Script() + " stop " + Quote(*server_));
    std::filesystem::remove_all(*server_);
    delete server_;
    delete env_;
    delete startError_;
  }
  void SetUp() override {
    CertFolderTest::SetUp();
    ASSERT_EQ(*startError_, "");
  }

  static std::string Script() {
    return Quote(std::filesystem::path(CORVANE_TEST_DATA) / ".." / "support" / "pebble.sh");
  }
  static std::string Env(const std::string& name) { return env_->at(name); }
  static int HttpPort() { return std::stoi(Env("HTTP_PORT")); }

  // The command line of an order against pebble, trusted unless told otherwise.
  std::vector<std::string> Order(const std::string& domain, const std::filesystem::path& out,
                                 bool trusted = true) const {
    std::vector<std::string> arguments{"acme",        domain,
                                       "--contact",   "ops@corvane.test",
                                       "--out",       out.string(),
                                       "--directory", Env("PEBBLE_URL"),
                                       "--http-port", std::to_string(HttpPort())};
    if (trusted) arguments.insert(arguments.end(), {"--ca-bundle", Env("PEBBLE_CA")});
    return arguments;
  }
  static std::string CommandLine(const std::vector<std::string>& arguments) {
    std::string line = Quote(CORVANE_CERT_EXE);
    for (const auto& argument : arguments) line += " " + Quote(argument);
    return line;
  }

  // Whether pebble knows an account for the key (looked up, never created).
  static bool AccountExists(const std::string& accountKeyPem) {
    auto http = platform::CreateSystemHttpClient();
    AcmeOptions options;
    options.directoryUrl = Env("PEBBLE_URL");
    options.caBundlePem = ReadFile(Env("PEBBLE_CA"));
    AcmeClient client(*http, options);
    client.SetAccountKey(accountKeyPem, {});
    try {
      client.FindAccount();
      return true;
    } catch (const AcmeError& e) {
      EXPECT_NE(std::string(e.what()).find("accountDoesNotExist"), std::string::npos) << e.what();
      return false;
    }
  }

  static std::filesystem::path* server_;
  static std::map<std::string, std::string>* env_;
  static std::string* startError_;
};
std::filesystem::path* AcmePebbleTest::server_ = nullptr;
std::map<std::string, std::string>* AcmePebbleTest::env_ = nullptr;
std::string* AcmePebbleTest::startError_ = nullptr;

TEST_F(AcmePebbleTest, HttpOrderForTwoNamesThenRevocation) {
  const auto out = folder_ / "out";
  auto arguments = Order("shop.corvane.test", out);
  arguments.insert(arguments.end(), {"--alt", "www.corvane.test"});
  const auto run = RunShell(CommandLine(arguments));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, (out / "shop.corvane.test.crt").string() + "\n" +
                         (out / "shop.corvane.test.key").string() + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(SomethingListensOn(HttpPort()));

  // The chain, leaf first, verifies to pebble's root and names both; the key is the leaf's.
  const auto chain = out / "shop.corvane.test.crt";
  const auto root = RunShell("curl -sf --cacert " + Quote(Env("PEBBLE_CA")) + " " +
                             Env("PEBBLE_MANAGEMENT") + "/roots/0");
  ASSERT_EQ(root.exitCode, 0);
  const auto rootFile = WriteFile("root.pem", root.out);
  const auto verified = RunShell("openssl verify -CAfile " + Quote(rootFile) + " -untrusted " +
                                 Quote(chain) + " " + Quote(chain));
  EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
  const auto names =
      RunShell("openssl x509 -in " + Quote(chain) + " -noout -subject -ext subjectAltName");
  EXPECT_NE(names.out.find("subject=CN = shop.corvane.test\n"), std::string::npos) << names.out;
  EXPECT_NE(names.out.find("DNS:shop.corvane.test"), std::string::npos) << names.out;
  EXPECT_NE(names.out.find("DNS:www.corvane.test"), std::string::npos) << names.out;
  const auto leafKey = RunShell("openssl x509 -in " + Quote(chain) + " -noout -pubkey");
  const auto domainKey =
      RunShell("openssl pkey -in " + Quote(out / "shop.corvane.test.key") + " -pubout");
  EXPECT_EQ(leafKey.out, domainKey.out);
  EXPECT_EQ(std::filesystem::status(out / "account.key").permissions() &
                std::filesystem::perms::others_all,
            std::filesystem::perms::none);

  const std::vector<std::string> revoke{"revoke",          chain.string(), "--directory",
                                        Env("PEBBLE_URL"), "--ca-bundle",  Env("PEBBLE_CA")};
  const auto revoked = RunShell(CommandLine(revoke));
  EXPECT_EQ(revoked.exitCode, 0) << revoked.err;
  EXPECT_EQ(revoked.out, "");
  const auto again = RunShell(CommandLine(revoke));
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err, "Certificate has already been revoked. (alreadyRevoked)\n");
}

TEST_F(AcmePebbleTest, DnsOrderForAWildcardWithTheRecordsSetWhenAsked) {
  const auto out = folder_ / "out";
  auto arguments = Order("*.Wild.corvane.test", out);
  arguments.push_back("--dns-manual");
  std::ostringstream stdout_, stderr_;
  std::vector<std::string> printed;
  SettingRecordsInput input([&] {
    std::istringstream lines(stderr_.str());
    auto http = platform::CreateSystemHttpClient();
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name, type, value;
      if (!(words >> name >> type >> value) || type != "TXT") continue;
      printed.push_back(name);
      platform::HttpRequest set;
      set.method = "POST";
      set.url = Env("CHALLTESTSRV") + "/set-txt";
      set.body = "{\"host\":\"" + name + ".\",\"value\":\"" + value + "\"}";
      EXPECT_EQ(http->Send(set, {}).status, 200);
    }
  });
  std::istream in(&input);
  ASSERT_EQ(certcli::RunCertCommand(arguments, stdout_, stderr_, in), certcli::kExitDone)
      << stderr_.str();
  EXPECT_EQ(printed, std::vector<std::string>{"_acme-challenge.wild.corvane.test"});
  const auto chain = out / "_wildcard.wild.corvane.test.crt";
  EXPECT_EQ(stdout_.str(),
            chain.string() + "\n" + (out / "_wildcard.wild.corvane.test.key").string() + "\n");
  const auto names = RunShell("openssl x509 -in " + Quote(chain) + " -noout -ext subjectAltName");
  EXPECT_NE(names.out.find("DNS:*.wild.corvane.test"), std::string::npos) << names.out;
}

TEST_F(AcmePebbleTest, RefusedRunsSayWhyAndLeaveNothingBehind) {
  // An untrusted server: the TLS check fails before any account is asked for.
  const auto untrustedOut = folder_ / "untrusted";
  const auto untrusted =
      RunShell(CommandLine(Order("untrusted.corvane.test", untrustedOut, false)));
  EXPECT_EQ(untrusted.exitCode, 1);
  EXPECT_EQ(untrusted.out, "");
  EXPECT_NE(untrusted.err.find("Cannot reach the ACME server (" + Env("PEBBLE_URL") +
                               "): SSL certificate problem"),
            std::string::npos)
      << untrusted.err;
  EXPECT_FALSE(AccountExists(ReadFile(untrustedOut / "account.key")));
  EXPECT_FALSE(SomethingListensOn(HttpPort()));

  // The http port taken by another program: refused before anything else happens.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;  // past the earlier runs' connections still closing on the port
  setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(HttpPort()));
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  const auto takenOut = folder_ / "taken";
  const auto taken = RunShell(CommandLine(Order("taken.corvane.test", takenOut)));
  close(holder);
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_EQ(taken.err, "The challenge server cannot listen on port " + Env("HTTP_PORT") +
                           ": Address already in use\n");
  EXPECT_FALSE(SomethingListensOn(HttpPort()));
  EXPECT_FALSE(std::filesystem::exists(takenOut));

  // No domain: the client's own words, nothing made.
  const auto emptyOut = folder_ / "empty";
  const auto empty = RunShell(CommandLine(Order("", emptyOut)));
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_EQ(empty.err, "DomainName is not defined\n");
  EXPECT_FALSE(std::filesystem::exists(emptyOut));

  // A wildcard cannot be proven over http.
  const auto wildcard = RunShell(CommandLine(Order("*.corvane.test", folder_ / "wild")));
  EXPECT_EQ(wildcard.exitCode, 1);
  EXPECT_EQ(wildcard.err,
            "HTTP Challenge not supported with wildcard (*.corvane.test): use --dns-manual\n");
}

// The chain verifies to pebble's root, and its leaf holds the key beside it.
void ExpectVerifiedPair(const std::filesystem::path& chain, const std::filesystem::path& key,
                        const std::filesystem::path& rootFile) {
  const auto verified = RunShell("openssl verify -CAfile " + Quote(rootFile) + " -untrusted " +
                                 Quote(chain) + " " + Quote(chain));
  EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
  EXPECT_EQ(RunShell("openssl x509 -in " + Quote(chain) + " -noout -pubkey").out,
            RunShell("openssl pkey -in " + Quote(key) + " -pubout").out);
}

// Reproduces the planted record: another user who can write to the folder (as C:\certs inherits
// that from C:\) puts in a record for names of their choice on the owner's account. The tests
// run as root, which counts as elevated: the run refuses the folder, then a record others can
// change, and orders nothing for them. The folder `acme` made is the owner's alone.
TEST_F(AcmePebbleTest, PlantedOrderRecordsAreRefusedByAnElevatedRenewal) {
  ASSERT_EQ(geteuid(), 0u) << "the elevated case needs root";
  const auto out = folder_ / "certs";
  ASSERT_EQ(RunShell(CommandLine(Order("owner.corvane.test", out))).exitCode, 0);
  struct stat status {};
  ASSERT_EQ(stat(out.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  OrderRecord planted;
  planted.names = {"planted.corvane.test"};
  planted.directory = Env("PEBBLE_URL");
  planted.httpPort = HttpPort();
  planted.accountKey = "account.key";  // the owner's account
  planted.caBundle = Env("PEBBLE_CA");
  const auto plantedFile = out / "planted.order.json";
  const struct {
    const char* what;
    mode_t folderMode;
    mode_t recordMode;
    std::string refusal;
  } cases[] = {
      {"an open folder", 0707, 0644,
       "Refused: other accounts can change the folder " + out.string() +
           " (every user (write for others))"},
      {"an open record", 0700, 0666,
       "Refused: other accounts can change the order record " + plantedFile.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(out.c_str(), c.folderMode), 0);
    WriteFile("certs/planted.order.json", OrderRecordJson(planted));
    ASSERT_EQ(chmod(plantedFile.c_str(), c.recordMode), 0);
    const auto run = RunShell(CommandLine({"renew", out.string()}));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out / "planted.corvane.test.crt")) << run.out;
    std::filesystem::remove(plantedFile);
  }
  // The owner's own record, in the folder closed again, still renews as before.
  ASSERT_EQ(chmod(out.c_str(), 0700), 0);
  const auto own = RunShell(CommandLine({"renew", out.string(), "--force", "--scheduled"}));
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(own.out, (out / "owner.corvane.test.crt").string() + "\n" +
                         (out / "owner.corvane.test.key").string() + "\n");
}

TEST_F(AcmePebbleTest, RenewReplacesWhatIsDueWithAVerifiedChainAndNothingElse) {
  const auto out = folder_ / "out";
  auto order = Order("renew.corvane.test", out);
  order.insert(order.end(), {"--alt", "www.renew.corvane.test"});
  ASSERT_EQ(RunShell(CommandLine(order)).exitCode, 0);
  const auto chain = out / "renew.corvane.test.crt";
  const auto key = out / "renew.corvane.test.key";
  const auto record =
      certificates::acme::ParseOrderRecord(ReadFile(out / "renew.corvane.test.order.json"));
  EXPECT_EQ(record.names,
            (std::vector<std::string>{"renew.corvane.test", "www.renew.corvane.test"}));
  EXPECT_EQ(record.directory, Env("PEBBLE_URL"));
  EXPECT_EQ(record.httpPort, HttpPort());
  EXPECT_EQ(record.accountKey, "account.key");
  EXPECT_EQ(record.caBundle, Env("PEBBLE_CA"));
  const auto root = RunShell("curl -sf --cacert " + Quote(Env("PEBBLE_CA")) + " " +
                             Env("PEBBLE_MANAGEMENT") + "/roots/0");
  ASSERT_EQ(root.exitCode, 0);
  const auto rootFile = WriteFile("root.pem", root.out);

  // Fresh: nothing is ordered, however often it runs.
  const std::vector<std::string> renew{"renew", out.string()};
  for (int run = 0; run < 2; ++run) {
    const std::string before = ReadFile(chain);
    const auto fresh = RunShell(CommandLine(renew));
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_EQ(fresh.out, "");
    EXPECT_NE(fresh.err.find("renew.corvane.test: current until"), std::string::npos) << fresh.err;
    EXPECT_EQ(ReadFile(chain), before);
  }

  // A day before its end by the clock of the run: renewed, and the running server restarted.
  const auto facts = certificates::acme::ReadCertificateFacts(ReadFile(chain));
  FakeServiceControlManager services;
  services.Add("Web", "Web server").state = platform::service_state::kRunning;
  certcli::CertCommandSeams seams;
  seams.now = [&] { return facts.notAfter - std::chrono::hours(24); };
  seams.services = &services;
  std::ostringstream stdout_, stderr_;
  std::istringstream none;
  std::string oldKey = ReadFile(key);
  ASSERT_EQ(certcli::RunCertCommand({"renew", out.string(), "--then-restart", "Web"}, stdout_,
                                    stderr_, none, seams),
            certcli::kExitDone)
      << stderr_.str();
  EXPECT_EQ(stdout_.str(), chain.string() + "\n" + key.string() + "\n");
  EXPECT_NE(stderr_.str().find("renewing: a third or less of its lifetime is left."),
            std::string::npos)
      << stderr_.str();
  EXPECT_NE(stderr_.str().find("Restarted Web."), std::string::npos) << stderr_.str();
  EXPECT_EQ(services.Find("Web")->state, platform::service_state::kRunning);
  EXPECT_EQ(services.Find("Web")->opens.size(), 1u);
  EXPECT_NE(ReadFile(key), oldKey);
  ExpectVerifiedPair(chain, key, rootFile);
  EXPECT_FALSE(SomethingListensOn(HttpPort()));

  // Forced through the program: renewed again; afterwards it is current once more.
  oldKey = ReadFile(key);
  auto forced = renew;
  forced.push_back("--force");
  const auto force = RunShell(CommandLine(forced));
  EXPECT_EQ(force.exitCode, 0) << force.err;
  EXPECT_EQ(force.out, chain.string() + "\n" + key.string() + "\n");
  EXPECT_NE(ReadFile(key), oldKey);
  ExpectVerifiedPair(chain, key, rootFile);
  EXPECT_NE(RunShell(CommandLine(renew)).err.find("current until"), std::string::npos);

  // One record whose account key is gone fails alone: it is listed, its pair stays, the other is
  // renewed, and a stopped service is not started by it.
  std::filesystem::copy_file(chain, out / "other.crt");
  std::filesystem::copy_file(key, out / "other.key");
  auto broken = record;
  broken.accountKey = "gone.key";
  WriteFile("out/other.order.json", certificates::acme::OrderRecordJson(broken));
  services.Find("Web")->state = platform::service_state::kStopped;
  seams.now = {};
  stdout_.str({});
  stderr_.str({});
  oldKey = ReadFile(key);
  const std::string otherChain = ReadFile(out / "other.crt");
  EXPECT_EQ(certcli::RunCertCommand({"renew", out.string(), "--force", "--then-restart", "Web"},
                                    stdout_, stderr_, none, seams),
            certcli::kExitFailed);
  EXPECT_NE(stderr_.str().find("1 failure:\n  renew.corvane.test: Cannot read the account key"),
            std::string::npos)
      << stderr_.str();
  EXPECT_NE(stderr_.str().find("Web is stopped: left as it is."), std::string::npos)
      << stderr_.str();
  EXPECT_EQ(services.Find("Web")->state, platform::service_state::kStopped);
  EXPECT_EQ(ReadFile(out / "other.crt"), otherChain);
  EXPECT_NE(ReadFile(key), oldKey);
  ExpectVerifiedPair(chain, key, rootFile);
}

// The user shared the key with the web server's account (its group, and a named reader in the
// key's ACL): the renewed key must keep that, or the server's restart after the renewal fails. A
// key in a new place stays the user's alone.
TEST_F(AcmePebbleTest, ARenewedKeyKeepsTheAccessTheUserGaveTheOldOne) {
  const auto out = folder_ / "out";
  ASSERT_EQ(RunShell(CommandLine(Order("shared.corvane.test", out))).exitCode, 0);
  const auto key = out / "shared.corvane.test.key";
  struct stat first {};
  ASSERT_EQ(stat(key.c_str(), &first), 0);
  EXPECT_EQ(first.st_mode & 07777, 0600u);
  EXPECT_EQ(first.st_uid, geteuid());

  // The web server's group (root may give any; anyone else one of their own).
  gid_t group = 33;
  if (geteuid() != 0) {
    gid_t groups[64];
    const int count = getgroups(64, groups);
    const auto other =
        std::find_if(groups, groups + std::max(count, 0), [](gid_t g) { return g != getegid(); });
    if (other == groups + std::max(count, 0)) GTEST_SKIP() << "no second group to share with";
    group = *other;
  }
  ASSERT_EQ(chown(key.c_str(), geteuid() == 0 ? 65534 : static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(chmod(key.c_str(), 0640), 0);
  const bool acls = RunShell("setfacl -m u:65534:r " + Quote(key)).exitCode == 0;
  const auto aclOf = [](const std::filesystem::path& file) {
    return RunShell("getfacl -n --omit-header " + Quote(file)).out;
  };
  const std::string sharedAcl = aclOf(key);
  struct stat shared {};
  ASSERT_EQ(stat(key.c_str(), &shared), 0);
  const std::string oldKey = ReadFile(key);

  const auto renewed = RunShell(CommandLine({"renew", out.string(), "--force"}));
  ASSERT_EQ(renewed.exitCode, 0) << renewed.err;
  EXPECT_TRUE(ReadFile(key) != oldKey) << "not renewed";
  struct stat now {};
  ASSERT_EQ(stat(key.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(now.st_gid, shared.st_gid);
  EXPECT_EQ(now.st_uid, shared.st_uid);
  if (acls) {
    EXPECT_NE(sharedAcl.find("user:65534:r--"), std::string::npos) << sharedAcl;
    EXPECT_EQ(aclOf(key), sharedAcl);
  }
}

// A record edited by hand with a name as DNS writes it, "Dot.corvane.test.": the CA issues for
// dot.corvane.test, and that chain is the one asked for, so it is kept rather than thrown away
// after every order.
TEST_F(AcmePebbleTest, ARecordedNameWithATrailingDotIsRenewedNotThrownAway) {
  const auto out = folder_ / "out";
  ASSERT_EQ(RunShell(CommandLine(Order("dot.corvane.test", out))).exitCode, 0);
  const auto recordFile = out / "dot.corvane.test.order.json";
  auto record = certificates::acme::ParseOrderRecord(ReadFile(recordFile));
  record.names = {"Dot.corvane.test.", "www.dot.corvane.test."};
  WriteFile("out/dot.corvane.test.order.json", certificates::acme::OrderRecordJson(record));
  const auto key = out / "dot.corvane.test.key";
  const std::string oldKey = ReadFile(key);

  const auto renewed = RunShell(CommandLine({"renew", out.string(), "--force"}));
  EXPECT_EQ(renewed.exitCode, 0) << renewed.err;
  EXPECT_NE(renewed.err.find("dot.corvane.test: renewed."), std::string::npos) << renewed.err;
  EXPECT_TRUE(ReadFile(key) != oldKey) << "the new key was thrown away";
  const auto names = RunShell("openssl x509 -in " + Quote(out / "dot.corvane.test.crt") +
                              " -noout -ext subjectAltName");
  EXPECT_NE(names.out.find("DNS:www.dot.corvane.test"), std::string::npos) << names.out;
}

}  // namespace
}  // namespace corvane::testing
