// corvane-cert trust, untrust and trusted over a fake of the current user's Root store. The CA
// files are made by OpenSSL's own command-line tool; Windows' confirmation box (and the user's
// No) is the fake's answer.
#include <gtest/gtest.h>

#include <sstream>

#include "CertTestSupport.h"
#include "app/CertCommand.h"
#include "certificates/RootTrust.h"
#include "fakes/FakeCertificateStore.h"

namespace corvane::certificates {
namespace {

using corvane::testing::FakeCertificateStore;
using corvane::testing::Quote;
using corvane::testing::RunShell;
using platform::RootStoreResult;
using platform::RootStoreStatus;

namespace fs = std::filesystem;

// Every test drives the whole command through Cert and then looks at what reached the fake store.
// GoogleTest builds a new fixture object per test, so store_ starts empty each time, while the
// folder of certificates is static and shared by the suite. Tests must therefore treat those files
// as read-only.
class RootTrustTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The keys are generated afresh on each run, so
  // thumbprints, dates and the sort order of roots change between runs and tests have to compute
  // them instead of hard-coding them.
  static void SetUpTestSuite() {
    // The random suffix keeps test processes that run at the same time out of each other's folder,
    // which teardown deletes whole.
    folder_ = new fs::path(fs::temp_directory_path() /
                           ("corvane-roots-" + std::to_string(std::random_device()())));
    fs::create_directories(*folder_);
    // Relative file names work because the caller puts a cd in front and runs it all in one shell.
    // The raw string ends at the first closing parenthesis followed by a double quote, so a quoted
    // command substitution cannot be written in here. The third argument of selfsigned and signed
    // is an extension file, which must be written before the call. signed also needs root.crt and
    // root.key, so root has to come first.
    const std::string script = R"(set -e
ca='basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign'
printf '%s\n' "$ca" > ca.ext
printf '%s\nnameConstraints=critical,permitted;DNS:localhost,permitted;DNS:.test,permitted;IP:127.0.0.0/255.0.0.0\n' "$ca" > limited.ext
for usage in serverAuth,clientAuth codeSigning codeSigning,serverAuth,emailProtection; do
  { cat limited.ext; echo "extendedKeyUsage=$usage"; } > "limited-$usage.ext"
done
{ cat ca.ext; echo "extendedKeyUsage=codeSigning"; } > codeonly.ext
printf 'basicConstraints=critical,CA:FALSE\n' > leaf.ext
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
selfsigned() {  # name subject extensions
  key "$1.key"
  openssl req -new -key "$1.key" -subj "$2" 2>/dev/null |
    openssl x509 -req -signkey "$1.key" -days 30 -extfile "$3" -out "$1.crt" 2>/dev/null
}
signed() {  # name subject extensions
  key "$1.key"
  openssl req -new -key "$1.key" -subj "$2" 2>/dev/null |
    openssl x509 -req -CA root.crt -CAkey root.key -set_serial 7 -days 30 -extfile "$3" \
      -out "$1.crt" 2>/dev/null
}
selfsigned root '/O=Acme/CN=Dev Root' ca.ext
selfsigned limited '/CN=Limited Root' limited.ext
selfsigned notca '/CN=Not A CA' leaf.ext
selfsigned limitedtls '/CN=Limited TLS Root' limited-serverAuth,clientAuth.ext
selfsigned limitedcode '/CN=Limited Code Root' limited-codeSigning.ext
selfsigned limitedmixed '/CN=Limited Mixed Root' limited-codeSigning,serverAuth,emailProtection.ext
selfsigned codeonly '/CN=Code Root' codeonly.ext
signed leaf '/CN=www.site.test' leaf.ext
signed sub '/CN=Sub CA' ca.ext
openssl pkcs12 -export -inkey root.key -in root.crt -out root.pfx -passout 'pass:ca secret'
for name in root limited notca leaf sub; do
  openssl x509 -in $name.crt -outform DER -out $name.der
done
printf 'ca secret\n' > pw
printf 'nope\n' > wrong
# A file that carries the key before the certificate, as some exports do.
cat root.key root.crt > bundle.crt
)";
    const auto made = RunShell("cd " + Quote(*folder_) + " && " + script);
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
  }

