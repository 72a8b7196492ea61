// The built corvane-cert program, as a script would run it: exit codes, stdout, stderr, files.
#include <gtest/gtest.h>

#include "CertTestSupport.h"
#include "certificates/CertificateRules.h"

namespace corvane::certificates {
namespace {

using corvane::testing::Quote;
using corvane::testing::RunShell;

class CertCommandTest : public corvane::testing::CertFolderTest {
 protected:
  void SetUp() override {
    CertFolderTest::SetUp();
    WriteFile("pw", "ca secret\n");
    WriteFile("pw-crlf", "ca secret\r\n");
    WriteFile("wrong", "nope\n");
    WriteFile("empty", "");
  }
  corvane::testing::ProcessResult Cert(const std::string& arguments) const {
    return RunShell("cd " + Quote(folder_) + " && " + Quote(CORVANE_CERT_EXE) + " " + arguments);
  }
};

struct CliCase {
  std::string arguments;
  int exitCode;
  std::string out;  // exact; paths relative to the test folder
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = Cert(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
  }
  // Only the two successful runs wrote anything (and the CA's serial sequence).
  EXPECT_EQ(Entries(folder_ / "certs"),
            (std::set<std::string>{"Dev_CA.pfx", "Dev_CA.serial", "www.site.test-certonly.pem",
                                   "www.site.test-privatekey.pem", "www.site.test-inters.pem"}));
  const auto verify =
      RunShell("cd " + Quote(folder_ / "certs") +
               " && openssl verify -CAfile www.site.test-inters.pem www.site.test-certonly.pem");
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  const auto serial = RunShell("openssl x509 -noout -serial -in " +
                               Quote(folder_ / "certs/www.site.test-certonly.pem"));
  EXPECT_EQ(serial.out, "serial=02\n");
}

}  // namespace
}  // namespace corvane::certificates
