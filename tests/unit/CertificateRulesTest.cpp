// The common-name rules, their messages and the file names derived from the name.
#include <gtest/gtest.h>

#include "certificates/CertificateRules.h"

namespace corvane::certificates {
namespace {

// A row is a rejection exactly when `accepted` is empty, so each row fills either `accepted` or
// `message`, and a new row for an accepted name needs a non-empty result.
struct NameCase {
  CertKind kind;
  std::string typed;
  std::string accepted;      // the name used; empty when rejected
  std::string_view message;  // the rejection text
};

// The rows pin opposite dot rules: an authority name may hold no dot, while a server name needs
// one unless it is localhost. Server names also come back trimmed and in lower case, and an empty
// name gets the rejection text of its kind.
TEST(CertificateNameRules, AcceptRejectAndNormalise) {
  // Fills the message column of accepted rows; only the rejection branch reads that column.
  const std::string_view noText;
  const NameCase cases[] = {
      {CertKind::Authority, "My CA", "My CA", noText},  // case and inner spaces kept
      {CertKind::Authority, "my.ca", "", kCaNameWithDotsText},
      {CertKind::Authority, "", "", kCaNameWithDotsText},
      {CertKind::Server, "localhost", "localhost", noText},
      {CertKind::Server, "intranet", "", kServerNameWithoutDotText},
      {CertKind::Server, "  WWW.MySite.Internal ", "www.mysite.internal", noText},
      {CertKind::Server, " LOCALHOST ", "localhost", noText},
      {CertKind::Server, "*.example.test", "*.example.test", noText},
      {CertKind::Server, "", "", kServerNameWithoutDotText},
  };
  for (const auto& c : cases) {
    // The quotes make outer blanks and the empty name visible in a failure report.
    SCOPED_TRACE("\"" + c.typed + "\"");
    if (c.accepted.empty()) {
      try {
        CheckCommonName(c.kind, c.typed);
        // Reached only when nothing was thrown. It records the failure and lets the loop go on,
        // where FAIL would end the test and hide the remaining rows.
        ADD_FAILURE() << "accepted";
      } catch (const ECertNameError& e) {
        EXPECT_EQ(e.what(), std::string(c.message));
      }
    } else {
      EXPECT_EQ(CheckCommonName(c.kind, c.typed), c.accepted);
    }
  }
}

// The table above compares with the constants themselves, so a changed wording would still pass
// there. These literals pin the text, down to line ends written as \n\r.
TEST(CertificateNameRules, TheMessagesAsUsersSeeThem) {
  EXPECT_EQ(kCaNameWithDotsText,
            "Incorrect Domain Name. Use a friendly name without dots.\n\rExample: ZeffoServer "
            "Internal Self Signed\n\r"
            "Reset domain name and password.");
  EXPECT_EQ(
      kServerNameWithoutDotText,
      "Incorrect domain name. Enter the correct domain name.\n\rFor example: mysite.internal\n\r"
      "Reset domain name and password.");
  EXPECT_EQ(kEmptyPasswordText, "You have forgotten to type in your Password");
}

// The server names here do contain dots, so the missing-dot rule cannot be what refuses them. A
// star may stand as the whole first label, but not inside one as in "a*.b.test".
TEST(CertificateNameRules, NamesThatWouldLeaveTheOutputFolderAreRefused) {
  for (const auto& [kind, name] :
       {std::pair{CertKind::Authority, "a/b"}, std::pair{CertKind::Authority, "a\\b"},
        std::pair{CertKind::Server, "x/../../etc.test"}, std::pair{CertKind::Server, "a*.b.test"},
        std::pair{CertKind::Authority, "C:x"}}) {
    EXPECT_THROW(CheckCommonName(kind, name), ECertNameError) << name;
  }
}

// The page and corvane-cert make file names from these names; Windows would open a device
// instead (the names the update check refuses too).
TEST(CertificateNameRules, DeviceNamesAreRefusedAsFileNames) {
  // Case, outer blanks and whatever follows the first dot make no difference: " PRN.site.test" is
  // refused for its PRN.
  const std::pair<CertKind, const char*> refused[] = {
      {CertKind::Server, "con.example.com"},  {CertKind::Server, "nul."},
      {CertKind::Server, " PRN.site.test"},   {CertKind::Server, "com1.example.org"},
      {CertKind::Server, "lpt9.example.org"}, {CertKind::Authority, "aux"},
      {CertKind::Authority, "COM1"},          {CertKind::Authority, "conin$"},
  };
  for (const auto& [kind, name] : refused) {
    try {
      CheckCommonName(kind, name);
      ADD_FAILURE() << name << " accepted";
    } catch (const ECertNameError& e) {
      // All refusals share one exception type, so this phrase is what tells the device rule from
      // the dot rules.
      EXPECT_NE(std::string(e.what()).find("Windows opens a device"), std::string::npos)
          << e.what();
    }
  }
  // A device name elsewhere in the name is harmless.
  for (const auto& [kind, name] :
       {std::pair{CertKind::Server, "www.con.example.com"},
        std::pair{CertKind::Server, "*.nul.example.com"},
        std::pair{CertKind::Server, "console.test"}, std::pair{CertKind::Authority, "Con CA"},
        std::pair{CertKind::Authority, "COM10"}}) {
    // The match is on a whole label: "console" and "COM10" merely begin with a device name.
    EXPECT_NO_THROW(CheckCommonName(kind, name)) << name;
  }
}

// Blanks become underscores, and the wildcard star becomes "x" because Windows allows no star in a
// file name.
TEST(CertificateFileNames, FromTheCommonName) {
  EXPECT_EQ(AuthorityFileName("My Own CA"), "My_Own_CA.pfx");
  const ServerFileNames wildcard = ServerFileNamesFor("*.example.test");
  EXPECT_EQ(wildcard.certificate, "x.example.test-certonly.pem");
  EXPECT_EQ(wildcard.privateKey, "x.example.test-privatekey.pem");
  EXPECT_EQ(wildcard.intermediates, "x.example.test-inters.pem");
  EXPECT_EQ(CertificateFolder("/opt/corvane"),
            std::filesystem::path("/opt/corvane/bin/certificats"));
  // Only the extension changes, so the serial file stays beside its pfx.
  EXPECT_EQ(SerialFileFor("/x/My_CA.pfx"), std::filesystem::path("/x/My_CA.serial"));
}

// Text without leading digits gives 0. A number too large to hold gives one more than the maximum,
// so a range check sees it as too long.
TEST(CertificateValidityText, LeadingDigitsAfterSpaces) {
  const std::pair<std::string, int> cases[] = {
      {"366", 366}, {"12a", 12}, {"  30", 30},
      {"", 0},      {"x12", 0},  {"99999999999999999999", kMaxValidityDays + 1}};
  for (const auto& [text, days] : cases) EXPECT_EQ(ParseValidityDays(text), days) << text;
}

}  // namespace
}  // namespace corvane::certificates
