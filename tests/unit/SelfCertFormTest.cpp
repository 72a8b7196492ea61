// The "Self Signed" page without windows: what is kept under SelfCert and what never is (a
// password in clear), the SAN list's text form, the requests the two create buttons make, and
// the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CertTestSupport.h"
#include "certificates/CertificateEngine.h"
#include "certificates/SelfCertForm.h"
#include "fakes/FakeRegistry.h"

namespace corvane::certificates {
namespace {

using platform::RegistryHive;
using testing::FakeRegistry;

// Each test that stores settings passes this path together with its own FakeRegistry, so values
// kept by one test never reach another.
constexpr char kKey[] = "Software\\corvane64\\SelfCert";

// Reversible, and visibly not the secret: enough to see what the page hands to the protector.
std::vector<unsigned char> Scramble(std::string_view secret) {
  // The two leading bytes mark a blob as this function's output, which a later check on the stored
  // bytes relies on. The XOR keeps the length but changes each character: 's' (0x73) becomes 0x29,
  // so a search for the clear password cannot match its scrambled form.
  std::vector<unsigned char> blob{'P', 'X'};
  for (char c : secret) blob.push_back(static_cast<unsigned char>(c ^ 0x5A));
  return blob;
}

TEST(SelfCertSettings, DefaultsAreWrittenOnceAndNeverOverwriteTheUsersValues) {
  FakeRegistry registry;
  // These two values exist before the defaults are written and differ from what a fresh setup
  // would get, so an overwrite would show below.
  registry.SetString(RegistryHive::CurrentUser, kKey, "CertValidity_Text", "30");
  registry.SetDWord(RegistryHive::CurrentUser, kKey, "PrivKeyType_ItemIndex", 3);
  ASSERT_TRUE(EnsureSelfCertDefaults(registry, kKey));
  auto key = registry.OpenKey(RegistryHive::CurrentUser, kKey, false);
  ASSERT_TRUE(key);
  // The count takes in the two values set beforehand. A default that is added, renamed or dropped
  // changes it, so this number has to move with the list of defaults.
  EXPECT_EQ(key->ValueNames().size(), 34u);
  EXPECT_EQ(key->ReadString("CertValidity_Text"), "30");
  EXPECT_EQ(key->ReadDWord("PrivKeyType_ItemIndex"), 3u);
  EXPECT_EQ(key->ReadDWord("Width"), 879u);
  EXPECT_EQ(key->ReadDWord("CertSignDigestType_ItemIndex"), 2u);
  EXPECT_EQ(key->ReadString("SelfSignedCA_Checked"), "True");
  EXPECT_EQ(key->ReadString("CertOutFmtSep_Checked"), "False");
  // No password is shared by every installation.
  EXPECT_EQ(key->ReadString("PrivKeyPassword_Text"), "");
  EXPECT_FALSE(key->ReadValue("CertSANGrid"));  // no default: the grid starts from nothing
  // CAs are made without name limits until the user ticks the box.
  EXPECT_EQ(key->ReadString("CALimitNames_Checked"), "False");
  // The whole list sits in one comma-separated string, and loading splits it into the five names
  // the next test expects.
  EXPECT_EQ(key->ReadString("CAPermittedNames_Text"),
            "localhost,.localhost,.test,127.0.0.0/8,::1/128");
}

TEST(SelfCertSettings, TheNameLimitsStartOffWithLocalNamesAndAreKept) {
  // Loading has its own fallback for absent values. Running the same checks on an empty key and on
  // one with the defaults written proves that the two sources agree.
  for (const bool defaultsWritten : {false, true}) {
    SCOPED_TRACE(defaultsWritten);
    FakeRegistry registry;
    if (defaultsWritten) EnsureSelfCertDefaults(registry, kKey);
    SelfCertForm form = LoadSelfCertForm(registry, kKey);
    EXPECT_FALSE(form.limitNames);
    EXPECT_EQ(form.permittedNames, (std::vector<std::string>{"localhost", ".localhost", ".test",
                                                             "127.0.0.0/8", "::1/128"}));
    form.commonName = "Local CA";
    form.keyPassword = "pw";
    // The form still lists five names here, but with the box unticked none of them may reach the
    // request.
    EXPECT_TRUE(AuthorityRequestFrom(form).permittedNames.empty());

    form.limitNames = true;
    form.permittedNames = {"localhost", "dev.example.com", "10.0.0.0/8"};
    SaveSelfCertForm(registry, kKey, form, Scramble);
    const SelfCertForm reopened = LoadSelfCertForm(registry, kKey);
    EXPECT_TRUE(reopened.limitNames);
    EXPECT_EQ(reopened.permittedNames, form.permittedNames);
    // The stored flag is true at this point, so this save shows that an unticked box is written
    // over it and not merely left out.
    form.limitNames = false;
    SaveSelfCertForm(registry, kKey, form, Scramble);
    EXPECT_FALSE(LoadSelfCertForm(registry, kKey).limitNames);
  }
}

TEST(SelfCertRequests, TheTickedLimitsGoToTheCaInTheirNormalForm) {
  SelfCertForm form;
  form.commonName = "Local CA";
  form.keyPassword = "pw";
  form.limitNames = true;
  // The box text mixes both kinds of line end, blank lines, outer spaces, capitals and a trailing
  // dot. Four of its pieces are blank or padded, and only three names are left once the request is
  // built: " LocalHost " becomes "localhost" and ".Test." becomes ".test".
  form.permittedNames = PermitBoxLines(" LocalHost \r\n\r\n.Test.\n127.0.0.0/8\r\n  ");
  EXPECT_EQ(AuthorityRequestFrom(form).permittedNames,
            (std::vector<std::string>{"localhost", ".test", "127.0.0.0/8"}));
  // The form itself holds the normal form after the request, so the box can show what was really
  // used. Lines are joined with CR LF and none follows the last.
  EXPECT_EQ(PermitBoxText(form.permittedNames), "localhost\r\n.test\r\n127.0.0.0/8");

  // A ticked box must give a usable limit or an error. An address range with no DNS name beside it
  // is refused, and so is an empty list, which would otherwise pass for a CA without limits.
  const struct {
    std::vector<std::string> names;
    std::string message;  // a part of it
  } refused[] = {
      {{"localhost", "*.test"}, "\"*.test\" cannot be used: a wildcard"},
      {{"127.0.0.0/8"}, "no DNS name"},
      {{}, "no name is listed"},
  };
  for (const auto& r : refused) {
    form.permittedNames = r.names;
    try {
      AuthorityRequestFrom(form);
      // Reached only when no exception came. It records the failure and lets the loop go on to the
      // remaining cases.
      ADD_FAILURE() << r.message;
    } catch (const ENameConstraintError& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
    // Nothing the user typed is emptied: the list is theirs to correct.
    EXPECT_EQ(form.commonName, "Local CA");
    EXPECT_EQ(form.keyPassword, "pw");
    EXPECT_EQ(form.permittedNames, r.names);
  }
}

TEST(SelfCertSettings, ClosingAndOpeningKeepsTheFieldsButNeverAPasswordInClear) {
  FakeRegistry registry;
  EnsureSelfCertDefaults(registry, kKey);
  // What an older setup may have left: a password as text.
  registry.SetString(RegistryHive::CurrentUser, kKey, "PrivKeyPassword_Text", "tulipgem");
  SelfCertForm form = LoadSelfCertForm(registry, kKey);
  EXPECT_EQ(form.sanRows.size(), 9u);  // with the header row: ten rows
  EXPECT_EQ(form.webIp, "127.0.0.1");
  form.commonName = "www.site.test";
  form.keyPassword = "s3cret&>";
  form.caPassword = "ca pass";
  form.caCertFile = "C:\\ca.pfx";
  form.caKeyFile = "C:\\ca.key";
  form.organization = "Org";
  form.validity = "90";
  form.digest = 7;
  // The rows cover what saving filters: "ab" is dropped while " abc " is trimmed to three
  // characters and kept, and the empty row disappears.
  form.sanRows = {"ab", " abc ", "", "a b,\"c\"", "x.test"};
  SaveSelfCertForm(registry, kKey, form, Scramble);

  auto key = registry.OpenKey(RegistryHive::CurrentUser, kKey, false);
  // The second name holds a space, a comma and quotes, so it is enclosed in quotes and its inner
  // quotes are doubled. Without that, reading it back would split it at the comma.
  EXPECT_EQ(key->ReadString("CertSANGrid"), "abc,\"a b,\"\"c\"\"\",x.test");
  // Saving also empties the clear text an older setup left, although the form now holds a
  // different password.
  EXPECT_EQ(key->ReadString("PrivKeyPassword_Text"), "");
  EXPECT_EQ(key->ReadString("CAPkeyPw_Text"), "");
  for (const char* name : {"PrivKeyPassword_Protected", "CAPkeyPw_Protected"}) {
    const auto blob = key->ReadRaw(name);
    ASSERT_TRUE(blob) << name;
    EXPECT_EQ(blob->type, 3u);  // REG_BINARY
  }
  EXPECT_EQ(key->ReadRaw("PrivKeyPassword_Protected")->bytes.substr(0, 2), "PX");
  // The search goes through every value under the key and not just the password fields, so a
  // secret written under an unexpected name counts too.
  for (const std::string& name : key->ValueNames()) {
    const std::string bytes = key->ReadRaw(name)->bytes;
    for (const char* secret : {"s3cret", "ca pass", "tulipgem"})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << name << " holds " << secret;
  }

  const SelfCertForm reopened = LoadSelfCertForm(registry, kKey);
  EXPECT_EQ(reopened.organization, "Org");
  EXPECT_EQ(reopened.validity, "90");
  EXPECT_EQ(reopened.digest, 7);
  EXPECT_EQ(reopened.caKeyFile, "C:\\ca.key");
  // Names, passwords and the CA certificate start fresh; the grid has room for the kept names.
  EXPECT_EQ(reopened.commonName, "");
  EXPECT_EQ(reopened.keyPassword, "");
  EXPECT_EQ(reopened.caPassword, "");
  EXPECT_EQ(reopened.caCertFile, "");
  // Nine rows are what an empty grid gets, and the three stored names add three more. All twelve
  // are blank, because the names themselves are not filled in.
  EXPECT_EQ(reopened.sanRows, std::vector<std::string>(12));

  // An emptied password takes its protected copy with it; a protector that fails keeps no
  // copy but loses none of the other fields.
  form.keyPassword.clear();
  // Only the key password was cleared. The CA password is still set in the form, which the failing
  // protector below depends on.
  SaveSelfCertForm(registry, kKey, form, Scramble);
  EXPECT_FALSE(registry.OpenKey(RegistryHive::CurrentUser, kKey, false)
                   ->ReadRaw("PrivKeyPassword_Protected"));
  form.organization = "Changed";
  // The save calls this protector for the CA password and must catch what it throws. The copy
  // stored by the earlier saves goes as well, while the changed organization is still written.
  SaveSelfCertForm(registry, kKey, form, [](std::string_view) -> std::vector<unsigned char> {
    throw std::runtime_error("no DPAPI");
  });
  key = registry.OpenKey(RegistryHive::CurrentUser, kKey, false);
  EXPECT_FALSE(key->ReadRaw("CAPkeyPw_Protected"));
  EXPECT_EQ(key->ReadString("CertOrganization_Text"), "Changed");
}

TEST(SelfCertSettings, StoredChoicesOutsideAGroupAreClamped) {
  // The group has the indexes 0 to 3, so 4 and 99 both end at 3. The stored number is unsigned,
  // and 0xFFFFFFFF read as a signed value is -1, which means that nothing is chosen and is kept as
  // it is.
  const struct {
    std::uint32_t stored;
    int keyType;
  } cases[] = {{0, 0}, {3, 3}, {4, 3}, {99, 3}, {0xFFFFFFFFu, -1}};
  for (const auto& c : cases) {
    FakeRegistry registry;
    registry.SetDWord(RegistryHive::CurrentUser, kKey, "PrivKeyType_ItemIndex", c.stored);
    SelfCertForm form = LoadSelfCertForm(registry, kKey);
    EXPECT_EQ(form.keyType, c.keyType) << c.stored;
    // No choice made: the engine gets the group's default.
    form.commonName = "Test CA";
    form.keyPassword = "x";
    // An index of -1 must not be used on kKeyBits, so the case without a choice is compared with
    // 2048 directly.
    EXPECT_EQ(AuthorityRequestFrom(form).keyBits, c.keyType < 0 ? 2048 : kKeyBits[c.keyType]);
  }
}

TEST(SelfCertSettings, DelimitedTextRoundTripsAndReadsWhatEditorsWrite) {
  const std::vector<std::vector<std::string>> lists = {
      {}, {"a.test"}, {"a.test", "*.b.test", "10.0.0.1"}, {"with space", "comma,in", "q\"uote"}};
  // The empty list belongs here because it must come back with no items, not with one empty item.
  for (const auto& list : lists) EXPECT_EQ(SplitDelimited(JoinDelimited(list)), list);
  // A space after a comma belongs to the separator, so "a.test, b.test" gives two items and no
  // empty one between them. Empty items between commas or after the last comma are kept.
  const struct {
    std::string text;
    std::vector<std::string> items;
  } reads[] = {
      {"a.test, b.test", {"a.test", "b.test"}},
      {"a.test b.test", {"a.test", "b.test"}},  // an unquoted space splits
      {"\"a b\",c", {"a b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
  };
  for (const auto& r : reads) EXPECT_EQ(SplitDelimited(r.text), r.items) << r.text;
}

TEST(SelfCertRequests, NamesAreCheckedNormalisedAndRejectedNamesEmptyTheFields) {
  SelfCertForm server;
  server.commonName = "  WWW.Site.TEST ";
  server.keyPassword = "pw";
  // The number is read from the leading digits, so "12d" gives 12 days instead of an error.
  server.validity = "12d";
  server.sanRows = {" API.Site.Test", "", "10.0.0.2 ", ""};
  const ServerRequest request = ServerRequestFrom(server);
  EXPECT_EQ(request.commonName, "www.site.test");
  EXPECT_EQ(server.commonName, "www.site.test");  // the field shows what was used
  EXPECT_EQ(request.subjectAltNames, (std::vector<std::string>{"api.site.test", "10.0.0.2"}));
  // The rows are rewritten in place like the common name, while the blank rows are left out of the
  // request only.
  EXPECT_EQ(server.sanRows[0], "api.site.test");
  EXPECT_EQ(request.validityDays, 12);

  SelfCertForm ca;
  // A CA name is a label, not a host name: spaces and capitals are kept, where the server name
  // above was lowercased.
  ca.commonName = "My Own CA";
  ca.keyPassword = "pw";
  // The form stores positions in its choice lists, and the request turns them into enum values.
  // Reordering a list without the matching conversion would silently pick another cipher, digest
  // or serial type.
  ca.cipher = 0;
  ca.digest = 8;
  ca.serialType = 1;
  ca.sanRows = {"ignored.test"};
  const AuthorityRequest authority = AuthorityRequestFrom(ca);
  EXPECT_EQ(authority.commonName, "My Own CA");
  EXPECT_EQ(authority.cipher, KeyCipher::None);
  EXPECT_EQ(authority.digest, Digest::Sha3_512);
  EXPECT_EQ(authority.serial, SerialType::Sequential);
  EXPECT_EQ(authority.password, "pw");

  // The two rules are opposites: a CA name may not contain a dot, and a server name must have one.
  const struct {
    bool authority;
    std::string name;
    std::string_view message;
  } rejected[] = {{true, "my.ca", kCaNameWithDotsText},
                  {false, "intranet", kServerNameWithoutDotText}};
  for (const auto& r : rejected) {
    SelfCertForm form;
    form.commonName = r.name;
    form.keyPassword = "pw";
    form.sanRows = {"a.test", "b.test"};
    try {
      if (r.authority)
        AuthorityRequestFrom(form);
      else
        ServerRequestFrom(form);
      ADD_FAILURE() << r.name << " accepted";
    } catch (const ECertNameError& e) {
      EXPECT_EQ(e.what(), std::string(r.message));
    }
    // A refused name clears the caller's form before the exception arrives, unlike a refused name
    // limit, which leaves every field alone. The grid keeps its two rows and loses only their
    // text.
    EXPECT_EQ(form.commonName, "");
    EXPECT_EQ(form.keyPassword, "");
    EXPECT_EQ(form.sanRows, (std::vector<std::string>{"", ""}));
  }
}

// The status and log line while a certificate is made: of the request, so with the names as the
// engine gets them (normalised), and the limits only when the CA carries them.
TEST(SelfCertLog, TheCreatingLineTellsTheRequestAsItIsMade) {
  SelfCertForm form;
  form.commonName = "Lab CA";
  form.keyPassword = "pw";
  form.keyType = 3;
  form.digest = 4;
  form.permittedNames = {" LocalHost", ".Test."};
  EXPECT_EQ(CreatingAuthorityText(AuthorityRequestFrom(form)),
            "Creating the CA certificate \"Lab CA\": RSA 4096 bits, sha512");
  form.limitNames = true;
  EXPECT_EQ(CreatingAuthorityText(AuthorityRequestFrom(form)),
            "Creating the CA certificate \"Lab CA\": RSA 4096 bits, sha512, limited to "
            "localhost, .test");
  form.commonName = "  WWW.Site.TEST ";
  form.keyType = 1;
  EXPECT_EQ(CreatingServerText(ServerRequestFrom(form)),
            "Creating the SSL certificate \"www.site.test\": RSA 2048 bits");
}

// "Trust this CA" asks for the CA password only where the file cannot be read without it; the
// extension is the file name's, never a folder's, and a name that is only an extension has none.
TEST(SelfCertRequests, TrustAsksForThePasswordOfPkcs12FilesOnly) {
  const struct {
    const char* file;
    bool password;
  } cases[] = {
      {"C:\\Corvane\\bin\\certificats\\Own_CA.pfx", true},
      {"C:\\certs\\OWN_CA.P12", true},
      {"ca.Pfx", true},
      {"C:ca.p12", true},
      {"D:/certs/ca.p12", true},
      {"C:\\certs\\ca.pem", false},
      {"C:\\certs\\ca.crt", false},
      {"C:\\certs\\ca.cer", false},
      {"C:\\certs.pfx\\ca.cer", false},
      {"C:\\certs.pfx\\ca", false},
      {"ca.pfx.pem", false},
      {"ca.pfx.", false},
      {"C:\\certs\\.pfx", false},
      {"ca.pfxx", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TrustNeedsPassword(c.file), c.password) << c.file;
}

TEST(SelfCertLog, LinesAndBlocks) {
  std::string log = AppendToLog("", "SSL/TLS DLL: OpenSSL 3.0");
  log = AppendToLog(log, "second");
  EXPECT_EQ(log, "SSL/TLS DLL: OpenSSL 3.0\r\nsecond");
  // LF CR counts as one line break and a lone LF as another. Both become CR LF, so no blank line
  // appears in the block.
  log = AppendToLog(log, "Failed to load Own CA\n\rCertificate and private key do not match\nend");
  EXPECT_EQ(
      log,
      "SSL/TLS DLL: OpenSSL 3.0\r\nsecond\r\nFailed to load Own CA\r\nCertificate and private "
      "key do not match\r\nend");
}

TEST(SelfCertLog, WebIpChoicesListLoopbackThenIpv4ThenIpv6PerAdapter) {
  platform::NetworkSnapshot snapshot;
  snapshot.adapters.resize(3);
  snapshot.adapters[0].ipv4 = {{"192.168.1.5", 24}, {"10.0.0.1", 8}};
  snapshot.adapters[0].ipv6 = {{"fe80::1", 64}, {"2001:db8::5", 64}};
  snapshot.adapters[1].ipv4 = {{"0.0.0.0", 0}};
  snapshot.adapters[2].ipv4 = {{"172.16.0.9", 16}};
  // All IPv6 addresses of one adapter form a single comma-joined choice, placed after the IPv4
  // choices of every adapter.
  EXPECT_EQ(
      WebIpChoices(snapshot),
      (std::vector<std::string>{"127.0.0.1", "192.168.1.5", "172.16.0.9", "fe80::1,2001:db8::5"}));
}

// The page relies on the engine leaving nothing behind but its certificates: whatever else is
// in the folder, under whatever name, is the user's. A CA named like the engine's old working
// copies is made beside such files, and the folder then holds those files, unchanged, and the
// one the engine reports.
class SelfCertFolder : public corvane::testing::CertFolderTest {};

TEST_F(SelfCertFolder, ACaNamedOwnCaLabIsMadeBesideTheUsersFilesAndTouchesNone) {
  // These names resemble the CA's own name or its output, so a cleanup by prefix or extension
  // would hit them.
  const std::vector<std::string> users = {"OwnCA-Home.pfx", "OwnCA-1-site.pem", "My_CA.pfx"};
  for (const std::string& name : users) WriteFile(name, "the user's " + name);
  SelfCertForm form;
  form.commonName = "OwnCA-Lab";
  form.keyPassword = "pw";
  form.keyType = 0;
  const std::filesystem::path written = CreateAuthority(AuthorityRequestFrom(form), folder_);
  EXPECT_EQ(written, folder_ / "OwnCA-Lab.pfx");

  std::vector<std::string> expected = users, left;
  expected.push_back("OwnCA-Lab.pfx");
  // Both lists are sorted because a directory iterator gives its entries in no fixed order.
  std::sort(expected.begin(), expected.end());
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, expected);
  for (const std::string& name : users) EXPECT_EQ(ReadFile(folder_ / name), "the user's " + name);
}

}  // namespace
}  // namespace corvane::certificates
