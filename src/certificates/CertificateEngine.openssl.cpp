// The certificate engine over OpenSSL 3. Every OpenSSL object we own lives in an Owned<> so that
// an exception on any step frees it.
#include "certificates/CertificateEngine.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "certificates/PendingFiles.h"
#include "certificates/Pkcs12Limits.h"
#include "core/AsciiText.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"
#include "platform/OpenSslOwned.h"
#include "platform/PrivateFile.h"

namespace corvane::certificates {
namespace {

using platform::Owned;

namespace fs = std::filesystem;

// Owned takes a one-argument function as its deleter. The pop_free form frees the certificates
// along with the stack, so a CertStack owns its elements too.
void FreeX509Stack(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
// OPENSSL_free is a macro and has no address to give Owned as a deleter, hence this function
// around it.
void FreeOpenSslText(char* text) { OPENSSL_free(text); }
void FreeSubtrees(STACK_OF(GENERAL_SUBTREE) * stack) {
  sk_GENERAL_SUBTREE_pop_free(stack, GENERAL_SUBTREE_free);
}

using Bio = Owned<BIO, BIO_free_all>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using Cert = Owned<X509, X509_free>;
using CertStack = Owned<STACK_OF(X509), FreeX509Stack>;
using Name = Owned<X509_NAME, X509_NAME_free>;
using Number = Owned<BIGNUM, BN_free>;
using Pkcs12 = Owned<PKCS12, PKCS12_free>;
using AltNames = Owned<GENERAL_NAMES, GENERAL_NAMES_free>;
using AltName = Owned<GENERAL_NAME, GENERAL_NAME_free>;
using Extension = Owned<X509_EXTENSION, X509_EXTENSION_free>;
using OctetString = Owned<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>;
using Ia5String = Owned<ASN1_IA5STRING, ASN1_IA5STRING_free>;
using NameConstraintsExtension = Owned<NAME_CONSTRAINTS, NAME_CONSTRAINTS_free>;
using Subtree = Owned<GENERAL_SUBTREE, GENERAL_SUBTREE_free>;

// OpenSSL's reason for the failure just seen (the earliest queued error says what went wrong
// first); the queue is emptied so that the next failure does not report this one.
std::string OpenSslReason() {
  std::string reason;
  // This takes the oldest entry off the queue; whatever was queued behind it is dropped by the
  // clear below.
  unsigned long first = ERR_get_error();
  if (first != 0) {
    // Null when OpenSSL has no text for the code; the bare reason number is reported instead.
    const char* text = ERR_reason_error_string(first);
    reason = text != nullptr ? text : "error " + std::to_string(ERR_GET_REASON(first));
  }
  ERR_clear_error();
  return reason;
}

// Call it directly after the failing OpenSSL call: the reason comes from the error queue, and a
// call in between may change it. With an empty queue the message is `what` alone, without the
// colon.
[[noreturn]] void Fail(const std::string& what) {
  const std::string reason = OpenSslReason();
  throw ECertificateError(reason.empty() ? what : what + ": " + reason);
}

// Returns the pointer it was given, so that an allocation can be checked inside the constructor of
// the Owned that takes it over. It frees nothing itself.
template <class T>
T* Check(T* p, const char* what) {
  if (p == nullptr) Fail(what);
  return p;
}
// OpenSSL reports failure as 0 or as a negative number, so testing for 0 alone would miss some.
// Stack pushes fit as well, since they return the new element count, which is at least 1.
void Check(int ok, const char* what) {
  if (ok <= 0) Fail(what);
}

// The providers are loaded once for the process. Loading one explicitly stops OpenSSL from
// loading the default provider by itself, so the default one is loaded first.
struct Providers {
  // Null when loading failed. A missing legacy provider is an accepted state: IdeaAvailable then
  // answers false.
  OSSL_PROVIDER* defaults = nullptr;
  OSSL_PROVIDER* legacy = nullptr;
};
// Threads may call this at the same time: call_once lets one of them load while the others wait.
// The providers are not unloaded again, so the reference stays valid for the whole process.
const Providers& LoadProviders() {
  static Providers providers;
  static std::once_flag once;
  std::call_once(once, [] {
    providers.defaults = OSSL_PROVIDER_load(nullptr, "default");
    providers.legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // A legacy provider that failed to load leaves errors queued; without this, the next Fail
    // would give them as its reason.
    ERR_clear_error();
  });
  return providers;
}

// The returned digests are OpenSSL's own static objects and must not be freed. The throw after the
// switch catches a value outside the enumerators, such as one cast from a bad number.
const EVP_MD* DigestOf(Digest digest) {
  switch (digest) {
    case Digest::Sha1:
      return EVP_sha1();
    case Digest::Sha224:
      return EVP_sha224();
    case Digest::Sha256:
      return EVP_sha256();
    case Digest::Sha384:
      return EVP_sha384();
    case Digest::Sha512:
      return EVP_sha512();
    case Digest::Sha3_224:
      return EVP_sha3_224();
    case Digest::Sha3_256:
      return EVP_sha3_256();
    case Digest::Sha3_384:
      return EVP_sha3_384();
    case Digest::Sha3_512:
      return EVP_sha3_512();
  }
  throw ECertificateError("Unknown signing digest");
}

// Triple DES is named by a PKCS#12 password scheme, the others by a plain cipher. PKCS12_create_ex
// accepts both kinds and uses PKCS#5 v2 encryption for a plain cipher.
int CipherNid(KeyCipher cipher) {
  switch (cipher) {
    case KeyCipher::TripleDes:
      return NID_pbe_WithSHA1And3_Key_TripleDES_CBC;
    case KeyCipher::Idea:
      return NID_idea_cbc;
    case KeyCipher::Aes128:
      return NID_aes_128_cbc;
    case KeyCipher::Aes192:
      return NID_aes_192_cbc;
    case KeyCipher::None:  // a password-protected file still gets a cipher
    case KeyCipher::Aes256:
      return NID_aes_256_cbc;
  }
  throw ECertificateError("Unknown key cipher");
}

// Both creating functions call this before they make a folder or a key, so a bad option costs no
// time and leaves nothing behind. A validity of 0 days is refused, and so is kMaxValidityDays + 1.
void CheckOptions(const CertificateOptions& options) {
  if (!IsKeySize(options.keyBits)) {
    throw ECertificateError("Unsupported RSA key size " + std::to_string(options.keyBits) +
                            ": use 1024, 2048, 3072 or 4096 bits");
  }
  if (options.validityDays < 1 || options.validityDays > kMaxValidityDays) {
    throw ECertificateError("The certificate period must be from 1 to " +
                            std::to_string(kMaxValidityDays) + " days, not " +
                            std::to_string(options.validityDays));
  }
}

Key GenerateRsaKey(int bits) {
  KeyContext context(
      Check(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), "Cannot generate an RSA key"));
  Check(EVP_PKEY_keygen_init(context.get()), "Cannot generate an RSA key");
  Check(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits), "Cannot generate an RSA key");
  // A null pointer makes EVP_PKEY_generate allocate the key; the returned Key then owns it.
  EVP_PKEY* key = nullptr;
  Check(EVP_PKEY_generate(context.get(), &key), "Cannot generate an RSA key");
  return Key(key);
}

Number RandomSerial() {
  Number serial(Check(BN_new(), "Cannot make a serial number"));
  // 159 random bits: positive in DER and within the 20 octets certificates allow.
  Check(BN_rand(serial.get(), 159, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY),
        "Cannot make a serial number");
  // A certificate's serial number must be positive, so the very unlikely draw of zero becomes 1.
  if (BN_is_zero(serial.get())) Check(BN_one(serial.get()), "Cannot make a serial number");
  return serial;
}

// Reads back the number that WriteSerialFile stored. BN_dec2bn stops at the first character that
// is not a digit and returns how many it used, so comparing that with the length finds trailing
// text: "12x" gives 2 against a length of 3 and is refused. The newline ending the file counts as
// such text, so the caller must have removed it.
Number SerialFromDecimal(const std::string& text, const fs::path& file) {
  BIGNUM* parsed = nullptr;
  const int digits = BN_dec2bn(&parsed, text.c_str());
  Number serial(parsed);
  // The order matters: for empty text BN_dec2bn returns 0 and leaves `parsed` null, and the first
  // test then keeps BN_is_negative from reading it. "-5" passes the length test, because the sign
  // is counted, and is stopped by the last one.
  if (digits <= 0 || static_cast<std::size_t>(digits) != text.size() ||
      BN_is_negative(serial.get())) {
    ERR_clear_error();
    // Starting again would hand out serial numbers this CA has already used.
    throw ECertificateError("The serial number file " + Utf8FromPath(file) +
                            " is damaged; it should hold one number");
  }
  return serial;
}

// BN_bn2dec allocates the text, and Owned frees it on return, after the result string has been
// copied from it.
std::string SerialToDecimal(const BIGNUM* serial) {
  Owned<char, FreeOpenSslText> text(Check(BN_bn2dec(serial), "Cannot write a serial number"));
  return text.get();
}

std::string ReadSmallFile(const fs::path& file) {
  // Binary mode matters on Windows, where text mode would translate line ends and damage DER and
  // PKCS#12 data.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ECertificateError("Cannot read " + Utf8FromPath(file));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ECertificateError("Cannot read " + Utf8FromPath(file));
  return data;
}

// Goes through PendingFiles so that the old number stays in place until the new file is complete.
// The file holds the last serial used, not the next one.
void WriteSerialFile(const fs::path& file, const BIGNUM* serial) {
  PendingFiles pending(file.parent_path());
  pending.Add(Utf8FromPath(file.filename()), SerialToDecimal(serial) + "\n", false);
  pending.Commit();
}

// The pointer from BIO_get_mem_data leads into the BIO's own buffer, so the bytes are copied
// before the caller frees the BIO. The length comes from the BIO because DER data may contain zero
// bytes.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// The order of the table is the order of the fields in the finished name. Server and CA
// certificates both get their subject here.
Name SubjectName(const std::string& commonName, const Subject& subject) {
  Name name(Check(X509_NAME_new(), "Cannot make the subject name"));
  const std::pair<const char*, const std::string*> fields[] = {
      {"C", &subject.country},      {"ST", &subject.state},           {"L", &subject.locality},
      {"street", &subject.address}, {"O", &subject.organization},     {"OU", &subject.unit},
      {"CN", &commonName},          {"emailAddress", &subject.email},
  };
  for (const auto& [field, value] : fields) {
    if (value->empty()) continue;
    // The -1 appends the entry and the 0 starts a new name component for it. OpenSSL checks the
    // length for the field as well: a country of "DEU" is refused because "C" takes exactly two
    // letters.
    if (X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value->data()),
                                   static_cast<int>(value->size()), -1, 0) != 1) {
      Fail(std::string("The subject field ") + field + " \"" + *value + "\" cannot be used");
    }
  }
  return name;
}

