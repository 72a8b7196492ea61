#pragma once
// The certificate rules that need no cryptography: the choices a user makes (key size, digest,
// serial, cipher), the common-name rules with their messages, the output file names and the
// certificate folder. Shared by the settings page (later) and corvane-cert.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"

namespace corvane::certificates {

// A certificate could not be made or read; the text is shown to the user as it is. Engine
// failures end with OpenSSL's own reason.
class ECertificateError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "ECertificateError"; }
};

// A common name that the rules reject; what() is the user's message (lines joined by LF CR,
// as the page shows them).
class ECertNameError : public ECertificateError {
 public:
  using ECertificateError::ECertificateError;
  std::string_view ClassName() const noexcept override { return "ECertNameError"; }
};

// The messages users see, word for word.
inline constexpr std::string_view kCaNameWithDotsText =
    "Incorrect Domain Name. Use a friendly name without dots.\n\rExample: ZeffoServer Internal "
    "Self "
    "Signed\n\rReset domain name and password.";
inline constexpr std::string_view kServerNameWithoutDotText =
    "Incorrect domain name. Enter the correct domain name.\n\rFor example: "
    "mysite.internal\n\rReset "
    "domain name and password.";
inline constexpr std::string_view kEmptyPasswordText =
    "You have forgotten to type in your Password";
inline constexpr std::string_view kCaCreatedText = "CA certificate created successfully";
inline constexpr std::string_view kServerCreatedText = "SSL certificate created successfully";
inline constexpr std::string_view kLoadCaFailedText = "Failed to load Own CA";
inline constexpr std::string_view kIdeaUnavailableText =
    "The IDEA cipher is not available: this OpenSSL offers it only through a legacy provider that "
    "has it built in, and it has none. Choose Triple DES or AES.";
inline constexpr std::string_view kKeyMismatchText = "Certificate and private key do not match";
inline constexpr std::string_view kClientAuthNeedsPermitText =
    "Client authentication is for a CA limited to names: a CA without name limits may already "
    "sign for every purpose.";

enum class CertKind { Authority, Server };

// The four key sizes, in the order of the page's radio items.
inline constexpr int kKeyBits[] = {1024, 2048, 3072, 4096};
inline constexpr int kDefaultKeyBits = 2048;

// The nine signing digests, in the order of the page's radio items.
enum class Digest { Sha1, Sha224, Sha256, Sha384, Sha512, Sha3_224, Sha3_256, Sha3_384, Sha3_512 };
inline constexpr Digest kDefaultDigest = Digest::Sha256;

enum class SerialType { Random, Sequential };

// The private-key protection of a PKCS#12 file, in the order of the page's radio items.
enum class KeyCipher { None, TripleDes, Idea, Aes128, Aes192, Aes256 };
inline constexpr KeyCipher kDefaultCipher = KeyCipher::TripleDes;

inline constexpr int kDefaultValidityDays = 366;
// A period longer than this is a typing mistake rather than a wish (the page's field takes
// three digits).
inline constexpr int kMaxValidityDays = 36500;

// Command-line / settings spellings: "sha3-256", "3des", … Nullopt for an unknown word.
std::optional<Digest> DigestFromName(std::string_view name);
std::string_view DigestName(Digest digest);
std::optional<KeyCipher> CipherFromName(std::string_view name);
std::string_view CipherName(KeyCipher cipher);
bool IsKeySize(int bits);

// The leading decimal digits after leading spaces ("12x" gives 12, "" gives 0).
int ParseValidityDays(std::string_view text);

// A server name is used trimmed and lower-cased; a CA name is used as typed.
std::string NormaliseServerName(std::string_view name);

// The name the certificate is made for, or ECertNameError with the user's message: a CA name
// must have no dot; a server name needs a dot unless it is exactly "localhost".
std::string CheckCommonName(CertKind kind, std::string_view typed);

// Throws ECertNameError when `fileName`, made from the name `name`, cannot be a file of its own
// in a folder on Windows: a device name (CON, NUL, COM1 … whatever follows the first dot), a
// character file names cannot hold, a trailing dot or blank (files::IsSafeFileName).
void CheckFileNameFromName(std::string_view name, std::string_view fileName);

// The base of the output file names: spaces become "_", a leading "*" becomes "x".
std::string FileBaseName(std::string_view commonName);

struct ServerFileNames {
  std::string certificate;    // DOMAIN-certonly.pem
  std::string privateKey;     // DOMAIN-privatekey.pem
  std::string intermediates;  // DOMAIN-inters.pem (the signing CA)
};
std::string AuthorityFileName(std::string_view commonName);  // NAME.pfx
ServerFileNames ServerFileNamesFor(std::string_view commonName);

// bin/certificats under the executable's folder: where the settings page writes.
std::filesystem::path CertificateFolder(const std::filesystem::path& exeFolder);

// The file beside a CA's PKCS#12 file that keeps its last sequential serial number.
std::filesystem::path SerialFileFor(const std::filesystem::path& authorityFile);

}  // namespace corvane::certificates
