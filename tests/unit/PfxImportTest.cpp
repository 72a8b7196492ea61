// The PFX import before the store: our own password check on files the engine and OpenSSL's tool
// made, the order of the checks (nothing that fails them reaches the store) and the texts.
#include <gtest/gtest.h>

#include "CertTestSupport.h"
#include "Pkcs12Craft.h"
#include "certificates/CertificateEngine.h"
#include "certificates/PfxImport.h"
#include "certificates/Pkcs12Limits.h"
#include "fakes/FakeCertificateStore.h"

namespace corvane::certificates {
namespace {

namespace fs = std::filesystem;
using corvane::testing::FakeCertificateStore;
using corvane::testing::Quote;
using corvane::testing::RunShell;
using platform::PfxImportStatus;

// Shell characters, spaces and a non-ASCII letter: only ever a password.
const std::string kPassword = "a b&c>d\"\xC3\xA9";

// Both helpers work inside the fixture's folder_. MakeCa asks the engine for a file protected with
// kPassword, and Repack turns such a file into PEM and back into a new PFX. Each Repack call
// overwrites in.txt and both.pem, so only the last call's PEM is left to read.
class PfxImportTest : public corvane::testing::CertFolderTest {
 protected:
  // An engine-made CA file in a folder whose name has spaces and non-ASCII letters.
  fs::path MakeCa(KeyCipher cipher = KeyCipher::Aes256,
                  const std::string& name = "Pfx Test CA") const {
    AuthorityRequest request;
    request.commonName = name;
    // The tests here look at passwords, statuses and store contents, not at key strength, and a
    // short key is quick to generate.
    request.keyBits = 1024;
    request.cipher = cipher;
    request.password = kPassword;
    return CreateAuthority(request, folder_ / "Zertifikate \xC3\xA4 \xE2\x82\xAC");
  }