// `value` is in the syntax of OpenSSL's configuration files, where a leading "critical," marks the
// extension critical. `context` supplies the certificates from which key identifiers are derived.
// X509_add_ext stores a copy, so the local Extension is still freed here.
void AddExtension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
  Extension extension(X509V3_EXT_conf_nid(nullptr, context, nid, value));
  if (!extension) Fail(std::string("Cannot add the certificate extension ") + OBJ_nid2sn(nid));
  Check(X509_add_ext(cert, extension.get(), -1), "Cannot add a certificate extension");
}

// Compares ASCII ranges instead of using isalnum, whose answer depends on the locale. Bytes of a
// non-ASCII name fail, so an international name has to be in its "xn--" form by now.
bool IsHostNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// A DNS name of letters, digits, "-", "_" and dots, optionally starting with "*." (a wildcard).
bool IsDnsName(const std::string& name) {
  // "*.example.com" is tested as "example.com", while "*." leaves nothing and is refused. A star
  // anywhere else, as in "a.*.com", fails the character test at the end.
  std::string_view rest = name;
  if (rest.starts_with("*.")) rest.remove_prefix(2);
  // The empty test has to come first, since front() and back() need at least one character. 253 is
  // the longest a DNS name may be in text form.
  if (rest.empty() || rest.size() > 253 || rest.front() == '.' || rest.back() == '.' ||
      rest.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(rest.begin(), rest.end(), IsHostNameCharacter);
}

// Browsers look only at the subject alternative names, never at the common name: it is always
// the first one.
std::vector<std::string> ServerNames(const std::string& commonName,
                                     const std::vector<std::string>& typed) {
  // CheckConstraints relies on the common name being at the front.
  std::vector<std::string> names{commonName};
  for (const auto& entry : typed) {
    // Normalising comes before the comparison, so two spellings that normalise to the same text
    // give one entry, and a repeated common name is dropped.
    std::string name = NormaliseServerName(entry);
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(std::move(name));
  }
  return names;
}

AltNames SubjectAltNames(const std::vector<std::string>& names) {
  AltNames result(Check(sk_GENERAL_NAME_new_null(), "Cannot make the subject alternative names"));
  for (const auto& name : names) {
    AltName entry(Check(GENERAL_NAME_new(), "Cannot make the subject alternative names"));
    // An address ("127.0.0.1", "::1") is an IP entry, everything else must be a host name.
    OctetString address(a2i_IPADDRESS(name.c_str()));
    // For a host name a2i_IPADDRESS is expected to fail; clearing the queue keeps that from
    // showing up as the reason of a later failure.
    ERR_clear_error();
    if (address) {
      // The set0 call takes over the string, so it is released from its owner here; otherwise it
      // would be freed twice.
      GENERAL_NAME_set0_value(entry.get(), GEN_IPADD, address.release());
    } else {
      if (!IsDnsName(name)) {
        throw ECertificateError("\"" + name + "\" is neither a domain name nor an IP address");
      }
      Ia5String dns(Check(ASN1_IA5STRING_new(), "Cannot make the subject alternative names"));
      Check(ASN1_STRING_set(dns.get(), name.data(), static_cast<int>(name.size())),
            "Cannot make the subject alternative names");
      GENERAL_NAME_set0_value(entry.get(), GEN_DNS, dns.release());
    }
    // The stack owns the entry only once the push has succeeded. Releasing after the check means
    // that a failed push still frees the entry.
    Check(sk_GENERAL_NAME_push(result.get(), entry.get()),
          "Cannot make the subject alternative names");
    entry.release();
  }
  return result;
}

// The caller owns the result. The local owners hold the parts until then, so a throw halfway leaks
// nothing.
GENERAL_NAME* DnsGeneralName(const std::string& name, const char* what) {
  AltName entry(Check(GENERAL_NAME_new(), what));
  Ia5String dns(Check(ASN1_IA5STRING_new(), what));
  Check(ASN1_STRING_set(dns.get(), name.data(), static_cast<int>(name.size())), what);
  GENERAL_NAME_set0_value(entry.get(), GEN_DNS, dns.release());
  return entry.release();
}

// The extension stores a range as its address followed by its mask.
GENERAL_NAME* RangeGeneralName(const IpRange& range, const char* what) {
  AltName entry(Check(GENERAL_NAME_new(), what));
  OctetString bytes(Check(ASN1_OCTET_STRING_new(), what));
  std::string data(range.address.begin(), range.address.end());
  data.append(range.mask.begin(), range.mask.end());
  Check(ASN1_OCTET_STRING_set(bytes.get(), reinterpret_cast<const unsigned char*>(data.data()),
                              static_cast<int>(data.size())),
        what);
  GENERAL_NAME_set0_value(entry.get(), GEN_IPADD, bytes.release());
  return entry.release();
}

// Builds one of the two lists of a nameConstraints extension; the caller owns it.
STACK_OF(GENERAL_SUBTREE) *
    Subtrees(const std::vector<std::string>& dns, const std::vector<IpRange>& ranges) {
  constexpr const char* what = "Cannot make the name constraints";
  // Null leaves the optional list out of the extension. An empty list would not do, because RFC
  // 5280 requires at least one subtree in a list that is present.
  if (dns.empty() && ranges.empty()) return nullptr;
  Owned<STACK_OF(GENERAL_SUBTREE), FreeSubtrees> stack(Check(sk_GENERAL_SUBTREE_new_null(), what));
  const auto push = [&](GENERAL_NAME* name) {
    // Takes ownership at once, so that the name is freed if making the subtree or pushing it
    // throws.
    AltName base(name);
    Subtree subtree(Check(GENERAL_SUBTREE_new(), what));
    // GENERAL_SUBTREE_new has already allocated an empty base, which would leak if it were simply
    // overwritten.
    GENERAL_NAME_free(subtree->base);
    subtree->base = base.release();
    Check(sk_GENERAL_SUBTREE_push(stack.get(), subtree.get()), what);
    // Given up only after the push succeeded; from here the stack frees it.
    subtree.release();
  };
  for (const auto& name : dns) push(DnsGeneralName(name, what));
  for (const auto& range : ranges) push(RangeGeneralName(range, what));
  return stack.release();
}

// Critical, as RFC 5280 asks: a verifier that cannot apply the limits must not trust the CA.
void AddNameConstraints(X509* cert, const NameConstraints& constraints) {
  NameConstraintsExtension extension(
      Check(NAME_CONSTRAINTS_new(), "Cannot make the name constraints"));
  // Both lists belong to `extension` as soon as they are assigned and are freed with it, also when
  // building the second one throws.
  extension->permittedSubtrees = Subtrees(constraints.permittedDns, constraints.permittedIp);
  extension->excludedSubtrees = Subtrees(constraints.excludedDns, constraints.excludedIp);
  // The 1 marks the extension critical. The certificate receives an encoded copy, so `extension`
  // keeps its own data.
  Check(X509_add1_ext_i2d(cert, NID_name_constraints, extension.get(), 1, X509V3_ADD_DEFAULT),
        "Cannot add the name constraints");
}

// The inverse of Subtrees, for a CA certificate that may come from elsewhere. Entries are appended
// to `dns` and `ranges`; a subtree of another type, such as an e-mail address, is passed over.
void ReadSubtrees(const STACK_OF(GENERAL_SUBTREE) * stack, std::vector<std::string>& dns,
                  std::vector<IpRange>& ranges) {
  for (int i = 0; i < sk_GENERAL_SUBTREE_num(stack); ++i) {
    const GENERAL_NAME* base = sk_GENERAL_SUBTREE_value(stack, i)->base;
    if (base == nullptr) continue;
    if (base->type == GEN_DNS) {
      const ASN1_IA5STRING* name = base->d.dNSName;
      // Host names compare without regard to case, so they are brought to lower case here. The
      // length is passed explicitly instead of relying on a terminating zero.
      dns.push_back(text::LowerCase(
          std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name)),
                           static_cast<std::size_t>(ASN1_STRING_length(name)))));
    } else if (base->type == GEN_IPADD) {
      const unsigned char* data = ASN1_STRING_get0_data(base->d.iPAddress);
      const int length = ASN1_STRING_length(base->d.iPAddress);
      // An IPv4 range has 4 + 4 bytes and an IPv6 range 16 + 16.
      if (length != 8 && length != 32) continue;  // no range: matches no address
      ranges.push_back({std::vector<unsigned char>(data, data + length / 2),
                        std::vector<unsigned char>(data + length / 2, data + length)});
    }
  }
}

