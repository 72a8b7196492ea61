// CAs limited to the names the user chose: what the engine writes, what it refuses to sign, and
// that OpenSSL's own verifier draws the line in the same place.
#include <gtest/gtest.h>

#include "CertTestSupport.h"
#include "certificates/CertificateEngine.h"

namespace corvane::certificates {
namespace {

using corvane::testing::Quote;
using corvane::testing::RunShell;

const std::vector<std::string> kLocal{"localhost", ".localhost", ".test", "127.0.0.0/8", "::1/128"};

// The helpers pass their work on through fixed file names in `folder_`: MakeCaFile has the engine
// write a PKCS#12 file, ExportCa turns it into ca.pem and ca.key, and SignWithOpenSsl and Verify
// read those. The export must be repeated whenever a test makes another CA, or the old certificate
// and key would be used.
class ConstrainedAuthorityTest : public corvane::testing::CertFolderTest {
 protected:
  std::filesystem::path MakeCaFile(const std::vector<std::string>& permit,
                                   const std::string& name = "Local CA",
                                   bool clientAuth = false) const {
    AuthorityRequest request;
    request.commonName = name;
    request.keyBits = 1024;  // the fastest
    request.password = kPassword;
    request.permittedNames = permit;
    request.clientAuth = clientAuth;
    return CreateAuthority(request, folder_ / "ca");
  }

  // The CA's certificate and its key in clear, from the PKCS#12 file, for OpenSSL's tool.
  void ExportCa(const std::filesystem::path& pfx) const {
    const auto passwordFile = WriteFile("pw.txt", kPassword);
    // Two runs over the same file: -nokeys writes the certificate, -nocerts the key. -nodes leaves
    // the key unencrypted, so the later commands need no password.
    for (const auto& [what, file] : {std::pair{"-nokeys", "ca.pem"}, {"-nocerts", "ca.key"}}) {
      const auto result =
          RunShell("openssl pkcs12 -in " + Quote(pfx) + " -passin file:" + Quote(passwordFile) +
                   " -nodes " + what + " -out " + Quote(folder_ / file));
      ASSERT_EQ(result.exitCode, 0) << result.err;
    }
  }

  // A certificate signed with the CA's key by OpenSSL's own tool, whatever its names (and its
  // extended key usage, when given).
  std::filesystem::path SignWithOpenSsl(const std::string& commonName, const std::string& san,
                                        const std::string& usage = "") {
    // The doubled backslash reaches the shell as \n, which printf turns into the line end inside
    // leaf.ext. Without a usage the leaf gets no extendedKeyUsage extension at all.
    const std::string usageLine = usage.empty() ? "" : "extendedKeyUsage=" + usage + "\\n";
    // The steps are chained with &&, so the first failure ends the command and sets its exit code.
    // leaf.key stays in the folder for the S/MIME case to sign with. The names are pasted into
    // single-quoted shell text and the SAN into printf's format, so they must contain no quote,
    // percent sign or backslash.
    const auto result = RunShell(
        "cd " + Quote(folder_) + " && openssl req -new -newkey rsa:1024 -nodes -keyout leaf.key " +
        "-subj '/CN=" + commonName + "' -out leaf.csr && printf 'subjectAltName=" + san + "\\n" +
        usageLine + "' > leaf.ext && openssl x509 -req -in leaf.csr -CA ca.pem " +
        "-CAkey ca.key -set_serial 7 -days 1 -extfile leaf.ext -out leaf.pem");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return folder_ / "leaf.pem";
  }

  // stderr is folded into stdout, so a test finds OpenSSL's reason for a refusal in `result.out`.
  corvane::testing::ProcessResult Verify(const std::filesystem::path& leaf) const {
    return RunShell("openssl verify -CAfile " + Quote(folder_ / "ca.pem") + " " + Quote(leaf) +
                    " 2>&1");
  }

