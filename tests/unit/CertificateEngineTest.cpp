// The certificate engine, checked with OpenSSL's own command-line tool: what a browser, a web
// server or Windows will read from our files.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <regex>

#include "CertTestSupport.h"
#include "Pkcs12Craft.h"
#include "certificates/CertificateEngine.h"
#include "certificates/Pkcs12Limits.h"

namespace corvane::certificates {
namespace {

using corvane::testing::Quote;
using corvane::testing::RunShell;

// Creates certificate authorities and server certificates through the engine in a test folder,
// then reads the files back with the openssl program, so the engine's own parser is not the judge
// of its output. CaRequest fills a request, and MakeCa writes that CA and loads it again as the
// Authority that signs. CertificateOfPfx takes the PEM out of a PKCS#12 file for TextOf to print,
// and the tests search that text. The helpers share folder_ and reuse fixed names in it (pw.txt,
// cert.pem), so what a helper writes lasts until the next call. The openssl program must be on the
// path.
class CertificateEngineTest : public corvane::testing::CertFolderTest {
 protected:
  // Fields not set here keep the defaults of AuthorityRequest; a test changes those it is about
  // before it calls CreateAuthority.
  AuthorityRequest CaRequest(const std::string& name) const {
    AuthorityRequest request;
    request.commonName = name;
    request.keyBits = 1024;  // the fastest; sizes have their own cases
    // The space, & and > would split or redirect a shell command, which is why the tests hand this
    // password to openssl in a file and not on the command line.
    request.password = "pass word&>";
    return request;
  }

  // The certificate inside a PKCS#12 file, as PEM, opened with the password in a file.
  std::string CertificateOfPfx(const std::filesystem::path& pfx,
                               const std::string& password) const {
    const auto passwordFile = WriteFile("pw.txt", password);
    // -nokeys and -clcerts leave the certificate that belongs to the key. openssl may print bag
    // attributes before the PEM block; x509 skips such text, so the output can go to TextOf as it
    // is.
    const auto result = RunShell("openssl pkcs12 -in " + Quote(pfx) +
                                 " -passin file:" + Quote(passwordFile) + " -nokeys -clcerts");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that has a result. After a failure the caller gets whatever openssl printed.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::filesystem::remove(passwordFile);
    return result.out;
  }

  // Each call overwrites cert.pem, so keep the returned text and not the file when two
  // certificates are compared.
  std::string TextOf(const std::string& pem) const {
    const auto file = WriteFile("cert.pem", pem);
    const auto result = RunShell("openssl x509 -noout -text -in " + Quote(file));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  }

  // Whether the certificate is still valid `seconds` from now.
  bool ValidFor(const std::filesystem::path& pem, long seconds) const {
    // -checkend exits with 0 when the certificate outlives the given seconds. A file openssl
    // cannot read gives false too, so a test that expects false also needs a check that expects
    // true on the same file.
    return RunShell("openssl x509 -noout -checkend " + std::to_string(seconds) + " -in " +
                    Quote(pem))
               .exitCode == 0;
  }

  // Gives openssl's whole line, such as "serial=02\n", prefix and line end included. The exit code
  // is not looked at: a failed run shows as a string that does not match.
  std::string Serial(const std::filesystem::path& pem) const {
    return RunShell("openssl x509 -noout -serial -in " + Quote(pem)).out;
  }