// A CA without the extension gives an empty result, which CheckConstraints takes as no limits.
NameConstraints ReadNameConstraints(X509* cert) {
  NameConstraints constraints;
  NameConstraintsExtension extension(static_cast<NAME_CONSTRAINTS*>(
      X509_get_ext_d2i(cert, NID_name_constraints, nullptr, nullptr)));
  // Looking for an extension that is not there is no failure to report later.
  ERR_clear_error();
  if (!extension) return constraints;
  if (extension->permittedSubtrees != nullptr)
    ReadSubtrees(extension->permittedSubtrees, constraints.permittedDns, constraints.permittedIp);
  if (extension->excludedSubtrees != nullptr)
    ReadSubtrees(extension->excludedSubtrees, constraints.excludedDns, constraints.excludedIp);
  return constraints;
}

// Borrowed pointers: the Authority they come from must outlive the MakeCertificate call. Set both
// or neither, because `cert` selects the issuer name and the extensions while `key` separately
// selects the signing key.
struct Issuer {
  X509* cert;     // null: self-signed
  EVP_PKEY* key;  // null: self-signed
};

// A signed certificate over `key` for `subject`; the CA's own when issuer.cert is null.
Cert MakeCertificate(const CertificateOptions& options, const std::string& commonName,
                     EVP_PKEY* key, const BIGNUM* serial, const Issuer& issuer,
                     const AltNames* altNames, const NameConstraints* constraints = nullptr,
                     bool clientAuth = false) {
  Cert cert(Check(X509_new(), "Cannot make the certificate"));
  // Extensions, which both kinds of certificate carry, exist only from version 3 on.
  Check(X509_set_version(cert.get(), X509_VERSION_3), "Cannot make the certificate");
  // Writes into the serial number the certificate already holds. The pointer it returns is that
  // same object, so there is nothing to free.
  Check(BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get())),
        "Cannot set the serial number");
  Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0), "Cannot set the validity");
  // The period is given in days because X509_gmtime_adj counts seconds in a long, which holds
  // about 24,855 days where long has 32 bits. The null time means now.
  Check(X509_time_adj_ex(X509_getm_notAfter(cert.get()), options.validityDays, 0, nullptr),
        "Cannot set the validity");
  Check(X509_set_pubkey(cert.get(), key), "Cannot set the public key");
  const Name subject = SubjectName(commonName, options.subject);
  Check(X509_set_subject_name(cert.get(), subject.get()), "Cannot set the subject");
  // For a self-signed certificate the issuer is the certificate itself. Its subject therefore has
  // to be set before this point, or the issuer name copied below would be empty.
  X509* issuerCert = issuer.cert != nullptr ? issuer.cert : cert.get();
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert)),
        "Cannot set the issuer");

  X509V3_CTX context;
  // Gives the extension code the issuer and the new certificate, from which it reads key
  // identifiers.
  X509V3_set_ctx(&context, issuerCert, cert.get(), nullptr, nullptr, 0);
  // "hash" is computed from the certificate's public key, so X509_set_pubkey must have run before.
  AddExtension(cert.get(), &context, NID_subject_key_identifier, "hash");
  if (issuer.cert == nullptr) {
    AddExtension(cert.get(), &context, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), &context, NID_key_usage,
                 "critical,keyCertSign,cRLSign,digitalSignature");
    // CreateAuthority passes its constraints even when they are empty, so the Empty() test is what
    // decides. It has already refused clientAuth without names, so the flag is not silently lost
    // here.
    if (constraints != nullptr && !constraints->Empty()) {
      AddNameConstraints(cert.get(), *constraints);
      AddExtension(cert.get(), &context, NID_ext_key_usage,
                   clientAuth ? "serverAuth,clientAuth" : "serverAuth");
    }
  } else {
    // Takes the key identifier from the CA's certificate, or the CA's issuer name and serial
    // number when it has none, as may happen with a CA made elsewhere.
    AddExtension(cert.get(), &context, NID_authority_key_identifier, "keyid,issuer");
    // Keeps the holder of a server certificate from acting as a CA with it.
    AddExtension(cert.get(), &context, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), &context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), &context, NID_ext_key_usage, "serverAuth");
  }
  // Null for a CA. The 0 in the call leaves the extension not critical.
  if (altNames != nullptr) {
    Check(
        X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, altNames->get(), 0, X509V3_ADD_DEFAULT),
        "Cannot add the subject alternative names");
  }
  // The signature covers all fields and extensions, so signing stays the last step: a change made
  // after it would invalidate the certificate.
  EVP_PKEY* signingKey = issuer.key != nullptr ? issuer.key : key;
  if (X509_sign(cert.get(), signingKey, DigestOf(options.digest)) <= 0) {
    Fail("Cannot sign the certificate with " + std::string(DigestName(options.digest)));
  }
  return cert;
}

