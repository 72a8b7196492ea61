#pragma once
// The "Self Signed" settings page without its windows: the fields a user fills, how they are
// kept under the SelfCert key, and how they become the engine's requests (the name rules, the
// normalised server names, the SAN list). The page only moves text between these and its
// controls, so all of it is tested on the host.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/CertificateEngine.h"
#include "platform/NetworkInfo.h"
#include "platform/Registry.h"

namespace corvane::certificates {

// The key under the settings root that keeps the page (and the settings window's size).
std::string SelfCertKeyPath(const std::string& settingsRoot);

// Writes every value of the page that does not exist yet, with its type and default; values
// present are never changed. False when the key cannot be opened.
bool EnsureSelfCertDefaults(platform::Registry& registry, const std::string& keyPath);

// What "Limit this CA to these names" offers at first: the names that never leave the machine.
std::vector<std::string> DefaultPermittedNames();

// The number of choices of each radio group, in the page's order.
inline constexpr int kKeyTypeChoices = 4, kDigestChoices = 9, kSerialChoices = 2,
                     kCipherChoices = 6;

struct SelfCertForm {
  // "Certificate Domain Name"
  std::string commonName;
  std::string keyPassword;
  std::string webIp;
  int cipher = 1;                    // -1: no choice made (a stored negative index)
  std::vector<std::string> sanRows;  // the grid's rows below its header
  // " Properties and Certificate Authority "
  int keyType = 1;
  int digest = 2;
  int serialType = 0;
  std::string country, organization, unit, address, locality, state, email;
  std::string validity = "366";
  // " Create and Save New Certificate "
  std::string caCertFile, caKeyFile, caPassword;
  // "Limit this CA to these names": off, so the page makes CAs as it always has.
  bool limitNames = false;
  std::vector<std::string> permittedNames = DefaultPermittedNames();  // one a line in the box
};

// The page as it opens: the kept properties, radio choices, CA key file and name limits; the names,
// the passwords and the CA certificate start empty, the server address at 127.0.0.1, and the grid
// has one empty row per kept SAN name plus nine. Indexes beyond a group's last choice become its
// last choice, negative ones no choice.
SelfCertForm LoadSelfCertForm(platform::Registry& registry, const std::string& keyPath);

// Turns a password into what may be stored (DPAPI on Windows).
using SecretProtector = std::function<std::vector<unsigned char>(std::string_view secret)>;

// The page as it closes: the SAN names longer than two characters (trimmed), every field, the
// radio choices. The two passwords are never stored as text: their `_Text` values are written
// empty (which also clears what an older setup left there) and, when not empty, the protected
// form goes to a binary value beside them.
void SaveSelfCertForm(platform::Registry& registry, const std::string& keyPath,
                      const SelfCertForm& form, const SecretProtector& protect);
inline constexpr std::string_view kProtectedKeyPasswordValue = "PrivKeyPassword_Protected";
inline constexpr std::string_view kProtectedCaPasswordValue = "CAPkeyPw_Protected";

// The SAN list as one comma-delimited text: names holding a space, a comma or a double quote in
// double quotes with inner quotes doubled; reading also splits at unquoted spaces.
std::string JoinDelimited(const std::vector<std::string>& items);
std::vector<std::string> SplitDelimited(std::string_view text);

// The permitted names as the page's multi-line box shows them, and back: one entry a line, blank
// lines dropped, each line trimmed.
std::string PermitBoxText(const std::vector<std::string>& names);
std::vector<std::string> PermitBoxLines(std::string_view text);

// The requests of "Create CA Cert" and "Create SSl Cert". A rejected name throws ECertNameError
// with the user's message after emptying the name, the key password and the SAN cells, as the
// page shows them. For a server the name and the SAN cells are replaced by their trimmed,
// lower-cased forms first. With "Limit this CA to these names" ticked the CA request carries
// the permitted names, shown in their normal form; a bad entry or an empty list throws
// ENameConstraintError and leaves the form as it was.
AuthorityRequest AuthorityRequestFrom(SelfCertForm& form);
ServerRequest ServerRequestFrom(SelfCertForm& form);

// What the log and the status line say while "Create CA Cert" and "Create SSl Cert" work: the
// name, the key size, the CA's digest and the names it is limited to.
std::string CreatingAuthorityText(const AuthorityRequest& request);
std::string CreatingServerText(const ServerRequest& request);

// Whether "Trust this CA" and "Remove trust" need the CA password to read `caFile`: a PKCS#12
// file (.pfx, .p12, in any case) opens only with it, a certificate file needs none. The
// extension is that of the file name of a Windows path.
bool TrustNeedsPassword(std::string_view caFile);

// The log's text after one more message: a one-line message becomes a new line, a message of
// several lines is appended as a block after a line break.
std::string AppendToLog(const std::string& log, std::string_view message);

// The choices of "Local Server IPv4 or IPv6": 127.0.0.1, then each adapter's first IPv4 address
// other than 0.0.0.0, then each adapter's IPv6 addresses as one comma-separated entry.
std::vector<std::string> WebIpChoices(const platform::NetworkSnapshot& snapshot);

}  // namespace corvane::certificates