  // The CA goes through the disk, so each test that signs with it also exercises LoadPkcs12. Its
  // folder "ca" is apart from "out", which keeps the CA's files out of the listings of server
  // files. `serial` is for the CA's own certificate; a server request has its own setting.
  Authority MakeCa(const std::string& name, SerialType serial = SerialType::Random) const {
    AuthorityRequest request = CaRequest(name);
    request.serial = serial;
    const auto pfx = CreateAuthority(request, folder_ / "ca");
    return Authority::LoadPkcs12(pfx, request.password);
  }
};

// The last two fields are searched for as parts of openssl's output, so a short form will do:
// "TripleDES" also matches "pbeWithSHA1And3-KeyTripleDES-CBC".
struct CaCase {
  int bits;
  Digest digest;
  KeyCipher cipher;
  int days;
  std::string signature;  // as OpenSSL names it
  std::string keyBag;     // how the key is protected, as `openssl pkcs12 -info` says
};

// The rows pair the settings instead of crossing them, so the slow 4096-bit key is made once. IDEA
// is not among them, since it may be unavailable; the next test deals with it.
TEST_F(CertificateEngineTest, CaCertificatesAsOpenSslReadsThem) {
  // Every key size, digest and cipher at least once.
  const CaCase cases[] = {
      {1024, Digest::Sha1, KeyCipher::TripleDes, 1, "sha1WithRSAEncryption",
       "pbeWithSHA1And3-KeyTripleDES-CBC"},
      {2048, Digest::Sha224, KeyCipher::Aes128, 366, "sha224WithRSAEncryption", "AES-128-CBC"},
      {3072, Digest::Sha256, KeyCipher::Aes192, 30, "sha256WithRSAEncryption", "AES-192-CBC"},
      {4096, Digest::Sha384, KeyCipher::Aes256, 999, "sha384WithRSAEncryption", "AES-256-CBC"},
      // "None" still protects a file that has a password.
      {1024, Digest::Sha512, KeyCipher::None, 366, "sha512WithRSAEncryption", "AES-256-CBC"},
      {1024, Digest::Sha3_224, KeyCipher::TripleDes, 366, "RSA-SHA3-224", "TripleDES"},
      {1024, Digest::Sha3_256, KeyCipher::TripleDes, 366, "RSA-SHA3-256", "TripleDES"},
      {1024, Digest::Sha3_384, KeyCipher::TripleDes, 366, "RSA-SHA3-384", "TripleDES"},
      {1024, Digest::Sha3_512, KeyCipher::TripleDes, 366, "RSA-SHA3-512", "TripleDES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " " + c.signature + " " + c.keyBag);
    // The row's index makes the name, "Case CA 0" for the first. All rows write to one folder,
    // where a second CA of the same name is refused. `c` must stay a reference: the address of a
    // copy would give no index.
    const std::string name = "Case CA " + std::to_string(&c - cases);
    AuthorityRequest request = CaRequest(name);
    request.keyBits = c.bits;
    request.digest = c.digest;
    request.cipher = c.cipher;
    request.validityDays = c.days;
    // In order: country, state, city, street, organisation, unit, e-mail. The common name is not
    // in this list; the subject expected below has it between the unit and the e-mail.
    request.subject = {"FR",   "Ile-de-France", "Paris",          "1 rue de la Paix",
                       "Acme", "Web",           "ca@example.test"};
    const auto pfx = CreateAuthority(request, folder_);
    EXPECT_EQ(pfx, folder_ / AuthorityFileName(name));

    const std::string pem = CertificateOfPfx(pfx, request.password);
    const std::string text = TextOf(pem);
    EXPECT_NE(text.find("Signature Algorithm: " + c.signature), std::string::npos) << text;
    EXPECT_NE(text.find("Public-Key: (" + std::to_string(c.bits) + " bit)"), std::string::npos);
    // A regular expression, because openssl breaks the line and indents between the two parts.
    EXPECT_TRUE(std::regex_search(text, std::regex("Basic Constraints: critical\\s+CA:TRUE")))
        << text;
    EXPECT_NE(
        text.find(
            "Subject: C = FR, ST = Ile-de-France, L = Paris, street = 1 rue de la Paix, O = Acme, "
            "OU = Web, CN = " +
            name + ", emailAddress = ca@example.test"),
        std::string::npos)
        << text;
    const auto pemFile = WriteFile("ca.pem", pem);
    // Two minutes of slack on each side absorb the time between creation and check. For the 1-day
    // row the certificate must still be valid in 86280 seconds and no longer in 86520.
    EXPECT_TRUE(ValidFor(pemFile, c.days * 86400L - 120));
    EXPECT_FALSE(ValidFor(pemFile, c.days * 86400L + 120));

    const auto passwordFile = WriteFile("pw.txt", request.password);
    // With -info, openssl describes the file's parts on stderr, hence the searches in info.err.
    const auto info = RunShell("openssl pkcs12 -info -noout -in " + Quote(pfx) +
                               " -passin file:" + Quote(passwordFile));
    // A shrouded bag holds an encrypted key; a key in clear would be listed as a plain key bag.
    // This matters most for the KeyCipher::None row.
    EXPECT_NE(info.err.find("Shrouded Keybag: "), std::string::npos) << info.err;
    EXPECT_NE(info.err.find(c.keyBag), std::string::npos) << info.err;
    // Neither an empty password nor a wrong one may open the file, whichever cipher was asked for.
    EXPECT_NE(RunShell("openssl pkcs12 -noout -in " + Quote(pfx) + " -passin pass:").exitCode, 0);
    EXPECT_NE(RunShell("openssl pkcs12 -noout -in " + Quote(pfx) + " -passin pass:wrong").exitCode,
              0);
  }
}

TEST_F(CertificateEngineTest, IdeaProtectsTheFileOrIsRefusedWithNothingWritten) {
  AuthorityRequest request = CaRequest("Idea CA");
  request.cipher = KeyCipher::Idea;
  // Whether the cipher exists depends on the OpenSSL in use, so the test takes the branch that
  // applies: a file protected with IDEA, or a refusal with its exact text.
  if (IdeaAvailable()) {
    const auto pfx = CreateAuthority(request, folder_);
    const auto passwordFile = WriteFile("pw.txt", request.password);
    // OpenSSL 3 keeps IDEA in its legacy provider, which the tool loads only when asked with
    // -legacy.
    const auto info = RunShell("openssl pkcs12 -legacy -info -noout -in " + Quote(pfx) +
                               " -passin file:" + Quote(passwordFile));
    EXPECT_NE(info.err.find("IDEA"), std::string::npos) << info.err;
  } else {
    // Caught by hand and not with EXPECT_THROW, so that the message can be compared. ADD_FAILURE
    // does not throw; it records that no exception came.
    try {
      CreateAuthority(request, folder_);
      ADD_FAILURE() << "IDEA accepted without the cipher";
    } catch (const ECertificateError& e) {
      EXPECT_EQ(e.what(), std::string(kIdeaUnavailableText));
    }
    EXPECT_TRUE(Entries(folder_).empty());
  }
}

TEST_F(CertificateEngineTest, ServerCertificateChainsToItsCaAndCarriesItsNames) {
  const Authority ca = MakeCa("Dev CA");
  ServerRequest request;
  request.commonName = "  WWW.Example.Test ";
  request.keyBits = 2048;
  request.digest = Digest::Sha3_256;
  request.validityDays = 90;
  request.subjectAltNames = {"*.example.test", "",    " API.Example.Test ",
                             "127.0.0.1",      "::1", "www.example.test"};
  const auto files = CreateServerCertificate(request, ca, folder_ / "out");

  const ServerFileNames names = ServerFileNamesFor("www.example.test");
  // ASSERT, since the lines below index the three files.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], folder_ / "out" / names.certificate);
  EXPECT_EQ(files[1], folder_ / "out" / names.privateKey);
  EXPECT_EQ(files[2], folder_ / "out" / names.intermediates);
  // An exact listing: a temporary file left in the folder would fail here.
  EXPECT_EQ(Entries(folder_ / "out"),
            (std::set<std::string>{names.certificate, names.privateKey, names.intermediates}));

  const std::string text = TextOf(ReadFile(files[0]));
  // The line end in the expected text shows that no further name follows the last address.
  EXPECT_NE(
      text.find(
          "DNS:www.example.test, DNS:*.example.test, DNS:api.example.test, IP Address:127.0.0.1, "
          "IP Address:0:0:0:0:0:0:0:1\n"),
      std::string::npos)
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("Basic Constraints: critical\\s+CA:FALSE")))
      << text;
  EXPECT_NE(text.find("Subject: CN = www.example.test"), std::string::npos);
  EXPECT_NE(text.find("Issuer: CN = Dev CA"), std::string::npos);
  EXPECT_NE(text.find("RSA-SHA3-256"), std::string::npos);
  EXPECT_NE(text.find("TLS Web Server Authentication"), std::string::npos);
  EXPECT_TRUE(ValidFor(files[0], 89 * 86400L));
  EXPECT_FALSE(ValidFor(files[0], 91 * 86400L));