// Returns the binary file contents. The common name becomes the entry's friendly name, and the
// same cipher protects both key and certificate. The password is passed as a C string, as
// LoadPkcs12 passes it, so both read the same characters.
std::string Pkcs12Bytes(const AuthorityRequest& request, EVP_PKEY* key, X509* cert) {
  const int nid = CipherNid(request.cipher);
  // The null after `cert` is the list of further certificates: a CA made here is self-signed and
  // has no issuers to include. The two iteration counts are for the encryption and for the
  // integrity check.
  Pkcs12 p12(PKCS12_create_ex(request.password.c_str(), request.commonName.c_str(), key, cert,
                              nullptr, nid, nid, PKCS12_DEFAULT_ITER, PKCS12_DEFAULT_ITER, 0,
                              nullptr, nullptr));
  if (!p12) Fail("Cannot make the PKCS#12 file with " + std::string(CipherName(request.cipher)));
  Bio out(Check(BIO_new(BIO_s_mem()), "Cannot make the PKCS#12 file"));
  Check(i2d_PKCS12_bio(out.get(), p12.get()), "Cannot make the PKCS#12 file");
  return BioText(out.get());
}

// The PEM text ends with a line break, so several results can be joined into one file, as is done
// for the intermediates.
std::string CertificatePem(X509* cert) {
  Bio out(Check(BIO_new(BIO_s_mem()), "Cannot write the certificate"));
  Check(PEM_write_bio_X509(out.get(), cert), "Cannot write the certificate");
  return BioText(out.get());
}