  // Binary mode keeps the DER bytes unchanged on platforms that translate line ends. A file that
  // cannot be opened reads as an empty string, with no error raised.
  static std::string Read(const std::string& name) {
    std::ifstream in(*folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::string Path(const std::string& name) { return (*folder_ / name).string(); }

  struct Run {
    int exitCode;
    std::string out, err;
  };
  // Arguments name the fixture's files by their bare names.
  Run Cert(std::vector<std::string> arguments) {
    // An argument is replaced by its full path only if the folder holds a file of that name:
    // "root.pfx" and "pw" are expanded, "trust" and "--password-file" pass through. A fixture file
    // must therefore never be named like a subcommand or an option.
    for (auto& argument : arguments)
      if (fs::exists(*folder_ / argument)) argument = Path(argument);
    std::ostringstream out, err;
    std::istringstream in;
    // The seam puts the fake in place of the system's store, so no test touches the real one. The
    // command gets a pointer to store_, and its effects stay there between Cert calls until a test
    // assigns a new fake.
    certcli::CertCommandSeams seams;
    seams.certificateStore = &store_;
    const int code = certcli::RunCertCommand(arguments, out, err, in, seams);
    return {code, out.str(), err.str()};
  }
  // A certificate as the store holds it, whichever its kind.
  static platform::RootCertificate Root(const std::string& name, const std::string& friendly) {
    // Works only for the names the script converts to DER: root, limited, notca, leaf and sub.
    // Another name would give a certificate with no bytes.
    return {Read(name + ".der"), friendly};
  }

  static fs::path* folder_;
  FakeCertificateStore store_;
};

fs::path* RootTrustTest::folder_ = nullptr;

TEST_F(RootTrustTest, CommandsOverTheStore) {
  // The store's map is keyed by thumbprint, so this value serves both to plant the root before a
  // run and to look for it afterwards.
  const std::string rootThumbprint = Thumbprint(Read("root.der"));
  const std::string ca = "The CA \"O=Acme, CN=Dev Root\" (thumbprint " + rootThumbprint + ")";
  // One row is one run on a fresh store. Exit code 0 covers success and the cases with nothing to
  // do (already trusted, not trusted), 1 a refused file or a failing store, 2 a wrong command
  // line. With no answer set, the fake carries the request out; with one set, the store must end
  // as it began.
  const struct {
    std::vector<std::string> arguments;
    bool rootThere;                         // before the run
    std::optional<RootStoreResult> answer;  // the store's (the user's) answer
    int exitCode;
    std::string out, err;  // err: its start
    bool rootThereAfter;
  } cases[] = {
      {{"trust", "root.pfx", "--password-file", "pw"},
       false,
       {},
       0,
       ca + " is now trusted by this user's Windows.\n",
       "",
       true},
      {{"trust", "root.crt"},
       false,
       {},
       0,
       ca + " is now trusted by this user's Windows.\n",
       "",
       true},
      {{"trust", "root.der"},
       false,
       {},
       0,
       ca + " is now trusted by this user's Windows.\n",
       "",
       true},
      {{"trust", "root.crt"},
       true,
       {},
       0,
       ca + " was already trusted by this user's Windows.\n",
       "",
       true},
      {{"trust", "root.pfx", "--password-file", "wrong"},
       false,
       {},
       1,
       "",
       "Cannot open " + Path("root.pfx") + ": wrong password\n",
       false},
      {{"trust", "notca.crt"},
       false,
       {},
       1,
       "",
       "\"CN=Not A CA\" is not a certificate authority (basicConstraints CA:TRUE)",
       false},
      {{"trust", "leaf.crt"},
       false,
       {},
       1,
       "",
       "\"CN=www.site.test\" is not a certificate authority",
       false},
      {{"trust", "sub.crt"},
       false,
       {},
       1,
       "",
       "\"CN=Sub CA\" is not self-signed (issuer: O=Acme, CN=Dev Root)",
       false},
      {{"trust", "root.crt"},
       false,
       RootStoreResult{RootStoreStatus::Declined, {}},
       1,
       "",
       "Windows' confirmation was declined: the CA is not trusted.\n",
       false},
      {{"trust", "root.crt"},
       false,
       RootStoreResult{RootStoreStatus::AccessDenied, "Denied."},
       1,
       "",
       "Access denied to the trusted root store: Denied. The CA is not trusted.\n",
       false},
      {{"trust", "root.crt"},
       false,
       RootStoreResult{RootStoreStatus::Failed, "Broken."},
       1,
       "",
       "The CA could not be trusted: Broken.\n",
       false},
      {{"untrust", "root.pfx", "--password-file", "pw"},
       true,
       {},
       0,
       ca + " is no longer trusted by this user's Windows.\n",
       "",
       false},
      {{"untrust", "root.crt"},
       false,
       {},
       0,
       ca + " was not trusted by this user's Windows: nothing to remove.\n",
       "",
       false},
      {{"untrust", "root.crt"},
       true,
       RootStoreResult{RootStoreStatus::Declined, {}},
       1,
       "",
       "Windows' confirmation was declined: the CA is still trusted.\n",
       true},
      {{"untrust", "root.crt"},
       true,
       RootStoreResult{RootStoreStatus::Failed, {}},
       1,
       "",
       "The CA's trust could not be removed: the system gave no reason\n",
       true},
      {{"trust", "root.pfx"},
       false,
       {},
       2,
       "",
       "corvane-cert: --password-file is required for a PKCS#12 file\n",
       false},
      {{"trust"}, false, {}, 2, "", "corvane-cert: the CA.pfx or CA.crt is missing\n", false},
      {{"trusted", "root.crt"}, false, {}, 2, "", "corvane-cert: unexpected argument", false},
      {{"untrust", "root.crt", "--password", "x"},
       false,
       {},
       2,
       "",
       "corvane-cert: passwords are read from files only",
       false},
  };
  for (const auto& c : cases) {
    // The size check is for the row that has the subcommand alone and no second argument.
    SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
    store_ = FakeCertificateStore();
    if (c.rootThere) store_.roots[rootThumbprint] = Root("root", "Corvane local CA: Dev Root");
    store_.rootAnswer = c.answer;
    const Run run = Cert(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    // Only the beginning is compared, so rows can leave out the tail of a long message, and an
    // empty err asks nothing of the error stream. substr clamps its length, so a shorter message
    // fails the comparison without throwing.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
    EXPECT_EQ(store_.roots.contains(rootThumbprint), c.rootThereAfter);
    // Together with the lookup above, this also catches a certificate stored under some other
    // thumbprint.
    EXPECT_EQ(store_.roots.size(), c.rootThereAfter ? 1u : 0u);
  }
}

TEST_F(RootTrustTest, TrustMarksTheRootAndHandsOverOnlyItsCertificate) {
  ASSERT_EQ(Cert({"trust", "root.pfx", "--password-file", "pw"}).exitCode, 0);
  ASSERT_EQ(store_.roots.size(), 1u);
  const auto& root = store_.roots.begin()->second;
  // The mark is a fixed prefix plus the subject's common name alone: "/O=Acme/CN=Dev Root" gives
  // "Dev Root", without the organization. The trusted listing relies on this prefix to tell our
  // roots from others.
  EXPECT_EQ(root.friendlyName, "Corvane local CA: Dev Root");
  EXPECT_EQ(root.der, Read("root.der"));
  // Nothing reaches the store for a file that is refused.
  store_ = FakeCertificateStore();
  for (const char* refused : {"notca.crt", "leaf.crt", "sub.crt"})
    EXPECT_EQ(Cert({"trust", refused}).exitCode, 1) << refused;
  // rootsHandedOver records what was passed to the store, so it would show an attempt even if no
  // root had been kept. One check after the loop covers all three files.
  EXPECT_TRUE(store_.rootsHandedOver.empty());
}

// The CA's private key is what makes it dangerous: whatever file it comes in, the store (and
// with it the registry, backups, other programs) gets the certificate's DER and not a byte more.
TEST_F(RootTrustTest, TheCaKeyNeverReachesTheStore) {
  const auto text = RunShell("openssl ec -in " + Quote(*folder_ / "root.key") + " -noout -text");
  ASSERT_EQ(text.exitCode, 0);
  // "priv:" then the scalar in colon-separated hex, up to "pub:".
  const auto from = text.out.find("priv:"), to = text.out.find("pub:");
  ASSERT_NE(from, std::string::npos);
  std::string scalar;
  // The colons, spaces and line breaks between the bytes are dropped, leaving a plain run of hex
  // digits. The cast is needed because isxdigit is undefined for negative char values.
  for (std::size_t i = from + 5; i < to; ++i) {
    const char c = text.out[i];
    if (std::isxdigit(static_cast<unsigned char>(c))) scalar += c;
  }
  std::string secret;
  // Two digits make one byte: "0a1f" becomes 0x0A and 0x1F. The bound i + 1 leaves out an odd last
  // digit.
  for (std::size_t i = 0; i + 1 < scalar.size(); i += 2)
    secret += static_cast<char>(std::stoi(scalar.substr(i, 2), nullptr, 16));
  // A P-256 scalar has 32 bytes; 31 allows for one missing at the front. It also guarantees the 25
  // bytes that the substr below spans.
  ASSERT_GE(secret.size(), 31u);
  // The scalar's middle: a leading zero byte may be left out of the key's encoding.
  const std::string core = secret.substr(1, 24);

  // Three ways a CA arrives: a PKCS#12 file with its key, a PEM file with the key ahead of the
  // certificate, and the certificate alone. The password file is passed for all three, and the
  // command accepts it where none is needed.
  for (const char* file : {"root.pfx", "bundle.crt", "root.crt"}) {
    SCOPED_TRACE(file);
    store_ = FakeCertificateStore();
    ASSERT_EQ(Cert({"trust", file, "--password-file", "pw"}).exitCode, 0);
    ASSERT_EQ(store_.rootsHandedOver.size(), 1u);
    EXPECT_EQ(store_.rootsHandedOver[0], Read("root.der"));
    for (const auto& [thumbprint, root] : store_.roots) {
      // The search is for raw bytes, as the key would stand in a DER encoding. The friendly name
      // is searched too, since the comparison with root.der does not cover it.
      EXPECT_EQ(root.der.find(core), std::string::npos);
      EXPECT_EQ(root.friendlyName.find(core), std::string::npos);
    }
  }
}

TEST_F(RootTrustTest, TrustedListsOnlyOurRootsWithTheirConstraints) {
  const auto limited = Root("limited", "Corvane local CA: Limited Root");
  const auto ours = Root("root", "Corvane local CA: Dev Root");
  // Roots of the system and of other programs, one of them named like ours but not with our mark.
  const auto theirs = Root("sub", "Dev Root");
  const auto unnamed = Root("notca", "");
  // The roots are planted directly in the map, past the trust command, because two of them are of
  // a kind that command would refuse or mark differently.
  for (const auto& root : {limited, ours, theirs, unnamed})
    store_.roots[Thumbprint(root.der)] = root;

  const Run run = Cert({"trusted"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string limitedBlock =
      "CN=Limited Root\n  expires:     " + DescribeRoot(limited.der).validUntil +
      "\n  thumbprint:  " + Thumbprint(limited.der) +
      "\n  constraints: permitted: DNS:localhost, DNS:.test, "
      "IP:127.0.0.0/8\n";
  const std::string ourBlock =
      "O=Acme, CN=Dev Root\n  expires:     " + DescribeRoot(ours.der).validUntil +
      "\n  thumbprint:  " + Thumbprint(ours.der) + "\n  constraints: none\n";
  // The fake lists by thumbprint.
  EXPECT_EQ(run.out, Thumbprint(limited.der) < Thumbprint(ours.der) ? limitedBlock + ourBlock
                                                                    : ourBlock + limitedBlock);
  EXPECT_EQ(run.err, "");

  // The four roots are still in the store here, so the empty output shows that a failed read
  // prints no partial list.
  store_.listFailure = RootStoreResult{RootStoreStatus::AccessDenied, "Denied."};
  const Run refused = Cert({"trusted"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Cannot read the trusted root store: Denied.\n");
}

// A CA limited to names goes into the store trusted for TLS only: its name limits bind host
// names, so trusted for everything a leaked key of it would sign code and e-mail as anyone. A CA
// without name limits keeps every purpose its certificate allows.
TEST_F(RootTrustTest, ARootLimitedToNamesIsTrustedForTlsOnly) {
  const std::string server(kServerAuthOid), client(kClientAuthOid);
  // For a name-limited CA the purposes are the TLS ones among its extended key usages:
  // codeSigning, serverAuth and emailProtection leave serverAuth. Without that extension it gets
  // server authentication alone. An empty list is what unlimited CAs hand over, so a limited CA
  // left with no TLS purpose, like limitedcode.crt, must be refused and not passed on with an
  // empty list.
  const struct {
    const char* file;
    std::vector<std::string> purposes;  // handed to the store
    std::string said;                   // the end of the outcome's text; empty: refused
  } cases[] = {
      {"root.crt", {}, "is now trusted by this user's Windows.\n"},
      {"codeonly.crt", {}, "is now trusted by this user's Windows.\n"},
      // Made before such CAs carried an extended key usage.
      {"limited.crt",
       {server},
       "is now trusted by this user's Windows for server authentication only.\n"},
      {"limitedtls.crt",
       {server, client},
       "is now trusted by this user's Windows for server authentication and client "
       "authentication only.\n"},
      {"limitedmixed.crt",
       {server},
       "is now trusted by this user's Windows for server authentication only.\n"},
      {"limitedcode.crt", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    store_ = FakeCertificateStore();
    const Run run = Cert({"trust", c.file});
    if (c.said.empty()) {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.err.find("is limited to names but not to server or client authentication"),
                std::string::npos)
          << run.err;
      EXPECT_TRUE(store_.rootsHandedOver.empty());
      // A refused file hands nothing over, so the checks below do not apply to it.
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(store_.purposesHandedOver.size(), 1u);
    EXPECT_EQ(store_.purposesHandedOver[0], c.purposes);
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap and
    // substr would throw instead of reporting a failure.
    ASSERT_GE(run.out.size(), c.said.size());
    EXPECT_EQ(run.out.substr(run.out.size() - c.said.size()), c.said);
  }
}

TEST_F(RootTrustTest, DescribesExpiryAndThumbprintAsOpenSslDoes) {
  const RootDescription root = DescribeRoot(Read("root.der"));
  // OpenSSL prints a label, an equals sign and colon-separated uppercase pairs. The label itself
  // contains hex digits, so it must be cut off before filtering. What remains is the expected
  // form: 40 uppercase digits with no separators.
  const auto fingerprint =
      RunShell("openssl x509 -in " + Quote(*folder_ / "root.crt") + " -noout -fingerprint -sha1");
  std::string expected;
  for (char c : fingerprint.out.substr(fingerprint.out.find('=') + 1))
    if (std::isxdigit(static_cast<unsigned char>(c))) expected += c;
  EXPECT_EQ(root.thumbprint, expected);
  // Needs GNU date, whose -d parses OpenSSL's notAfter text. %F with -u gives the UTC day as
  // YYYY-MM-DD, so validUntil must be a UTC date too, not a local one. The line break added below
  // matches the one date prints.
  const auto end = RunShell("date -u -d \"$(openssl x509 -in " + Quote(*folder_ / "root.crt") +
                            " -noout -enddate | cut -d= -f2)\" +%F");
  EXPECT_EQ(root.validUntil + "\n", end.out);
  EXPECT_EQ(root.commonName, "Dev Root");
}

}  // namespace
}  // namespace corvane::certificates
