// corvane-cert server: a server certificate signed by an own CA.
#include "app/cert/CertShared.h"
#include "certificates/CertificateEngine.h"
#include "certificates/CertificateRules.h"
#include "core/Utf8Codec.h"

namespace corvane::certcli {
namespace {

using namespace certificates;

constexpr std::string_view kUsage[] = {
    "corvane-cert server DOMAIN --ca CA.pfx --ca-password-file FILE --out DIR [--san NAME]... "
    "[OPTIONS]"};

// The options ca and server share, shown once after both.
constexpr std::string_view kUsageNote[] = {
    "OPTIONS: --bits 1024|2048|3072|4096  --digest "
    "sha1|sha224|sha256|sha384|sha512|sha3-224|sha3-256|sha3-384|sha3-512",
    "         --days N  --serial random|sequential  --country C  --state S  --locality L  --org O  "
    "--unit U",
    "         --email E  --cipher none|3des|idea|aes128|aes192|aes256 (ca only)",
    "         --permit NAME|CIDR (ca only; one name or range each, repeat it for more)",
    "         --client-auth (ca with --permit only: client certificates too, not only servers)",
};

// WithCertificateOptions combines these three rows with the common certificate options. The array
// length must follow the rows: a fourth row would not compile under 3, while one row fewer would
// leave a blank option in the table. The outer braces are for std::array, the inner ones for the
// array it holds.
constexpr auto kOptions = WithCertificateOptions(std::array<CommandOption, 3>{{
    {"--ca", "CA.pfx", false, "the own CA that signs the certificate"},
    {"--ca-password-file", "FILE", false, "the file that holds the CA's password"},
    {"--san", "NAME", true, "a further name or IP address the certificate is for"},
}});

// --san is absent here because DOMAIN alone is enough for a request.
constexpr std::string_view kRequired[] = {"--out", "--ca", "--ca-password-file"};

int Run(const Parsed& parsed, const CommandContext& context) {
  ServerRequest request;
  // Fills the part of the request that comes from the common options; the two names that are
  // special to this command are set afterwards.
  ReadOptions(parsed, request);
  request.commonName = parsed.name;
  request.subjectAltNames = parsed.Values("--san");
  // The name rules answer before the CA's password is even read.
  CheckCommonName(CertKind::Server, request.commonName);
  // The CA must be loaded before the certificate is made, since its key does the signing. If the
  // password or the .pfx cannot be read and that throws, CreateServerCertificate is not reached.
  const Authority authority = Authority::LoadPkcs12(
      PathFromUtf8(Option(parsed, "--ca")), ReadPassword(Option(parsed, "--ca-password-file")));
  // The range expression runs once, before the first pass, so the certificate is complete when the
  // first path is printed, and an exception from it leaves no paths on stdout. The returned list
  // lives until the loop ends.
  for (const auto& path :
       CreateServerCertificate(request, authority, PathFromUtf8(Option(parsed, "--out"))))
    context.out << Utf8FromPath(path) << '\n';
  return kExitDone;
}

}  // namespace

// Options and required names are separate tables, so a name in kRequired has to be spelled exactly
// as in kOptions.
constinit const Command kServerCommand{
    .name = "server",
    .summary = "makes a server certificate for DOMAIN, signed by an own CA",
    .usage = kUsage,
    .usageNote = kUsageNote,
    .operand = {"DOMAIN", "the DOMAIN is missing", EmptyOperand::Refused},
    .options = kOptions,
    .required = kRequired,
    .rules = {},
    .run = Run,
};

}  // namespace corvane::certcli