  // The intermediates file is given as the trusted set, so this passes only if it holds the CA
  // certificate that signed the server's.
  const auto verify = RunShell("openssl verify -CAfile " + Quote(files[2]) + " " + Quote(files[0]));
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  // The key file is the certificate's key, in clear for the web server.
  const auto fromCert = RunShell("openssl x509 -noout -pubkey -in " + Quote(files[0]));
  // The empty password keeps openssl from stopping to ask for one: if the key were encrypted, the
  // command would fail instead of waiting.
  const auto fromKey = RunShell("openssl pkey -pubout -passin pass: -in " + Quote(files[1]));
  EXPECT_EQ(fromKey.exitCode, 0) << fromKey.err;
  // Both commands print the public key in the same PEM form, so equal text means that key and
  // certificate are a pair.
  EXPECT_EQ(fromCert.out, fromKey.out);
  // Nothing but the file's permissions protects a key in clear, so other users must not have the
  // read bit.
  EXPECT_EQ(std::filesystem::status(files[1]).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

TEST_F(CertificateEngineTest, WildcardNameGivesXFileNames) {
  const Authority ca = MakeCa("Dev CA");
  ServerRequest request;
  request.commonName = "*.Example.Test";
  request.keyBits = 1024;
  const auto files = CreateServerCertificate(request, ca, folder_);
  // The star becomes x in the file name alone, as Windows does not allow a star there; the
  // certificate keeps *.example.test.
  EXPECT_EQ(files[0].filename(), "x.example.test-certonly.pem");
  EXPECT_NE(TextOf(ReadFile(files[0])).find("DNS:*.example.test"), std::string::npos);
}

TEST_F(CertificateEngineTest, SequentialSerialsIncreasePerCa) {
  // Both CAs lie in the same folder, so this also shows that the counter belongs to the CA file
  // and not to its folder.
  const Authority ca = MakeCa("Seq CA", SerialType::Sequential);
  const Authority other = MakeCa("Other CA", SerialType::Sequential);
  ServerRequest request;
  request.keyBits = 1024;
  request.serial = SerialType::Sequential;
  std::vector<std::string> serials;
  for (const char* name : {"a.test", "b.test", "c.test"}) {
    request.commonName = name;
    serials.push_back(Serial(CreateServerCertificate(request, ca, folder_ / "out")[0]));
  }
  request.commonName = "d.test";
  const std::string otherSerial =
      Serial(CreateServerCertificate(request, other, folder_ / "out")[0]);
  // Each CA's own certificate took number 1, so its first server certificate gets 2. The three
  // made for "Other CA"'s neighbour do not move the other counter.
  EXPECT_EQ(serials, (std::vector<std::string>{"serial=02\n", "serial=03\n", "serial=04\n"}));
  EXPECT_EQ(otherSerial, "serial=02\n");
  // The file holds the last number given out, not the next one: 4 after 2, 3 and 4.
  EXPECT_EQ(ReadFile(SerialFileFor(ca.File())), "4\n");

  // Random serials: large and different each time.
  request.serial = SerialType::Random;
  const std::string first = Serial(CreateServerCertificate(request, ca, folder_ / "out")[0]);
  const std::string second = Serial(CreateServerCertificate(request, ca, folder_ / "out")[0]);
  EXPECT_NE(first, second);
  // "serial=" and the line end take 8 characters, so more than 30 means at least 23 hexadecimal
  // digits.
  EXPECT_GT(first.size(), 30u);
  // Random serials leave the counter where it was, so a later sequential certificate would go on
  // from 4.
  EXPECT_EQ(ReadFile(SerialFileFor(ca.File())), "4\n");
}

TEST_F(CertificateEngineTest, LoadingTheCaFailsClearly) {
  AuthorityRequest request = CaRequest("Load CA");
  const auto pfx = CreateAuthority(request, folder_);
  // A PKCS#12 file of a server certificate, which may not sign others.
  const auto nonCa =
      RunShell("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=leaf.test -keyout " +
               Quote(folder_ / "leaf.key") + " -out " + Quote(folder_ / "leaf.pem") +
               " -addext basicConstraints=CA:FALSE && openssl pkcs12 -export -inkey " +
               Quote(folder_ / "leaf.key") + " -in " + Quote(folder_ / "leaf.pem") + " -out " +
               Quote(folder_ / "leaf.pfx") + " -passout pass:pw");
  ASSERT_EQ(nonCa.exitCode, 0) << nonCa.err;
  WriteFile("garbage.pfx", "not a certificate");

  // Each row fails for its own reason: wrong password, no file, not PKCS#12, and not a CA. The
  // leaf row has the right password, so what is left to refuse it is its CA:FALSE.
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {pfx, "wrong"},
      {folder_ / "missing.pfx", "pw"},
      {folder_ / "garbage.pfx", "pw"},
      {folder_ / "leaf.pfx", "pw"},
  };
  for (const auto& [file, password] : cases) {
    try {
      Authority::LoadPkcs12(file, password);
      ADD_FAILURE() << file << " loaded";
    } catch (const ECertificateError& e) {
      // rfind with position 0 tests the start of the text: the message must open with this phrase
      // and the file's path.
      EXPECT_EQ(std::string(e.what()).rfind("Failed to load Own CA (" + file.string() + "): ", 0),
                0u)
          << e.what();
    }
  }
  // The file of the first row loads with its own password, so there the password alone was the
  // cause.
  EXPECT_NO_THROW(Authority::LoadPkcs12(pfx, request.password));
  // A CA made by OpenSSL's tool serves as well.
  const auto foreign =
      RunShell("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Foreign -keyout " +
               Quote(folder_ / "f.key") + " -out " + Quote(folder_ / "f.pem") +
               " -addext basicConstraints=critical,CA:TRUE && openssl pkcs12 -export -inkey " +
               Quote(folder_ / "f.key") + " -in " + Quote(folder_ / "f.pem") + " -out " +
               Quote(folder_ / "f.pfx") + " -passout pass:pw");
  ASSERT_EQ(foreign.exitCode, 0) << foreign.err;
  const Authority ca = Authority::LoadPkcs12(folder_ / "f.pfx", "pw");
  EXPECT_NE(ca.Describe().find("CN = Foreign"), std::string::npos) << ca.Describe();
}

// A PKCS#12 file may come without its integrity check (MAC). The settings page's import takes
// one whose parts decrypt with the password; a CA must have the check, and its load says that is
// what it lacks, rather than that the password the import just took is wrong.
TEST_F(CertificateEngineTest, ACaFileWithoutAMacIsNotCalledAWrongPassword) {
  const auto made =
      RunShell("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=NoMac -keyout " +
               Quote(folder_ / "n.key") + " -out " + Quote(folder_ / "n.pem") +
               " -addext basicConstraints=critical,CA:TRUE && openssl pkcs12 -export -inkey " +
               Quote(folder_ / "n.key") + " -in " + Quote(folder_ / "n.pem") + " -out " +
               Quote(folder_ / "n.pfx") + " -passout pass:pw -nomac");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // Without a MAC the right password is refused as well, and both must get the same explanation.
  for (const char* password : {"pw", "wrong"}) {
    try {
      Authority::LoadPkcs12(folder_ / "n.pfx", password);
      ADD_FAILURE() << "loaded with " << password;
    } catch (const ECertificateError& e) {
      EXPECT_EQ(std::string(e.what()).find("wrong password"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("no integrity check (MAC)"), std::string::npos)
          << e.what();
    }
  }
}

// A CA file from elsewhere may ask for any number of iterations; one that asks for more than
// the limit is refused before any of them runs. (Just above the limit: before this check the
// load ran them all, for seconds, rather than minutes with the 2^31 of a hostile file.)
TEST_F(CertificateEngineTest, Pkcs12FilesThatAskForTooMuchWorkAreRefused) {
  // One above the limit is the smallest count that must be refused.
  const std::int64_t over = kMaxPkcs12Iterations + 1;
  // Two ciphers, because the key's count is stored in a different structure for each: PBES2 for
  // AES, the older PKCS#12 scheme for Triple DES.
  AuthorityRequest aes = CaRequest("Aes CA");
  aes.cipher = KeyCipher::Aes256;
  AuthorityRequest des = CaRequest("Des CA");
  des.cipher = KeyCipher::TripleDes;
  const std::string aesFile = ReadFile(CreateAuthority(aes, folder_));
  const std::string desFile = ReadFile(CreateAuthority(des, folder_));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the MAC's count", corvane::testing::WithIterations(aesFile, over, 0)},
      {"a PBES2 key's count", corvane::testing::WithIterations(aesFile, 0, over)},
      {"a PKCS#12 PBE key's count", corvane::testing::WithIterations(desFile, 0, over)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty bytes would be refused too, but for another reason than the count.
    ASSERT_FALSE(c.bytes.empty());
    const auto file = WriteFile("hostile.pfx", c.bytes);
    try {
      // CaRequest gives both CAs the same password, so this one is right for the Triple DES file
      // too.
      Authority::LoadPkcs12(file, aes.password);
      ADD_FAILURE() << "loaded";
    } catch (const ECertificateError& e) {
      // The text matters here: a changed count derives another key, so the load would fail even
      // with no limit. Only the message shows that the limit refused it.
      EXPECT_NE(std::string(e.what()).find("more than 10000000 key-derivation iterations"),
                std::string::npos)
          << e.what();
    }
  }
}

// The key field of a PEM CA takes an encrypted PKCS#8 key, whose PBKDF2 count is the file's to
// say just as in a PKCS#12 file: a hostile count is refused before any derivation runs.
TEST_F(CertificateEngineTest, PemKeysThatAskForTooMuchWorkAreRefused) {
  const auto made =
      RunShell("openssl req -x509 -newkey rsa:1024 -subj /CN=PemCA -passout pass:pw -keyout " +
               Quote(folder_ / "enc.key") + " -out " + Quote(folder_ / "ca.pem") +
               " -addext basicConstraints=critical,CA:TRUE");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string pem = ReadFile(folder_ / "enc.key");
  // The BIO reads straight from `pem` without a copy, so the string must outlive it.
  BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  // Reads the encrypted envelope without decrypting it, so no password is needed to change the
  // count.
  X509_SIG* key = PEM_read_bio_PKCS8(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  ASSERT_NE(key, nullptr);
  X509_ALGOR* algorithm = nullptr;
  // Lends a pointer into `key`: the change below alters the key itself, and the pointer must be
  // neither freed nor used after X509_SIG_free.
  X509_SIG_getm(key, &algorithm, nullptr);
  corvane::testing::SetPbeIterations(algorithm, kMaxPkcs12Iterations + 1);
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PKCS8(out, key);
  X509_SIG_free(key);
  char* text = nullptr;
  // `text` points into the BIO's own buffer and has no closing null, so it is copied by length
  // before BIO_free(out).
  const long length = BIO_get_mem_data(out, &text);
  const auto hostile =
      WriteFile("hostile.key", std::string(text, static_cast<std::size_t>(length)));
  BIO_free(out);
  try {
    Authority::Load(folder_ / "ca.pem", hostile, "pw");
    ADD_FAILURE() << "loaded";
  } catch (const ECertificateError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 10000000 key-derivation iterations"),
              std::string::npos)
        << e.what();
  }
  // The same key with its count untouched loads, so the count was the cause above.
  EXPECT_NO_THROW(Authority::Load(folder_ / "ca.pem", folder_ / "enc.key", "pw"));
}

// A CA kept as PEM files (a certificate and its key, the key encrypted or not), as other tools
// make them: loaded from the page's two file fields, it signs a chain OpenSSL accepts.
TEST_F(CertificateEngineTest, CaFromSeparatePemFilesSigns) {
  const auto made = RunShell(
      "openssl req -x509 -newkey rsa:1024 -subj /CN=PemCA -passout pass:pem\\ pw -keyout " +
      Quote(folder_ / "enc.key") + " -out " + Quote(folder_ / "ca.pem") +
      " -addext basicConstraints=critical,CA:TRUE && openssl pkey -in " +
      Quote(folder_ / "enc.key") + " -passin pass:pem\\ pw -out " + Quote(folder_ / "clear.key") +
      " && openssl x509 -in " + Quote(folder_ / "ca.pem") + " -outform DER -out " +
      Quote(folder_ / "ca.der") + " && openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Other" +
      " -keyout " + Quote(folder_ / "other.key") + " -out /dev/null");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The certificate may be PEM or DER, and a key in clear needs no password. other.key is a good
  // key of another certificate, so that row tests that the pair is matched.
  const struct {
    const char* certificate;
    const char* key;
    std::string password;
    bool loads;
  } cases[] = {
      {"ca.pem", "enc.key", "pem pw", true}, {"ca.der", "enc.key", "pem pw", true},
      {"ca.pem", "clear.key", "", true},     {"ca.pem", "enc.key", "wrong", false},
      {"ca.pem", "other.key", "", false},    {"ca.pem", "missing.key", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " + " + c.key + " / " + c.password);
    try {
      const Authority ca = Authority::Load(folder_ / c.certificate, folder_ / c.key, c.password);
      // Reached only when the load succeeded, so a row that should fail is reported here. An
      // exception from loading or signing in a row that should work is reported in the catch.
      EXPECT_TRUE(c.loads);
      const auto files = CreateServerCertificate(
          [] {
            ServerRequest request;
            request.commonName = "pem.test";
            request.keyBits = 1024;
            return request;
          }(),
          ca, folder_ / "out");
      // ca.pem serves for the DER row too, as ca.der is the same certificate in another encoding.
      const auto verify =
          RunShell("openssl verify -CAfile " + Quote(folder_ / "ca.pem") + " " + Quote(files[0]));
      EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    } catch (const ECertificateError& e) {
      EXPECT_FALSE(c.loads) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("Failed to load Own CA (", 0), 0u) << e.what();
    }
  }
  // A PKCS#12 file in the certificate field ignores the key field.
  const auto pfx = CreateAuthority(CaRequest("Pfx CA"), folder_);
  // other.key does not belong to this CA, so a load that used it could not succeed.
  EXPECT_NO_THROW(Authority::Load(pfx, folder_ / "other.key", "pass word&>"));
  EXPECT_NO_THROW(Authority::Load(pfx, {}, "pass word&>"));
}

// The order of the steps counts: the refusals come first, while "out" must still be empty, and the
// successful runs last.
TEST_F(CertificateEngineTest, FailuresLeaveNothingBehindAndLoseNothing) {
  const Authority ca = MakeCa("Dev CA");
  const auto out = folder_ / "out";

  AuthorityRequest dotted = CaRequest("my.ca");
  EXPECT_THROW(CreateAuthority(dotted, out), ECertNameError);
  AuthorityRequest noPassword = CaRequest("No Password");
  noPassword.password.clear();
  EXPECT_THROW(CreateAuthority(noPassword, out), ECertificateError);
  AuthorityRequest badCountry = CaRequest("Bad Country");
  badCountry.subject.country = "France";  // X.509 wants two letters
  EXPECT_THROW(CreateAuthority(badCountry, out), ECertificateError);
  AuthorityRequest noDays = CaRequest("No Days");
  noDays.validityDays = 0;
  EXPECT_THROW(CreateAuthority(noDays, out), ECertificateError);

  ServerRequest badName;
  badName.keyBits = 1024;
  badName.commonName = "site.test";
  // The common name is good, so the blank in the alternative name is what gets the request
  // refused.
  badName.subjectAltNames = {"two words.test"};
  EXPECT_THROW(CreateServerCertificate(badName, ca, out), ECertificateError);
  // Covers all five refusals above at once.
  EXPECT_TRUE(Entries(out).empty());

  // A folder in the way of the third file: found before the first one is renamed into place.
  std::filesystem::create_directories(out / "site.test-inters.pem");
  ServerRequest good;
  good.keyBits = 1024;
  good.commonName = "site.test";
  EXPECT_THROW(CreateServerCertificate(good, ca, out), ECertificateError);
  // Had the certificate and key been put in place before the third name was checked, they would be
  // listed here without their intermediates.
  EXPECT_EQ(Entries(out), std::set<std::string>{"site.test-inters.pem"});
  // Clears the way for the runs below. remove() throws on a folder that is not empty, so nothing
  // may have been put inside it either.
  std::filesystem::remove(out / "site.test-inters.pem");

  // A second CA of the same name would strand every certificate the first one signed.
  const std::string before = ReadFile(ca.File());
  AuthorityRequest again = CaRequest("Dev CA");
  EXPECT_THROW(CreateAuthority(again, ca.File().parent_path()), ECertificateError);
  // A new CA would have a new key, so equal bytes mean the file was not rewritten.
  EXPECT_EQ(ReadFile(ca.File()), before);

  // A key a stopped run left under our temporary name is gone after the next run there.
  WriteFile("out/.corvane-0123456789abcdef-site.test-privatekey.pem.tmp", "EARLIER KEY");
  // Ends in .tmp but lacks the .corvane- start, so the clean-up must leave it: a user's file is
  // not to be taken for one of ours.
  WriteFile("out/notes.tmp", "mine");

  // Server certificates are renewed in place.
  const auto first = CreateServerCertificate(good, ca, out);
  // Read before the second run, which writes to the same paths.
  const std::string firstCert = ReadFile(first[0]);
  const auto second = CreateServerCertificate(good, ca, out);
  EXPECT_NE(ReadFile(second[0]), firstCert);
  // Three current files and the user's note: the earlier key is gone, and neither run left a
  // temporary file.
  EXPECT_EQ(Entries(out),
            (std::set<std::string>{"notes.tmp", "site.test-certonly.pem", "site.test-inters.pem",
                                   "site.test-privatekey.pem"}));
}

}  // namespace
}  // namespace corvane::certificates