std::string PrivateKeyPem(EVP_PKEY* key) {
  Bio out(Check(BIO_new(BIO_s_mem()), "Cannot write the private key"));
  // With no cipher and no password callback the key is written in clear, so the caller has to
  // restrict access to the file.
  Check(PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
        "Cannot write the private key");
  return BioText(out.get());
}

void MakeFolder(const fs::path& folder) {
  std::error_code error;
  // A folder that already exists is not an error. The error_code form lets a failure be reported
  // as ECertificateError with the path in it.
  fs::create_directories(folder, error);
  if (error)
    throw ECertificateError("Cannot create the folder " + Utf8FromPath(folder) + ": " +
                            error.message());
}

// Refused here rather than by the browser later, and before a file is written. Without a DNS name
// among the alternative names, OpenSSL's verifier checks a common name that is an address as a
// host name too, so such a certificate must fit the DNS subtrees as well.
void CheckConstraints(const NameConstraints& constraints, const std::vector<std::string>& names) {
  // A CA without constraints may sign for every name.
  if (constraints.Empty()) return;
  for (const auto& name : names) {
    // A name OpenSSL writes as an address ("010.0.0.1") that the rules read as a host name would
    // be checked against the wrong subtrees.
    OctetString address(a2i_IPADDRESS(name.c_str()));
    ERR_clear_error();
    // The two readings of the name must agree before the rules are asked at all. The first name
    // that fails ends the check and is the one named in the message.
    if (static_cast<bool>(address) != IsIpAddress(name) || !Permits(constraints, name))
      throw ECertificateError(OutsideConstraintsText(name, constraints));
  }
  const bool anyDnsName = std::any_of(names.begin(), names.end(),
                                      [](const std::string& name) { return !IsIpAddress(name); });
  if (!anyDnsName && !PermitsHostName(constraints, names.front())) {
    throw ECertificateError(
        OutsideConstraintsText(names.front(), constraints) +
        " With no host name beside it, verifiers check the address in the common name as a host "
        "name too: add a permitted host name as a subject alternative name.");
  }
}

}  // namespace

