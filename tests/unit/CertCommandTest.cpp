// The built corvane-cert program, as a script would run it: exit codes, stdout, stderr, files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "CertTestSupport.h"
#include "certificates/CertificateRules.h"
#include "core/TextFile.h"

namespace corvane::certificates {
namespace {

using corvane::testing::Quote;
using corvane::testing::RunShell;

// Runs the real executable in a folder of its own, so these tests cover argument parsing, exit
// codes and the files left on disk together.
class CertCommandTest : public corvane::testing::CertFolderTest {
 protected:
  void SetUp() override {
    // The base comes first, so that its folder is ready before the files below are written.
    CertFolderTest::SetUp();
    WriteFile("pw", "ca secret\n");
    // The same password as in pw with a Windows line end. The CA is made with one file and opened
    // with the other, which works only if the line end is not part of the password.
    WriteFile("pw-crlf", "ca secret\r\n");
    WriteFile("wrong", "nope\n");
    // An empty file gives an empty password, which is refused as forgotten with exit code 1, not
    // as a usage error.
    WriteFile("empty", "");
  }
  // Changes into the test folder first, so printed paths are relative and can be compared exactly.
  // The arguments reach the shell as they are, so a caller must quote names with spaces, asterisks
  // or an empty value itself.
  corvane::testing::ProcessResult Cert(const std::string& arguments) const {
    return RunShell("cd " + Quote(folder_) + " && " + Quote(CORVANE_CERT_EXE) + " " + arguments);
  }
};

struct CliCase {
  std::string arguments;
  int exitCode;
  std::string out;  // exact; paths relative to the test folder
  // Compared as a prefix, because a usage text or further detail may follow. An empty string
  // therefore matches whatever the program writes to stderr.
  std::string err;  // the start of stderr
};

TEST_F(CertCommandTest, ExitCodesOutputAndFiles) {
  const std::string usage = "usage: corvane-cert ca NAME";
  // Run in order: the CA of the first case signs the later ones.
  const CliCase cases[] = {
      {"ca 'Dev CA' --out certs --bits 1024 --password-file pw --serial sequential --country FR "
       "--org Acme",
       0, "certs/Dev_CA.pfx\n", ""},
      {"server ' WWW.Site.Test ' --ca certs/Dev_CA.pfx --ca-password-file pw-crlf --out=certs "
       "--bits 1024 "
       "--san '*.site.test' --san 10.0.0.1 --serial sequential --days 30",
       0,
       "certs/www.site.test-certonly.pem\ncerts/www.site.test-privatekey.pem\ncerts/"
       "www.site.test-inters.pem\n",
       ""},
      // A CA limited to local names signs them, and nothing else.
      {"ca 'Local CA' --out limited --bits 1024 --password-file pw --permit localhost "
       "--permit=.test --permit ' 127.0.0.0/8 '",
       0, "limited/Local_CA.pfx\n", ""},
      {"server app.test --san 127.0.0.1 --ca limited/Local_CA.pfx --ca-password-file pw --out "
       "limited --bits 1024",
       0,
       "limited/app.test-certonly.pem\nlimited/app.test-privatekey.pem\nlimited/"
       "app.test-inters.pem\n",
       ""},
      {"server bank.example --ca limited/Local_CA.pfx --ca-password-file pw --out limited", 1, "",
       "The name \"bank.example\" is outside this CA's name constraints (permitted: localhost, "
       ".test, 127.0.0.0/8).\n"},
      // Bad entries are found before the password file is read.
      {"ca Other --out certs --password-file missing --permit localhost --permit '*.test'", 2, "",
       "corvane-cert: The permitted name \"*.test\" cannot be used: a wildcard"},
      {"ca Other --out certs --password-file pw --permit 10.0.0.1/8", 2, "",
       "corvane-cert: The permitted name \"10.0.0.1/8\" cannot be used: the address has bits "
       "set beyond the /8 prefix; the range is written 10.0.0.0/8\n" +
           usage},
      {"ca Other --out certs --password-file pw --permit 10.0.0.0/8", 2, "",
       "corvane-cert: The permitted names hold no DNS name"},
      {"ca Other --out certs --password-file pw --permit ''", 2, "",
       "corvane-cert: The permitted name \"\" cannot be used: it is empty"},
      {"ca Other --out certs --password-file pw --permit", 2, "",
       "corvane-cert: --permit needs a value"},
      {"ca 'Client CA' --out limited --bits 1024 --password-file pw --permit .test --client-auth",
       0, "limited/Client_CA.pfx\n", ""},
      {"ca Other --out certs --password-file pw --client-auth", 2, "",
       "corvane-cert: --client-auth is for a CA limited with --permit"},
      // A bad value is named before an option that needs another.
      {"ca Other --out certs --password-file pw --client-auth --bits 1000", 2, "",
       "corvane-cert: --bits must be"},
      {"ca Other --out certs --password-file pw --permit .test --client-auth=yes", 2, "",
       "corvane-cert: --client-auth takes no value"},
      {"server a.test --ca certs/Dev_CA.pfx --ca-password-file pw --out certs --client-auth", 2, "",
       "corvane-cert: unknown option --client-auth for server"},
      {"server a.test --ca certs/Dev_CA.pfx --ca-password-file pw --out certs --permit x.test", 2,
       "", "corvane-cert: unknown option --permit for server"},
      {"ca my.ca --out certs --password-file pw", 1, "",
       "Incorrect Domain Name. Use a friendly name without dots.\nExample: ZeffoServer Internal "
       "Self Signed\n"
       "Reset domain name and password.\n"},
      {"server intranet --ca certs/Dev_CA.pfx --ca-password-file pw --out certs", 1, "",
       "Incorrect domain name. Enter the correct domain name.\nFor example: mysite.internal\n"
       "Reset domain name and password.\n"},
      {"ca Other --out certs --password-file empty", 1, "",
       "You have forgotten to type in your Password\n"},
      {"server a.test --ca certs/Dev_CA.pfx --ca-password-file wrong --out certs", 1, "",
       "Failed to load Own CA (certs/Dev_CA.pfx): wrong password\n"},
      {"ca 'Dev CA' --out certs --password-file pw", 1, "", "certs/Dev_CA.pfx already exists."},
      {"ca Other --out certs --password-file missing", 1, "",
       "Cannot read the password file missing\n"},
      {"", 2, "", "corvane-cert: no command\n" + usage},
      {"sign x", 2, "", "corvane-cert: unknown command \"sign\"\n" + usage},
      {"ca Other --out certs --password secret", 2, "",
       "corvane-cert: passwords are read from files only"},
      {"ca Other --out certs", 2, "", "corvane-cert: --password-file is required\n" + usage},
      {"ca Other --out certs --password-file pw --bits 1000", 2, "",
       "corvane-cert: --bits must be"},
      {"ca Other --out certs --password-file pw --digest md5", 2, "",
       "corvane-cert: unknown --digest \"md5\""},
      {"ca Other --out certs --password-file pw --days 0", 2, "", "corvane-cert: --days must be"},
      {"ca Other --out certs --password-file pw --san x.test", 2, "",
       "corvane-cert: unknown option --san for ca"},
      {"server a.test --ca certs/Dev_CA.pfx --out certs", 2, "",
       "corvane-cert: --ca-password-file is required"},
      {"ca Other --out certs --password-file pw --out elsewhere", 2, "",
       "corvane-cert: --out is given twice"},
      // Names Windows would open as a device instead of a file.
      {"server con.example.com --ca certs/Dev_CA.pfx --ca-password-file pw --out certs", 1, "",
       "The name \"con.example.com\" cannot be used for file names: Windows opens a device"},
      {"server Nul. --ca certs/Dev_CA.pfx --ca-password-file pw --out certs", 1, "",
       "The name \"nul.\" cannot be used for file names: Windows opens a device"},
      {"ca AUX --out certs --password-file pw", 1, "",
       "The name \"AUX\" cannot be used for file names: Windows opens a device"},
      {"ca com1 --out certs --password-file pw", 1, "",
       "The name \"com1\" cannot be used for file names: Windows opens a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = Cert(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
  }
  // Only the successful runs wrote anything (and the CA's serial sequence).
  EXPECT_EQ(Entries(folder_ / "certs"),
            (std::set<std::string>{"Dev_CA.pfx", "Dev_CA.serial", "www.site.test-certonly.pem",
                                   "www.site.test-privatekey.pem", "www.site.test-inters.pem"}));
  EXPECT_EQ(Entries(folder_ / "limited"),
            (std::set<std::string>{"Local_CA.pfx", "Client_CA.pfx", "app.test-certonly.pem",
                                   "app.test-privatekey.pem", "app.test-inters.pem"}));
  // The CA asked for client certificates too carries both TLS usages (and only those).
  const auto usages = RunShell("openssl pkcs12 -in " + Quote(folder_ / "limited/Client_CA.pfx") +
                               " -passin file:" + Quote(folder_ / "pw") +
                               " -nokeys | openssl x509 -noout -ext extendedKeyUsage");
  EXPECT_EQ(usages.out,
            "X509v3 Extended Key Usage: \n    TLS Web Server Authentication, TLS Web Client "
            "Authentication\n")
      << usages.err;
  const auto verify =
      RunShell("cd " + Quote(folder_ / "certs") +
               " && openssl verify -CAfile www.site.test-inters.pem www.site.test-certonly.pem");
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  const auto serial = RunShell("openssl x509 -noout -serial -in " +
                               Quote(folder_ / "certs/www.site.test-certonly.pem"));
  EXPECT_EQ(serial.out, "serial=02\n");
}

// What the user typed, and the password file as different editors save it.
const std::string kTyped = "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC";

// Swaps the two bytes of each UTF-16 unit, so an A goes from 41 00 to 00 41. It adds no byte order
// mark; the caller puts one in front.
std::string Utf16Be(const std::string& text) {
  std::string bytes = Utf8ToUtf16Le(text);
  // Comparing i + 1 with the size also covers an empty string, where size() - 1 would wrap around
  // to a huge number.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// The password has letters outside ASCII and a euro sign, so a file read in the wrong encoding
// gives a different password. The last row has a second line, which must not become part of it.
TEST_F(CertCommandTest, PasswordFilesInEveryEncodingGiveTheTypedPassword) {
  const std::string utf8Bom = "\xEF\xBB\xBF";
  const std::string utf16LeBom = "\xFF\xFE";
  const std::string utf16BeBom = "\xFE\xFF";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8", kTyped + "\n"},
      {"UTF-8 with a BOM (Notepad's UTF-8)", utf8Bom + kTyped + "\r\n"},
      {"UTF-16 LE with a BOM (Notepad's Unicode)", utf16LeBom + Utf8ToUtf16Le(kTyped + "\r\n")},
      {"UTF-16 BE with a BOM, no line end", utf16BeBom + Utf16Be(kTyped)},
      {"UTF-16 LE with a BOM, second line", utf16LeBom + Utf8ToUtf16Le(kTyped + "\r\nmore\r\n")},
  };
  // Plain UTF-8 without a mark, the reference that openssl reads in every case below.
  WriteFile("typed", kTyped + "\n");
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new name for each row, because the program refuses to make a CA whose file already exists.
    const std::string name = "Enc" + std::to_string(++number);
    WriteFile(name + ".pw", c.bytes);
    const auto made =
        Cert("ca " + name + " --bits 1024 --out certs --password-file " + name + ".pw");
    // Without the file the openssl call below would fail as well and hide the real reason.
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // OpenSSL's own tool opens the file with what the user typed.
    const auto opened =
        RunShell("openssl pkcs12 -in " + Quote(folder_ / "certs" / (name + ".pfx")) +
                 " -nokeys -passin file:" + Quote(folder_ / "typed"));
    // Opening succeeds only if the mark, the line end and the encoding were all removed before the
    // password was used.
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    // The keys are left out with -nokeys, so a certificate in the output shows that the file was
    // really decrypted and read.
    EXPECT_NE(opened.out.find("BEGIN CERTIFICATE"), std::string::npos);
  }
}

// The rows with a NUL give their length, since a string built from the literal alone would end at
// the first NUL. In the surrogate row the bytes 00 D8 form the unit D800, which needs a partner
// but is followed by a w; the cut row has three bytes, an odd number.
TEST_F(CertCommandTest, PasswordFilesWithCharactersNobodyTypesAreRefused) {
  const std::string utf16LeBom = "\xFF\xFE";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a NUL", std::string("pa\0ss\n", 6)},
      {"a tab", "pass\tword\n"},
      {"a CR inside the line", "pass\rword\n"},
      {"DEL", "pass\x7Fword\n"},
      {"a C1 control", "pass\xC2\x85word\n"},
      {"UTF-16 with a NUL", utf16LeBom + std::string("p\0\0\0w\0", 6)},
      {"UTF-16 with half a surrogate pair", utf16LeBom + std::string("p\0\x00\xD8w\0", 6)},
      {"UTF-16 cut in the middle of a character", utf16LeBom + std::string("p\0w", 3)},
      // Found by fuzzing: a file that holds two marks (two tools each added one) kept the
      // second, invisible, as the password's first character.
      {"a second UTF-8 mark", "\xEF\xBB\xBF\xEF\xBB\xBFpassword\n"},
      {"a mark inside UTF-16", utf16LeBom + std::string("\xFF\xFEp\0w\0", 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("bad.pw", c.bytes);
    // The same CA name can serve every row, because a refused password must leave no file behind.
    const auto result = Cert("ca Refused --bits 1024 --out certs --password-file bad.pw");
    // A file with such characters is treated as unusable input with exit code 2, unlike an empty
    // file, which gives 1.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.starts_with("corvane-cert: the password")) << result.err;
    // The usage text would not help here, so it must not follow the message as it does for some
    // other errors with exit code 2.
    EXPECT_EQ(result.err.find("usage:"), std::string::npos) << result.err;
  }
  // Looking once after the loop is enough: a file written by any of the rows would still be there.
  EXPECT_TRUE(Entries(folder_ / "certs").empty());
}

// Making a server certificate again replaces its key in place; the web server's group the user
// gave the old key (mode 0640) carries over, as the renewal of an ACME key does.
TEST_F(CertCommandTest, AServerKeyMadeAgainKeepsItsGroupAndMode) {
  ASSERT_EQ(Cert("ca 'Keep CA' --out certs --bits 1024 --password-file pw").exitCode, 0);
  const std::string server =
      "server keep.test --ca certs/Keep_CA.pfx --ca-password-file pw --out certs --bits 1024";
  ASSERT_EQ(Cert(server).exitCode, 0);
  const auto key = folder_ / "certs" / "keep.test-privatekey.pem";
  gid_t group = 33;  // the web server's on Debian; root may give any
  if (geteuid() != 0) {
    gid_t groups[64];
    const int count = getgroups(64, groups);
    const auto other =
        std::find_if(groups, groups + std::max(count, 0), [](gid_t g) { return g != getegid(); });
    if (other == groups + std::max(count, 0)) GTEST_SKIP() << "no second group to share with";
    group = *other;
  }
  ASSERT_EQ(chown(key.c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(chmod(key.c_str(), 0640), 0);
  const std::string before = ReadFile(key);

  const auto again = Cert(server);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(ReadFile(key) != before) << "not made again";
  struct stat info {};
  ASSERT_EQ(stat(key.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_gid, group);
}

// An ACME run writes its account key before it reaches the server; an address where nothing
// listens ends the run right after that.
const std::string kNoServer = " --dns-manual --directory https://127.0.0.1:9/directory";

// The run is expected to fail at the network. What counts is the state of the folder afterwards:
// where the key went, who may read it, and which temporary files are left.
TEST_F(CertCommandTest, AcmeAccountKeyIsClosedAndGoesThroughNoPlantedName) {
  std::filesystem::create_directories(folder_ / "keys");
  // Another user of the machine plants a link where the key used to be written first, and a
  // key of an earlier run that was stopped half-way is still there under our temporary name.
  const auto stolen = WriteFile("stolen", "");
  // If the program wrote through this name, the key would end up in the file called stolen, which
  // is checked to be still empty below.
  std::filesystem::create_symlink(stolen, folder_ / "keys" / "account.key.tmp");
  // This name has the form of the program's own temporary files, so the next run is expected to
  // clear it away.
  WriteFile("keys/.corvane-0123456789abcdef-account.key.tmp", "EARLIER KEY");
  // Ends in .tmp too but belongs to someone else. Clearing up by the extension alone would delete
  // it.
  WriteFile("keys/notes.tmp", "mine");

  // With umask 0 the shell takes no permission bits away, so a closed key file can only be the
  // program's own doing.
  const auto result =
      RunShell("cd " + Quote(folder_) + " && umask 0 && " + Quote(CORVANE_CERT_EXE) +
               " acme site.test --contact a@site.test --out keys" + kNoServer);
  // Nothing listens at the given address, so 1 is the expected end and not a sign that the key was
  // not written.
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const auto key = folder_ / "keys" / "account.key";
  EXPECT_NE(ReadFile(key).find("PRIVATE KEY"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(key.c_str(), &info), 0);
  // The mask drops the file type bits. 0600 means that the owner may read and write, and nobody
  // else has access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(stolen), "");
  // The planted link and the foreign file are still there, the leftover key is gone, and this run
  // left no temporary file of its own.
  EXPECT_EQ(Entries(folder_ / "keys"),
            (std::set<std::string>{"account.key", "account.key.tmp", "notes.tmp"}));
}

TEST_F(CertCommandTest, AcmeRefusesDeviceNamesBeforeWritingAnything) {
  // Covers a device name before the first dot, one with just a trailing dot, and one in upper case
  // with a digit.
  for (const std::string domain : {"con.example.com", "nul.", "LPT1.example.org"}) {
    SCOPED_TRACE(domain);
    const auto result = Cert("acme '" + domain + "' --contact a@site.test --out keys" + kNoServer);
    // An unreachable server also ends with 1, so the message below is what shows that the name was
    // the reason.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.starts_with("The name \"")) << result.err;
    EXPECT_NE(result.err.find("cannot be used for file names"), std::string::npos) << result.err;
    // This test does not create the folder, so its absence shows that the refusal comes before the
    // output folder and the account key are made.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "keys"));
  }
}

// The folder's files that a certificate's own must never replace: "account" would have written
// its key over the ACME account key (and the account was then lost for every record there).
TEST_F(CertCommandTest, AcmeRefusesANameWhoseFilesAreTheFoldersOwnBeforeAnythingHappens) {
  const struct {
    std::string arguments;
    std::string problem;  // what stderr says after 'The name "NAME" cannot be used'
  } cases[] = {
      {"account", ": its key keys/account.key would be written over the ACME account key"},
      {"' ACCOUNT. '", ": its key keys/account.key would be written over the ACME account key"},
      // Windows takes the names in either case and without their trailing dots and blanks.
      {"x.test --account-key keys/X.Test.key",
       ": its key keys/x.test.key would be written over the ACME account key keys/X.Test.key."},
      {"x.test --account-key 'keys/x.test.crt. '",
       ": its certificate keys/x.test.crt would be written over the ACME account key"},
      {"x.test --account-key keys/x.test.order.json",
       ": its order record keys/x.test.order.json would be written over the ACME account key"},
      // Even with the account key elsewhere, account.key stays the folder's account key.
      {"account --account-key elsewhere.key",
       ": its key keys/account.key would be written over the folder's ACME account key"},
      {"x.test --ca-bundle keys/x.test.crt",
       ": its certificate keys/x.test.crt would be written over the CA bundle keys/x.test.crt."},
      // "*.x.test" keeps its files as _wildcard.x.test.*.
      {"_wildcard.x.test", ": its files would be those of *.x.test"},
  };
  const std::string bundle = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::filesystem::remove_all(folder_ / "keys");
    std::filesystem::create_directories(folder_ / "keys");
    WriteFile("keys/x.test.crt", bundle);
    const auto result =
        Cert("acme " + c.arguments + " --contact a@site.test --out keys" + kNoServer);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.starts_with("The name \"")) << result.err;
    EXPECT_NE(result.err.find("\" cannot be used" + c.problem), std::string::npos) << result.err;
    // Refused before any key is made or the server is asked.
    EXPECT_EQ(result.err.find("Cannot reach"), std::string::npos) << result.err;
    EXPECT_EQ(Entries(folder_ / "keys"), std::set<std::string>{"x.test.crt"});
    EXPECT_EQ(ReadFile(folder_ / "keys" / "x.test.crt"), bundle);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "elsewhere.key"));
  }
}

}  // namespace
}  // namespace corvane::certificates