  // The same key and certificate re-packed by OpenSSL's tool with other options.
  fs::path Repack(const fs::path& pfx, const std::string& name, const std::string& options) const {
    // The password reaches openssl through a file because its quote, & and > would have a meaning
    // on a command line. It holds no line break, so openssl reads it whole as the file's first
    // line.
    const auto in = WriteFile("in.txt", kPassword);
    const auto pem = folder_ / "both.pem";
    // With -nodes the key is written unencrypted, so the export below needs no input password.
    auto result = RunShell("openssl pkcs12 -in " + Quote(pfx) + " -passin file:" + Quote(in) +
                           " -nodes -out " + Quote(pem));
    // An EXPECT, since gtest's fatal ASSERT macros cannot be used in a function that returns a
    // value. After a failure the helper runs on, and openssl's own message is in the report.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto out = folder_ / name;
    // The options go into the command unquoted, so they must already be valid shell words. They
    // also have to include -passout, or openssl would ask for the export password.
    result = RunShell("openssl pkcs12 -export -in " + Quote(pem) + " -out " + Quote(out) + " " +
                      options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return out;
  }
};

TEST_F(PfxImportTest, PasswordCheckTellsFilesAndPasswordsApart) {
  const fs::path aes = MakeCa();
  const std::string aesBytes = ReadFile(aes);
  const std::string desBytes = ReadFile(MakeCa(KeyCipher::TripleDes, "Pfx Test DES"));
  // Without a MAC there is no checksum to test the password against, so a wrong one can only show
  // when the contents are decrypted.
  const std::string noMac = ReadFile(Repack(aes, "nomac.pfx", "-nomac -passout pass:secret"));
  const std::string noPassword = ReadFile(Repack(aes, "empty.pfx", "-passout pass:"));
  // Repack leaves this file behind, so it has to be read after the calls above. It holds a real
  // key and certificate, but as text.
  const std::string pem = ReadFile(folder_ / "both.pem");

  // The wrong passwords are near misses: "a b" is kPassword up to its &, and "a b&c>d" is
  // kPassword up to its quote. The file cut in half must count as no PKCS#12 file even with the
  // right password, because its outer length promises more bytes than are left.
  const struct {
    const char* what;
    std::string bytes, password;
    Pkcs12PasswordCheck expected;
  } cases[] = {
      {"AES-256, right", aesBytes, kPassword, Pkcs12PasswordCheck::Matches},
      {"AES-256, last letter ASCII", aesBytes, "a b&c>d\"e", Pkcs12PasswordCheck::WrongPassword},
      {"AES-256, cut at the shell character", aesBytes, "a b", Pkcs12PasswordCheck::WrongPassword},
      {"AES-256, empty", aesBytes, "", Pkcs12PasswordCheck::WrongPassword},
      {"3DES, right", desBytes, kPassword, Pkcs12PasswordCheck::Matches},
      {"3DES, wrong", desBytes, "a b&c>d", Pkcs12PasswordCheck::WrongPassword},
      {"no MAC, right", noMac, "secret", Pkcs12PasswordCheck::Matches},
      {"no MAC, wrong", noMac, "Secret", Pkcs12PasswordCheck::WrongPassword},
      {"no password, empty", noPassword, "", Pkcs12PasswordCheck::Matches},
      {"no password, some", noPassword, "x", Pkcs12PasswordCheck::WrongPassword},
      {"PEM text", pem, kPassword, Pkcs12PasswordCheck::NotPkcs12},
      {"empty file", "", kPassword, Pkcs12PasswordCheck::NotPkcs12},
      {"cut in half", aesBytes.substr(0, aesBytes.size() / 2), kPassword,
       Pkcs12PasswordCheck::NotPkcs12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckPkcs12Password(c.bytes, c.password), c.expected);
  }
}

TEST_F(PfxImportTest, OnlyAFileWithTheRightPasswordReachesTheStore) {
  const fs::path pfx = MakeCa();
  // The file exists and can be read, so it has to fail on its content and not on its path or its
  // extension.
  const auto notPfx = WriteFile("not a pfx.pfx", "-----BEGIN CERTIFICATE-----\n");
  // Just above the limit, so that the check, were it missing, would cost seconds, not minutes.
  const auto hostile = WriteFile(
      "hostile.pfx", corvane::testing::WithIterations(ReadFile(pfx), kMaxPkcs12Iterations + 1, 0));
  FakeCertificateStore denying;
  // The refusal comes from the store itself, so this case must first pass the file checks. Its
  // status and message are expected back unchanged in the result.
  denying.openFailure = {
      PfxImportStatus::AccessDenied, "Local Computer\\Personal", {}, "Access is denied."};
  FakeCertificateStore emptyHanded;
  // With no certificates to hand out, the store is called and reports no refusal, yet the import
  // must not count as a success.
  emptyHanded.file.clear();

  const struct {
    const char* what;
    std::string path, password;
    // Null means a fresh store for that round. Each prepared store serves a single case, so its
    // call count starts at zero there too.
    FakeCertificateStore* store;
    PfxImportStatus expected;
    // In the iterations case only the MAC's count is raised, to one above the limit, and the MAC
    // itself is not recomputed. Expecting the iterations text and not WrongPassword shows that the
    // count is refused before the MAC is tested.
    std::string error;
    bool reachesStore;
  } cases[] = {
      {"missing file", (folder_ / "none.pfx").string(), kPassword, nullptr,
       PfxImportStatus::FileNotFound, "", false},
      {"a folder", folder_.string(), kPassword, nullptr, PfxImportStatus::FileNotFound, "", false},
      {"empty path", "", kPassword, nullptr, PfxImportStatus::FileNotFound, "", false},
      {"not PKCS#12", notPfx.string(), kPassword, nullptr, PfxImportStatus::Failed,
       "The file is not a PKCS#12 (.pfx) file.", false},
      {"wrong password", pfx.string(), "a b", nullptr, PfxImportStatus::WrongPassword, "", false},
      {"too many iterations", hostile.string(), kPassword, nullptr, PfxImportStatus::Failed,
       Pkcs12IterationsText(), false},
      {"right password", pfx.string(), kPassword, nullptr, PfxImportStatus::Imported, "", true},
      {"store refuses", pfx.string(), kPassword, &denying, PfxImportStatus::AccessDenied,
       "Access is denied.", true},
      {"store adds nothing", pfx.string(), kPassword, &emptyHanded, PfxImportStatus::Failed,
       "The file holds no certificate.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCertificateStore fresh;
    FakeCertificateStore& store = c.store ? *c.store : fresh;
    const auto result = ImportPfx(store, c.path, c.password);
    EXPECT_EQ(result.status, c.expected);
    EXPECT_EQ(result.error, c.error);
    // Fatal, because calls[0] is read below. Exactly one call is expected even when the store
    // refuses, so a repeated attempt would fail here too.
    ASSERT_EQ(store.calls.size(), c.reachesStore ? 1u : 0u);
    if (c.reachesStore) {
      // The store must get the file's bytes and the password unaltered. Each case that reaches it
      // uses pfx and kPassword, so fixed values are enough.
      EXPECT_EQ(store.calls[0].bytes, ReadFile(pfx));
      EXPECT_EQ(store.calls[0].password, kPassword);
    }
  }
}

// The store takes the first certificates of a file and then refuses one: what was added goes,
// what was replaced comes back with its own key, and no key container the import made stays.
TEST_F(PfxImportTest, AFailedImportLeavesTheStoreAndTheKeysAsTheyWere) {
  const fs::path pfx = MakeCa();
  using Entry = FakeCertificateStore::Entry;
  // SITE is also in the file below, so importing replaces it and its key container. OTHER is not,
  // and must stay untouched.
  const std::map<std::string, Entry> before = {
      {"SITE", {"www.site.test", "users-own-key"}},
      {"OTHER", {"Other CA", ""}},
  };
  const std::vector<FakeCertificateStore::FileCertificate> file = {
      {"CA", "Pfx Test CA", true}, {"SITE", "www.site.test", true}, {"INTER", "Inter", false}};
  const struct {
    const char* what;
    // A zero-based index into file. With 2, CA has been added and SITE replaced when INTER is
    // refused; with 1, only CA has been added; with 0, nothing has.
    std::size_t refused;
    PfxImportStatus status;
  } cases[] = {
      {"the first is refused", 0, PfxImportStatus::Failed},
      {"refused after a new one and a replaced one", 2, PfxImportStatus::Failed},
      {"refused after the new one", 1, PfxImportStatus::AccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCertificateStore store;
    store.certificates = before;
    store.keyContainers = {"users-own-key"};
    store.file = file;
    store.refuseAdd = c.refused;
    // Only the status is changed, so the message stays the fake's default, the text expected
    // below.
    store.addFailure.status = c.status;
    const auto result = ImportPfx(store, pfx.string(), kPassword);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, "The certificate cannot be added.");
    // Certificates taken before the refusal must not be reported as added, since they have been
    // removed again.
    EXPECT_TRUE(result.added.empty());
    EXPECT_EQ(store.certificates, before);
    EXPECT_EQ(store.keyContainers, std::set<std::string>{"users-own-key"});
  }

  // Taken whole, the file's keys stay with its certificates.
  FakeCertificateStore store;
  store.certificates = before;
  store.file = file;
  const auto result = ImportPfx(store, pfx.string(), kPassword);
  EXPECT_EQ(result.status, PfxImportStatus::Imported);
  EXPECT_EQ(result.added.size(), 3u);
  // Containers are numbered as keys arrive: CA gets import-1, SITE import-2, and INTER brings no
  // key. SITE no longer points to users-own-key.
  EXPECT_EQ(store.certificates.at("SITE").keyContainer, "import-2");
  // This store's keyContainers was not filled beforehand, unlike in the loop, so only the two
  // containers made by the import are in it.
  EXPECT_EQ(store.keyContainers, (std::set<std::string>{"import-1", "import-2"}));
}

TEST(PfxImportText, EveryOutcomeHasItsTextAndOnlyAnImportSaysSuccessful) {
  using platform::PfxImportResult;
  // The first entry's subject equals its issuer, so it reads "self-signed"; the second names its
  // issuer. The empty thumbprint and the false key flag of the second must leave out their parts
  // of the text.
  const PfxImportResult imported{PfxImportStatus::Imported,
                                 "Local Computer\\Personal",
                                 {{"My CA", "My CA", "2027-12-16", "0A1B", true},
                                  {"www.test", "My CA", "2027-01-02", "", false}},
                                 {}};
  // AccessDenied shows a fixed text in place of the system's message, while Failed appends that
  // message on a second line, or a stock sentence if it is empty.
  const struct {
    PfxImportResult result;
    std::string text;
    bool error;
  } cases[] = {
      {{PfxImportStatus::FileNotFound, "", {}, ""},
       "The certificate does not exist in the store.",
       true},
      {{PfxImportStatus::AccessDenied, "", {}, "Access is denied."},
       "Elevation required to install the certificate",
       true},
      {{PfxImportStatus::WrongPassword, "", {}, ""}, "Password Incorrect", true},
      {{PfxImportStatus::Failed, "", {}, "Bad Data."},
       "The certificate could not be installed.\r\nBad Data.",
       true},
      {{PfxImportStatus::Failed, "", {}, ""},
       "The certificate could not be installed.\r\nThe system gave no reason.",
       true},
      {imported,
       "Install of the Certificate Successful\r\nAdded to Local Computer\\Personal:\r\n"
       "My CA, self-signed, valid until 2027-12-16, with its private key\r\nThumbprint: 0A1B\r\n"
       "www.test, issued by My CA, valid until 2027-01-02",
       false},
  };
  for (const auto& c : cases) {
    const Outcome outcome = PfxImportText(c.result);
    // The whole text is compared, including the \r\n between lines and the lack of one at the end.
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(outcome.failed, c.error);
  }
}

}  // namespace
}  // namespace corvane::certificates