// Once CheckedAuthority has returned it, `cert` and `key` are set and belong together, and
// `constraints` reflects the certificate. The other functions rely on this and do not test again.
struct Authority::Impl {
  // Besides being shown to callers, this path determines where the CA's serial number file is.
  fs::path file;
  Cert cert;
  Key key;
  CertStack chain;  // the CA's own issuers, if its file carries them
  NameConstraints constraints;
};

// These members are defined here because unique_ptr needs the complete Impl to destroy it, and the
// header only declares that type.
Authority::Authority(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Authority::Authority(Authority&&) noexcept = default;
Authority& Authority::operator=(Authority&&) noexcept = default;
Authority::~Authority() = default;

// The accessors do not test impl_, so an Authority that has been moved from must not be asked.
const fs::path& Authority::File() const { return impl_->file; }
const NameConstraints& Authority::Constraints() const { return impl_->constraints; }

namespace {

// The checks every CA passes, whichever files it came from.
Authority::Impl CheckedAuthority(Authority::Impl impl, const std::string& failed) {
  // A PKCS#12 file may open correctly and yet lack a key or a certificate; PKCS12_parse then
  // leaves that pointer null.
  if (!impl.cert || !impl.key)
    throw ECertificateError(failed + ": the file holds no certificate with its key");
  // X509_check_ca returns 1 for a certificate whose basicConstraints name it a CA. Other positive
  // values stand for weaker signs, such as an old self-signed version 1 certificate, so the test
  // is for exactly 1.
  if (X509_check_ca(impl.cert.get()) != 1) {
    ERR_clear_error();
    throw ECertificateError(failed + ": the certificate is not a certificate authority");
  }
  // Without this test, certificates would be signed with a key that the CA certificate cannot
  // verify.
  if (X509_check_private_key(impl.cert.get(), impl.key.get()) != 1) {
    ERR_clear_error();
    throw ECertificateError(failed + "\n\r" + std::string(kKeyMismatchText));
  }
  impl.constraints = ReadNameConstraints(impl.cert.get());
  return impl;
}

// Puts the loading prefix before the read error, so that the text starts with kLoadCaFailedText as
// the header promises.
std::string ReadForLoad(const fs::path& file, const std::string& failed) {
  try {
    return ReadSmallFile(file);
  } catch (const ECertificateError& e) {
    throw ECertificateError(failed + ": " + e.what());
  }
}

// Decides by decoding, not by file extension. The outer structure of a PKCS#12 file is not
// encrypted, so no password is needed; PEM text and a bare DER certificate fail to decode.
bool IsPkcs12(const std::string& data) {
  Bio in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  Pkcs12 p12(in ? d2i_PKCS12_bio(in.get(), nullptr) : nullptr);
  ERR_clear_error();
  return static_cast<bool>(p12);
}

// Hands the CA's password to OpenSSL when its key file is encrypted.
int PasswordCallback(char* buffer, int size, int, void* context) {
  const auto& password = *static_cast<const std::string*>(context);
  // Reports an error instead of handing over a shortened password. The buffer needs no terminating
  // zero, since the length is returned.
  if (static_cast<int>(password.size()) > size) return -1;
  std::copy(password.begin(), password.end(), buffer);
  return static_cast<int>(password.size());
}

// Whether a PEM key file is an encrypted PKCS#8 key that asks for more derivation work than a
// PKCS#12 file may: the key field takes files from elsewhere as the PKCS#12 field does.
bool PemKeyAsksTooMuch(const std::string& pem) {
  // Only parses the encrypted block and does not decrypt it, so the iteration count is known
  // before any derivation work is done.
  Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  X509_SIG* key = in ? PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr) : nullptr;
  ERR_clear_error();
  const bool over = EncryptedKeyIterationsOverLimit(key).has_value();
  X509_SIG_free(key);
  return over;
}

}  // namespace

Authority Authority::LoadPkcs12(const fs::path& file, const std::string& password) {
  const std::string failed = std::string(kLoadCaFailedText) + " (" + Utf8FromPath(file) + ")";
  // Refused before the file is read.
  if (password.empty()) throw ECertificateError(std::string(kEmptyPasswordText));
  LoadProviders();  // a CA protected with IDEA needs the legacy provider to open
  const std::string data = ReadForLoad(file, failed);
  // BIO_new_mem_buf does not copy, so `data` must live as long as `in`.
  Bio in(Check(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), failed.c_str()));
  Pkcs12 p12(d2i_PKCS12_bio(in.get(), nullptr));
  if (!p12) Fail(failed + ": not a PKCS#12 file");
  // Must come before the MAC check and the parse: both derive keys with the count stated in the
  // file, so a huge count would keep the program busy. The -1 takes the password's length up to
  // its terminating zero.
  if (Pkcs12IterationsOverLimit(p12.get(), password.c_str(), -1))
    throw ECertificateError(failed + ": " + Pkcs12IterationsText());
  // Without the check the password cannot be told right from wrong here (OpenSSL's reading
  // refuses such a file either way), and a CA's file must have it: say so, not "wrong password"
  // for a password the settings page's import may just have taken.
  if (!PKCS12_mac_present(p12.get()))
    throw ECertificateError(failed +
                            ": the file has no integrity check (MAC); a CA's file needs one");
  // Tested apart from the parse so that a wrong password gets a message of its own.
  if (PKCS12_verify_mac(p12.get(), password.c_str(), -1) != 1) {
    ERR_clear_error();
    throw ECertificateError(failed + ": wrong password");
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  // On success the caller owns all three results. `chain` may stay null when the file holds no
  // further certificates, so CreateServerCertificate tests it before use.
  if (PKCS12_parse(p12.get(), password.c_str(), &key, &cert, &chain) != 1) Fail(failed);
  // The raw pointers go into their owners before the checks run, so a refused CA is freed.
  return Authority(std::make_unique<Impl>(
      CheckedAuthority(Impl{file, Cert(cert), Key(key), CertStack(chain), {}}, failed)));
}