  static constexpr const char* kPassword = "secret";
};

TEST_F(ConstrainedAuthorityTest, ThePermittedNamesBecomeACriticalExtensionReadBack) {
  const auto pfx = MakeCaFile({"LocalHost", ".test.", "127.0.0.0/8", "::1"});
  ExportCa(pfx);
  const std::string text =
      RunShell("openssl x509 -noout -text -in " + Quote(folder_ / "ca.pem")).out;
  EXPECT_NE(text.find("X509v3 Name Constraints: critical"), std::string::npos) << text;
  for (const char* entry : {"DNS:localhost", "DNS:.test", "IP:127.0.0.0/255.0.0.0",
                            "IP:0:0:0:0:0:0:0:1/FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF"})
    EXPECT_NE(text.find(entry), std::string::npos) << entry << "\n" << text;
  EXPECT_EQ(text.find("Excluded"), std::string::npos) << text;

  const Authority ca = Authority::LoadPkcs12(pfx, kPassword);
  EXPECT_EQ(ca.Constraints(),
            ConstraintsFromPermitList({"localhost", ".test", "127.0.0.0/8", "::1/128"}));
  EXPECT_NE(
      ca.Describe().find("names limited to permitted: localhost, .test, 127.0.0.0/8, ::1/128"),
      std::string::npos)
      << ca.Describe();
}

TEST_F(ConstrainedAuthorityTest, WithoutARangeTheCaExcludesEveryAddress) {
  ExportCa(MakeCaFile({"localhost"}));
  const std::string text =
      RunShell("openssl x509 -noout -text -in " + Quote(folder_ / "ca.pem")).out;
  EXPECT_NE(text.find("Excluded:"), std::string::npos) << text;
  EXPECT_NE(text.find("IP:0.0.0.0/0.0.0.0"), std::string::npos) << text;
  EXPECT_NE(text.find("IP:0:0:0:0:0:0:0:0/0:0:0:0:0:0:0:0"), std::string::npos) << text;
}

TEST_F(ConstrainedAuthorityTest, NoPermittedNamesNoExtension) {
  const auto pfx = MakeCaFile({});
  ExportCa(pfx);
  const std::string text =
      RunShell("openssl x509 -noout -text -in " + Quote(folder_ / "ca.pem")).out;
  EXPECT_EQ(text.find("Name Constraints"), std::string::npos) << text;
  // Nor a limit to purposes: a CA without name limits signs for every purpose, as it always did.
  EXPECT_EQ(text.find("Extended Key Usage"), std::string::npos) << text;
  const Authority ca = Authority::LoadPkcs12(pfx, kPassword);
  EXPECT_TRUE(ca.Constraints().Empty());
  EXPECT_EQ(ca.Describe().find("limited"), std::string::npos);
}

// Refused are a wildcard entry, an address range without a host name beside it, and client
// authentication without name limits. The refusal comes before the write, so the folder stays
// empty.
TEST_F(ConstrainedAuthorityTest, ABadEntryMakesNoCa) {
  EXPECT_THROW(MakeCaFile({"localhost", "*.test"}), ENameConstraintError);
  EXPECT_THROW(MakeCaFile({"127.0.0.0/8"}), ENameConstraintError);
  EXPECT_THROW(MakeCaFile({}, "Local CA", true), ECertificateError);
  EXPECT_TRUE(Entries(folder_ / "ca").empty());
}

// The CA's key leaks (it lives in a file on a developer's machine). Its name limits bind host
// names only: without a limit to TLS as well it would sign e-mail for any address and client
// certificates for anyone. Verifiers (OpenSSL's here, Windows' chain engine too) take a CA's
// extendedKeyUsage as a limit on everything below it. The forgeries are made with the CA's key
// by OpenSSL's own tool, as an attacker holding it would; the server certificate is the engine's.
TEST_F(ConstrainedAuthorityTest, ALeakedKeySignsOnlyForTheTlsPurposesOfItsCa) {
  struct Forgery {
    bool clientAuthCa;    // the CA made with client authentication
    std::string usage;    // the leaf's extendedKeyUsage; empty: the engine's server certificate
    std::string purpose;  // OpenSSL's: sslserver, sslclient, or smime (a signed message)
    bool accepted;
  };
  // Both CAs serve TLS servers, client certificates pass under the CA made for them, and mail
  // passes under neither.
  const Forgery cases[] = {
      {false, "", "sslserver", true},
      {true, "", "sslserver", true},
      {false, "clientAuth", "sslclient", false},
      {true, "clientAuth", "sslclient", true},
      {false, "emailProtection", "smime", false},
      {true, "emailProtection", "smime", false},
  };
  WriteFile("message.txt", "Please pay the invoice to the new account.\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.purpose + " " + c.usage + (c.clientAuthCa ? " (client CA)" : ""));
    std::filesystem::remove_all(folder_ / "ca");
    const auto pfx = MakeCaFile(kLocal, "Local CA", c.clientAuthCa);
    ExportCa(pfx);
    std::filesystem::path leaf;
    if (c.usage.empty()) {
      ServerRequest request;
      request.commonName = "app.test";
      request.keyBits = 1024;
      leaf =
          CreateServerCertificate(request, Authority::LoadPkcs12(pfx, kPassword), folder_ / "out")
              .front();
    } else if (c.purpose == "smime") {
      // The limits cover DNS names and addresses and say nothing of e-mail names, so a refusal
      // here has to come from the CA's extendedKeyUsage.
      leaf = SignWithOpenSsl("Mail Forgery", "email:ceo@bank.example", c.usage);
    } else {
      leaf = SignWithOpenSsl("app.test", "DNS:app.test", c.usage);
    }
    corvane::testing::ProcessResult result;
    if (c.purpose == "smime") {
      // Signing has to succeed whatever the case expects; the refusal must come from the
      // verification that follows.
      const auto signedMessage =
          RunShell("cd " + Quote(folder_) + " && openssl smime -sign -in message.txt -signer " +
                   Quote(leaf) + " -inkey leaf.key -out message.p7m");
      ASSERT_EQ(signedMessage.exitCode, 0) << signedMessage.err;
      result = RunShell("cd " + Quote(folder_) +
                        " && openssl smime -verify -in message.p7m -CAfile ca.pem -out /dev/null "
                        "2>&1");
    } else {
      // -purpose makes OpenSSL hold the chain against the intended use, which Verify() does not
      // ask for.
      result = RunShell("openssl verify -purpose " + c.purpose + " -CAfile " +
                        Quote(folder_ / "ca.pem") + " " + Quote(leaf) + " 2>&1");
    }
    EXPECT_EQ(result.exitCode == 0, c.accepted) << result.out;
  }
}

TEST_F(ConstrainedAuthorityTest, OpenSslVerifiesWhatTheCaSignsInside) {
  const auto pfx = MakeCaFile(kLocal);
  ExportCa(pfx);
  const Authority ca = Authority::LoadPkcs12(pfx, kPassword);
  ServerRequest request;
  request.commonName = "app.test";
  request.keyBits = 1024;
  request.subjectAltNames = {"localhost", "api.app.test", "www.localhost", "127.0.0.1", "::1"};
  const auto files = CreateServerCertificate(request, ca, folder_ / "out");
  const auto result = Verify(files.front());
  EXPECT_EQ(result.exitCode, 0) << result.out;
}

TEST_F(ConstrainedAuthorityTest, OpenSslRejectsWhatTheCaKeySignsOutside) {
  struct Outside {
    std::vector<std::string> permit;
    std::string commonName, san;
    std::string error;  // OpenSSL's words
  };
  const Outside cases[] = {
      {kLocal, "bank.example", "DNS:bank.example", "permitted subtree violation"},
      {kLocal, "app.test", "DNS:app.test,IP:10.0.0.1", "permitted subtree violation"},
      {{"localhost", ".test"},
       "app.test",
       "DNS:app.test,IP:127.0.0.1",
       "excluded subtree violation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.san);
    std::filesystem::remove_all(folder_ / "ca");
    ExportCa(MakeCaFile(c.permit));
    const auto result = Verify(SignWithOpenSsl(c.commonName, c.san));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.out.find(c.error), std::string::npos) << result.out;
  }
}

TEST_F(ConstrainedAuthorityTest, TheEngineRefusesOutsideNamesBeforeWritingAnything) {
  struct Refused {
    std::vector<std::string> permit;
    std::string commonName;
    std::vector<std::string> sans;
    std::string message;
  };
  // `message` is matched as a substring. Names are reported in normal form: " Bank.Example" loses
  // its leading blank and its capitals. The case without a range also lists the exclusions that
  // were added for it.
  const Refused cases[] = {
      {{"localhost", ".test", "127.0.0.0/8"},
       "bank.example",
       {},
       "The name \"bank.example\" is outside this CA's name constraints (permitted: localhost, "
       ".test, 127.0.0.0/8)."},
      {kLocal, "app.test", {"localhost", " Bank.Example"}, "\"bank.example\" is outside"},
      {kLocal, "app.test", {"10.0.0.1"}, "\"10.0.0.1\" is outside"},
      {kLocal, "*.example", {}, "\"*.example\" is outside"},
      {{"localhost", ".test"},
       "app.test",
       {"127.0.0.1"},
       "\"127.0.0.1\" is outside this CA's name constraints (permitted: localhost, .test; "
       "excluded: 0.0.0.0/0, ::/0)."},
      // Written as an address, though it fits the host name subtree ".0.1".
      {{"localhost", ".0.1"}, "localhost", {"010.0.0.1"}, "\"010.0.0.1\" is outside"},
      // An address alone: verifiers take the common name for a host name too.
      {kLocal, "127.0.0.1", {}, "add a permitted host name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commonName);
    std::filesystem::remove_all(folder_ / "ca");
    const Authority ca = Authority::LoadPkcs12(MakeCaFile(c.permit), kPassword);
    ServerRequest request;
    request.commonName = c.commonName;
    request.keyBits = 1024;
    request.subjectAltNames = c.sans;
    // Caught by hand rather than with EXPECT_THROW, because the text of the exception is compared
    // too.
    try {
      CreateServerCertificate(request, ca, folder_ / "out");
      ADD_FAILURE() << "signed";
    } catch (const ECertificateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // `out` must not even have been created, and the CA's folder holds nothing but its own file,
    // named after the common name with an underscore for the blank.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out"));
    EXPECT_EQ(Entries(folder_ / "ca"), std::set<std::string>{"Local_CA.pfx"});
  }
}

TEST_F(ConstrainedAuthorityTest, ACaMadeByOpenSslKeepsItsConstraints) {
  WriteFile("ca.cnf",
            "[req]\ndistinguished_name=dn\nx509_extensions=v3\nprompt=no\n[dn]\nCN=Tool CA\n"
            "[v3]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n"
            "nameConstraints=critical,permitted;DNS:dev.example.com,permitted;IP:10.0.0.0/"
            "255.0.0.0,excluded;DNS:secret.dev.example.com\n");
  const auto made = RunShell("cd " + Quote(folder_) +
                             " && openssl req -x509 -newkey rsa:1024 -nodes -keyout ca.key "
                             "-out ca.pem -days 2 -config ca.cnf");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const Authority ca = Authority::Load(folder_ / "ca.pem", folder_ / "ca.key", "");
  EXPECT_EQ(ConstraintsText(ca.Constraints()),
            "permitted: dev.example.com, 10.0.0.0/8; excluded: secret.dev.example.com");

  ServerRequest request;
  request.keyBits = 1024;
  request.commonName = "a.dev.example.com";
  request.subjectAltNames = {"10.1.2.3"};
  const auto result = Verify(CreateServerCertificate(request, ca, folder_ / "out").front());
  EXPECT_EQ(result.exitCode, 0) << result.out;
  // The first name lies below dev.example.com but also below the excluded secret.dev.example.com,
  // and exclusion wins. The second is a parent of the permitted name, not below it. The address
  // kept from above is permitted, so the refusal is due to the common name.
  for (const char* outside : {"x.secret.dev.example.com", "example.com"}) {
    request.commonName = outside;
    EXPECT_THROW(CreateServerCertificate(request, ca, folder_ / "out2"), ECertificateError)
        << outside;
  }
  // `out` was already filled by the accepted request above, so the refused ones get a folder of
  // their own, whose absence shows that nothing was written.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out2"));
}

}  // namespace
}  // namespace corvane::certificates
