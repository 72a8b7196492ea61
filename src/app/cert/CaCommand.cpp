// corvane-cert ca: an own certificate authority, sealed in a password-protected .pfx.
#include "app/cert/CertShared.h"
#include "certificates/CertificateEngine.h"
#include "certificates/CertificateRules.h"
#include "certificates/NameConstraints.h"
#include "core/Utf8Codec.h"

namespace corvane::certcli {
namespace {

using namespace certificates;

constexpr std::string_view kUsage[] = {
    "corvane-cert ca NAME --out DIR --password-file FILE [OPTIONS]"};

// The 4 must match the rows: one row more does not compile, and a larger number leaves empty
// options at the end.
constexpr auto kOptions = WithCertificateOptions(std::array<CommandOption, 4>{{
    {"--password-file", "FILE", false,
     "the file that holds the password the CA's key is sealed with"},
    {"--cipher", "none|3des|idea|aes128|aes192|aes256", false,
     "how the key in the .pfx is encrypted"},
    {"--permit", "NAME|CIDR", true,
     "a name or address range the CA may sign for; it signs nothing else"},
    {"--client-auth", "", false,
     "with --permit: the CA signs client certificates too, not only servers'"},
}});

constexpr std::string_view kRequired[] = {"--out", "--password-file"};

// RequestOf does not repeat this check, so the pairing of the two options rests on this row.
constexpr OptionRule kRules[] = {
    {"--client-auth", RuleKind::Requires, "--permit",
     "--client-auth is for a CA limited with --permit"},
};

// The request from the command line, all but the password; refuses a bad value.
AuthorityRequest RequestOf(const Parsed& parsed) {
  AuthorityRequest request;
  ReadOptions(parsed, request);
  // Without --cipher the request keeps its default.
  if (const auto cipher = Option(parsed, "--cipher"); !cipher.empty()) {
    const auto found = CipherFromName(cipher);
    if (!found) throw UsageError{"unknown --cipher \"" + cipher + "\""};
    request.cipher = *found;
  }
  request.commonName = parsed.name;
  try {
    // Called only for its exception; the result is dropped and the request takes the texts
    // themselves. A bad value is thus reported as a usage error.
    ConstraintsFromPermitList(parsed.Values("--permit"));
  } catch (const ENameConstraintError& e) {
    throw UsageError{e.what()};
  }
  request.permittedNames = parsed.Values("--permit");
  request.clientAuth = parsed.Flag("--client-auth");
  return request;
}

// Builds the request and throws it away: a bad value throws here without the password file being
// opened.
void CheckValues(const Parsed& parsed) { RequestOf(parsed); }

int Run(const Parsed& parsed, const CommandContext& context) {
  AuthorityRequest request = RequestOf(parsed);
  // Read after RequestOf, so a bad option is reported first.
  request.password = ReadPassword(Option(parsed, "--password-file"));
  context.out << Utf8FromPath(CreateAuthority(request, PathFromUtf8(Option(parsed, "--out"))))
              << '\n';
  return kExitDone;
}

}  // namespace

// An empty NAME is refused here because RequestOf copies it into the common name without a test.
constinit const Command kCaCommand{
    .name = "ca",
    .summary =
        "makes an own certificate authority: NAME.pfx in DIR, its key sealed with the password",
    .usage = kUsage,
    .usageNote = {},
    .operand = {"NAME", "the CA's NAME is missing", EmptyOperand::Refused},
    .options = kOptions,
    .required = kRequired,
    .rules = kRules,
    .checkValues = CheckValues,
    .run = Run,
};

}  // namespace corvane::certcli