Authority Authority::Load(const fs::path& certificateFile, const fs::path& keyFile,
                          const std::string& password) {
  const std::string failed =
      std::string(kLoadCaFailedText) + " (" + Utf8FromPath(certificateFile) + ")";
  const std::string data = ReadForLoad(certificateFile, failed);
  // A certificate file that is PKCS#12 brings its own key, so a different key file is then
  // ignored.
  if (keyFile.empty() || keyFile == certificateFile || IsPkcs12(data))
    return LoadPkcs12(certificateFile, password);
  // An encrypted PEM key may use a cipher that is found only in the legacy provider.
  LoadProviders();
  // The certificate in PEM or DER, the key in PEM (encrypted with the password or in clear).
  Bio certIn(Check(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), failed.c_str()));
  // Reads the first certificate in the file; any after it are not used.
  Cert cert(PEM_read_bio_X509(certIn.get(), nullptr, nullptr, nullptr));
  if (!cert) {
    ERR_clear_error();
    // The failed PEM attempt has consumed the BIO, so DER decoding starts again from `data`.
    // d2i_X509 moves the pointer it is given, hence a separate variable.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    cert.reset(d2i_X509(nullptr, &bytes, static_cast<long>(data.size())));
  }
  if (!cert) Fail(failed + ": not a certificate file");
  const std::string keyFailed = std::string(kLoadCaFailedText) + " (" + Utf8FromPath(keyFile) + ")";
  const std::string keyData = ReadForLoad(keyFile, keyFailed);
  // Checked before the key is read, because decryption would already run the derivation.
  if (PemKeyAsksTooMuch(keyData))
    throw ECertificateError(keyFailed + ": " + Pkcs12IterationsText());
  Bio keyIn(
      Check(BIO_new_mem_buf(keyData.data(), static_cast<int>(keyData.size())), keyFailed.c_str()));
  // The callback reads this copy, which is overwritten as soon as the key has been read. The
  // caller's string is left as it is.
  std::string secret = password;
  Key key(PEM_read_bio_PrivateKey(keyIn.get(), nullptr, &PasswordCallback, &secret));
  OPENSSL_cleanse(secret.data(), secret.size());
  // A damaged file and a wrong password are not told apart here, so the message names both.
  if (!key) {
    ERR_clear_error();
    throw ECertificateError(keyFailed + ": not a private key, or the wrong password");
  }
  // The chain stays empty on this path, so the intermediates file of a server certificate will
  // hold the CA certificate alone.
  return Authority(std::make_unique<Impl>(CheckedAuthority(
      Impl{certificateFile, std::move(cert), std::move(key), CertStack(), {}}, failed)));
}

std::string Authority::Describe() const {
  Bio out(Check(BIO_new(BIO_s_mem()), "Cannot describe the CA"));
  // Removing the ESC_MSB flag keeps UTF-8 letters readable: "Zürich" instead of "Z\C3\BCrich".
  X509_NAME_print_ex(out.get(), X509_get_subject_name(impl_->cert.get()), 0,
                     XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  BIO_puts(out.get(), ", valid until ");
  ASN1_TIME_print(out.get(), X509_get0_notAfter(impl_->cert.get()));
  BIO_printf(out.get(), ", RSA %d bits", EVP_PKEY_get_bits(impl_->key.get()));
  std::string text = BioText(out.get());
  if (!impl_->constraints.Empty())
    text += ", names limited to " + ConstraintsText(impl_->constraints);
  return text;
}

fs::path CreateAuthority(const AuthorityRequest& request, const fs::path& outFolder) {
  // A copy, so that the checked common name is used in the certificate, the friendly name and the
  // file name alike.
  AuthorityRequest checked = request;
  checked.commonName = CheckCommonName(CertKind::Authority, request.commonName);
  CheckOptions(checked);
  if (checked.password.empty()) throw ECertificateError(std::string(kEmptyPasswordText));
  // Asked here so that the user gets a clear text before the key is generated, not a PKCS#12
  // failure after it.
  if (checked.cipher == KeyCipher::Idea && !IdeaAvailable()) {
    throw ECertificateError(std::string(kIdeaUnavailableText));
  }
  const NameConstraints constraints = ConstraintsFromPermitList(checked.permittedNames);
  if (checked.clientAuth && constraints.Empty())
    throw ECertificateError(std::string(kClientAuthNeedsPermitText));
  const std::string fileName = AuthorityFileName(checked.commonName);
  const fs::path target = outFolder / PathFromUtf8(fileName);
  // Tested before the slow key generation, so that a refusal comes at once.
  if (fs::exists(target)) {
    throw ECertificateError(
        Utf8FromPath(target) +
        " already exists. A CA that has signed certificates cannot be "
        "replaced by a new one of the same name: move or delete the file first.");
  }
  MakeFolder(outFolder);
  platform::RemoveStaleTemporaries(outFolder);

  const Key key = GenerateRsaKey(checked.keyBits);
  // BN_new may return null; the check below tests `serial` before setting it to 1.
  Number serial = checked.serial == SerialType::Sequential ? Number(BN_new()) : RandomSerial();
  if (checked.serial == SerialType::Sequential)
    Check(serial && BN_one(serial.get()), "Cannot make a serial number");
  const Cert cert =
      MakeCertificate(checked, checked.commonName, key.get(), serial.get(),
                      Issuer{nullptr, nullptr}, nullptr, &constraints, checked.clientAuth);

  PendingFiles pending(outFolder);
  // Only staged at this point. The serial file is written next and the CA file appears with
  // Commit, so if the serial file cannot be written, no CA is left without its sequence.
  pending.Add(fileName, Pkcs12Bytes(checked, key.get(), cert.get()), true);
  if (checked.serial == SerialType::Sequential)
    WriteSerialFile(SerialFileFor(target), serial.get());
  // One file was added, so the first path is the CA file.
  return pending.Commit().front();
}

std::vector<fs::path> CreateServerCertificate(const ServerRequest& request,
                                              const Authority& authority,
                                              const fs::path& outFolder) {
  // The checked form is used from here on, for the subject, the alternative names and the file
  // names.
  const std::string commonName = CheckCommonName(CertKind::Server, request.commonName);
  CheckOptions(request);
  const std::vector<std::string> serverNames = ServerNames(commonName, request.subjectAltNames);
  // Built before the constraints are checked, so an entry that is neither host name nor address is
  // reported as such and not as lying outside the limits.
  const AltNames altNames = SubjectAltNames(serverNames);
  CheckConstraints(authority.Constraints(), serverNames);
  MakeFolder(outFolder);
  platform::RemoveStaleTemporaries(outFolder);

  const Key key = GenerateRsaKey(request.keyBits);
  Number serial;
  // Derived from the CA's file and not from outFolder, so certificates written to different
  // folders still share one sequence.
  const fs::path serialFile = SerialFileFor(authority.File());
  if (request.serial == SerialType::Sequential) {
    // The CA itself holds serial 1 when it was made with sequential serials.
    serial = fs::exists(serialFile)
                 ? SerialFromDecimal(NormaliseServerName(ReadSmallFile(serialFile)), serialFile)
                 : Number(BN_new());
    if (!fs::exists(serialFile))
      Check(serial && BN_one(serial.get()), "Cannot make a serial number");
    // The file holds the last number used: "7" gives serial 8, and 8 is written back. Without a
    // file the count starts from 1, so the first server certificate gets 2.
    Check(BN_add_word(serial.get(), 1), "Cannot make a serial number");
  } else {
    serial = RandomSerial();
  }
  const Cert cert =
      MakeCertificate(request, commonName, key.get(), serial.get(),
                      Issuer{authority.impl_->cert.get(), authority.impl_->key.get()}, &altNames);

  // The CA certificate comes first, then its own issuers in the order in which its file gave them.
  std::string inters = CertificatePem(authority.impl_->cert.get());
  if (authority.impl_->chain) {
    for (int i = 0; i < sk_X509_num(authority.impl_->chain.get()); ++i) {
      X509* link = sk_X509_value(authority.impl_->chain.get(), i);
      // Keeps the CA certificate from appearing twice if the chain contains it too.
      if (X509_cmp(link, authority.impl_->cert.get()) != 0) inters += CertificatePem(link);
    }
  }
  const ServerFileNames names = ServerFileNamesFor(commonName);
  PendingFiles pending(outFolder);
  // The paths are returned in the order of these calls. The last argument is true for the file
  // holding the unencrypted key and false for the two that contain only certificates.
  pending.Add(names.certificate, CertificatePem(cert.get()), false);
  pending.Add(names.privateKey, PrivateKeyPem(key.get()), true);
  pending.Add(names.intermediates, inters, false);
  // The sequence moves on before the files appear: a number skipped after a failure is
  // harmless, a number handed out twice is not.
  if (request.serial == SerialType::Sequential) WriteSerialFile(serialFile, serial.get());
  // Until this call the three files exist only as temporaries; an exception before it leaves the
  // earlier set untouched.
  return pending.Commit();
}

// Finding the legacy provider is not enough, because OpenSSL can be built without IDEA. Fetching
// the cipher settles it; the fetched object is freed at once.
bool IdeaAvailable() {
  if (LoadProviders().legacy == nullptr) return false;
  Owned<EVP_CIPHER, EVP_CIPHER_free> idea(EVP_CIPHER_fetch(nullptr, "IDEA-CBC", nullptr));
  ERR_clear_error();
  return idea != nullptr;
}

// Asks the library at run time, whereas the version macro in the headers would tell what the
// program was compiled against.
std::string OpenSslVersionText() { return OpenSSL_version(OPENSSL_VERSION); }

std::string VerifyOpenSslText() {
  // Only the version is looked up; the rest is fixed text, and no files are searched for.
  return "Status for OpenSSL Files:\n\r" + OpenSslVersionText() +
         " is built into the program.\n\rNo separate OpenSSL files (libeay32.dll, ssleay32.dll, "
         "openssl.exe) are needed: nothing is downloaded or installed.";
}

}  // namespace corvane::certificates
