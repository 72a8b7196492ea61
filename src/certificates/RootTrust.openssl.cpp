// The CA's certificate is read with our own OpenSSL; the store gets its DER and nothing else.
#include "certificates/RootTrust.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>

#include "certificates/CertificateRules.h"
#include "certificates/Pkcs12Limits.h"
#include "core/TextFile.h"
#include "platform/OpenSslOwned.h"

namespace corvane::certificates {
namespace {

using platform::Owned;

namespace fs = std::filesystem;
using platform::RootStoreResult;
using platform::RootStoreStatus;

using Bio = Owned<BIO, BIO_free_all>;
using Cert = Owned<X509, X509_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Pkcs12 = Owned<PKCS12, PKCS12_free>;
using Constraints = Owned<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free>;
using NameConstraints = Owned<NAME_CONSTRAINTS, NAME_CONSTRAINTS_free>;
// Owned takes its deleter as a template argument, so it needs one function with one parameter;
// sk_ASN1_OBJECT_pop_free wants the element's deleter too and cannot be named there directly.
void FreeUsages(EXTENDED_KEY_USAGE* usages) { sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free); }
using Usages = Owned<EXTENDED_KEY_USAGE, FreeUsages>;

// Frees the stack together with the certificates in it. A null stack is fine, so
// CertificateOfPkcs12 calls this without asking whether the file had extra certificates.
void FreeCertStack(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }

// A CA file is small; anything bigger is not read into memory to be refused there.
constexpr std::uintmax_t kMaxCaFileBytes = 16u << 20;

// The size is asked of the file system first, so a file above the limit is refused before a byte
// of it is read. The limit is 16 << 20 = 16,777,216 bytes, and a file of exactly that size still
// passes. Such a size also fits the int and long lengths that the OpenSSL calls below take.
std::string ReadCaFile(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  // The error_code overloads keep std::filesystem_error out of this path: TrustText turns only
  // ECertificateError into an outcome. is_regular_file returns false when it fails itself, so that
  // case ends here as well.
  if (error || !fs::is_regular_file(file, error))
    throw ECertificateError("Cannot read the CA file " + Utf8FromPath(file));
  if (size > kMaxCaFileBytes)
    throw ECertificateError("The CA file " + Utf8FromPath(file) + " is too big");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ECertificateError("Cannot read the CA file " + Utf8FromPath(file));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Null means "not PKCS#12" and is a normal answer: ReadRootCertificate then tries the same bytes
// as PEM or DER. The parser moves the pointer it is given, which is why it gets a separate cursor.
Pkcs12 AsPkcs12(const std::string& bytes) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
  Pkcs12 p12(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size())));
  // A PEM file leaves parse errors in OpenSSL's per-thread queue. They are dropped here, so that
  // later OpenSSL code on this thread does not take them for its own.
  ERR_clear_error();
  return p12;
}

// The password that opens the file: as typed, or (typed empty) none at all, the other spelling
// of no password in PKCS#12.
std::optional<const char*> OpeningPassword(PKCS12* p12, const std::string& password) {
  // Length -1 lets OpenSSL measure the C string, while null with 0 means no password. The two
  // differ in PKCS#12: an empty password is hashed as a two-byte terminator, an absent one as
  // nothing, so each gives another MAC key.
  const auto matches = [&](const char* candidate) {
    const bool ok = PKCS12_verify_mac(p12, candidate, candidate ? -1 : 0) == 1;
    ERR_clear_error();
    return ok;
  };
  if (!PKCS12_mac_present(p12)) return password.c_str();  // the parse says whether it opens
  if (matches(password.c_str())) return password.c_str();
  // No password at all is tried only when nothing was typed, so a mistyped password is still
  // reported as wrong. The result has three states: nullopt for a wrong password, a held nullptr
  // for none, and otherwise a pointer into `password`, which must outlive it.
  if (password.empty() && matches(nullptr)) return nullptr;
  return std::nullopt;
}

Cert CertificateOfPkcs12(PKCS12* p12, const std::string& name,
                         const std::optional<std::string>& password) {
  if (!password)
    throw ECertificateError(name + " is a PKCS#12 file: its password is needed to read it");
  // This has to stand before OpeningPassword, because checking the MAC already runs the count the
  // file asks for. With the default limit a count of 10,000,000 goes on and 10,000,001 is refused.
  if (Pkcs12IterationsOverLimit(p12, password->c_str(), -1))
    throw ECertificateError(name + ": " + Pkcs12IterationsText());
  const auto opening = OpeningPassword(p12, *password);
  if (!opening) throw ECertificateError("Cannot open " + name + ": wrong password");
  // All three start as null: PKCS12_parse makes a new stack only when `chain` is null, and the
  // releases below then hold whether the parse succeeded or not.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const bool parsed = PKCS12_parse(p12, *opening, &key, &cert, &chain) == 1;
  ERR_clear_error();
  // The key is never needed here: it is let go at once.
  Key(key).reset();
  // Everything the parse handed out is freed or owned before the first throw below, so neither
  // refusal leaks.
  FreeCertStack(chain);
  Cert owned(cert);
  if (!parsed) throw ECertificateError("Cannot open " + name + ": wrong password");
  // PKCS12_parse hands back the certificate that belongs to the private key. A file with
  // certificates but no key parses well and still leaves `cert` null; its certificates went into
  // the chain freed above.
  if (!owned) throw ECertificateError(name + " holds no certificate with its key");
  return owned;
}

// Tries PEM first and DER second. The memory BIO reads straight from `bytes` without copying, so
// the string has to stay alive and unchanged while the BIO is in use.
Cert CertificateOfCrt(const std::string& bytes, const std::string& name) {
  Bio in(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  // The first certificate of a PEM file, whatever else (a key among it) the file holds.
  Cert cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  // PEM needs a BEGIN line for a certificate; without one the whole content is taken as DER from
  // its first byte.
  if (!cert) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
    cert.reset(d2i_X509(nullptr, &cursor, static_cast<long>(bytes.size())));
  }
  ERR_clear_error();
  if (!cert) throw ECertificateError(name + " holds no certificate (PEM or DER) nor PKCS#12 file");
  return cert;
}

// With a null output pointer i2d_X509 allocates the buffer itself. It is copied into the string
// and must go back through OPENSSL_free, not free or delete.
std::string Der(X509* cert) {
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(cert, &bytes);
  if (length <= 0) {
    ERR_clear_error();
    throw ECertificateError("Cannot encode the certificate");
  }
  std::string der(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

// The text speaks of the store because bytes from a file reach this point only after Der has
// encoded a certificate that was already parsed.
Cert FromDer(std::string_view der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  Cert cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  ERR_clear_error();
  if (!cert) throw ECertificateError("The store holds a certificate that cannot be read");
  return cert;
}

std::string NameText(const X509_NAME* name) {
  Bio out(BIO_new(BIO_s_mem()));
  if (!out) return {};
  // These flags give short names in the certificate's own order, as "CN=Dev CA, O=Acme", with " +
  // " inside a multi-valued part. Text comes out as UTF-8 and control characters are escaped, so a
  // line break in a subject cannot split a line of RootBlock or of a message.
  const unsigned long flags =
      XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | ASN1_STRFLGS_UTF8_CONVERT | ASN1_STRFLGS_ESC_CTRL;
  X509_NAME_print_ex(out.get(), name, 0, flags);
  char* data = nullptr;
  // `data` points into the BIO's own memory, so it is copied into the string before `out` is
  // released.
  const long size = BIO_get_mem_data(out.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string CommonName(const X509_NAME* name) {
  // Searching from -1 starts at the first entry, so with several common names the first one
  // counts. The result is empty when there is none or it cannot be converted, and RootFriendlyName
  // then falls back to the subject.
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at < 0) return {};
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return {};
  std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

// High half first: 0xAF gives 10 and 15, so "AF". Each byte takes two digits, leading zero
// included.
std::string Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

// tm_year counts from 1900 and tm_mon from 0, so 130 and 0 print as 2030-01. The buffer holds
// three ints of any size: 3 * 11 characters, two dashes and the terminator make 36. A missing or
// unreadable time gives "?".
std::string Date(const ASN1_TIME* time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return "?";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

// An address constraint: the address and its mask, four bytes each for IPv4, sixteen for IPv6.
std::string AddressRange(const ASN1_OCTET_STRING* octets) {
  const unsigned char* bytes = ASN1_STRING_get0_data(octets);
  const int length = ASN1_STRING_length(octets);
  if (length != 8 && length != 32) return "IP:?";
  const int half = length / 2;
  std::string address;
  if (half == 4) {
    for (int i = 0; i < 4; ++i) address += (i ? "." : "") + std::to_string(bytes[i]);
  } else {
    // A group is at most ":ffff" and the terminator, six bytes. Runs of zeros are not shortened:
    // ::1 prints as 0:0:0:0:0:0:0:1.
    char group[8];
    for (int i = 0; i < 16; i += 2) {
      std::snprintf(group, sizeof group, "%s%x", i ? ":" : "", (bytes[i] << 8) | bytes[i + 1]);
      address += group;
    }
  }
  int prefix = 0;
  bool contiguous = true;
  for (int i = half; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      if (bytes[i] >> bit & 1) {
        if (!contiguous) return "IP:" + address + "/?";
        ++prefix;
      } else {
        contiguous = false;
      }
    }
  }
  return "IP:" + address + "/" + std::to_string(prefix);
}

std::string GeneralNameText(const GENERAL_NAME* name) {
  // Built from pointer and length, since an ASN.1 string carries its own length and need not end
  // at the first zero byte.
  const auto ia5 = [](const ASN1_IA5STRING* text) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                       static_cast<std::size_t>(ASN1_STRING_length(text)));
  };
  switch (name->type) {
    case GEN_DNS:
      return "DNS:" + ia5(name->d.dNSName);
    case GEN_EMAIL:
      return "email:" + ia5(name->d.rfc822Name);
    case GEN_URI:
      return "URI:" + ia5(name->d.uniformResourceIdentifier);
    case GEN_IPADD:
      return AddressRange(name->d.iPAddress);
    case GEN_DIRNAME:
      return "DirName:" + NameText(name->d.directoryName);
    default:
      return "other";
  }
}

std::string SubtreesText(const STACK_OF(GENERAL_SUBTREE) * trees) {
  std::string text;
  for (int i = 0; i < sk_GENERAL_SUBTREE_num(trees); ++i) {
    if (i) text += ", ";
    text += GeneralNameText(sk_GENERAL_SUBTREE_value(trees, i)->base);
  }
  return text;
}

std::string ConstraintsText(X509* cert) {
  NameConstraints constraints(static_cast<NAME_CONSTRAINTS*>(
      X509_get_ext_d2i(cert, NID_name_constraints, nullptr, nullptr)));
  ERR_clear_error();
  if (!constraints) return "none";
  std::string text;
  // The count of a null stack is -1, so a list the extension leaves out is passed over without a
  // null test of its own.
  if (sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees) > 0)
    text = "permitted: " + SubtreesText(constraints->permittedSubtrees);
  // The separator depends on what came before: both lists give "permitted: ...; excluded: ...",
  // the second alone starts with "excluded: ".
  if (sk_GENERAL_SUBTREE_num(constraints->excludedSubtrees) > 0)
    text += (text.empty() ? "" : "; ") + std::string("excluded: ") +
            SubtreesText(constraints->excludedSubtrees);
  return text.empty() ? "none" : text;
}

// `cert` and `der` must be the same certificate: the thumbprint is taken over the encoded bytes,
// the other fields from the parsed form.
RootDescription Describe(X509* cert, std::string_view der) {
  RootDescription root;
  root.subject = NameText(X509_get_subject_name(cert));
  root.commonName = CommonName(X509_get_subject_name(cert));
  root.validUntil = Date(X509_get0_notAfter(cert));
  root.thumbprint = Thumbprint(der);
  root.constraints = ConstraintsText(cert);
  return root;
}

// Asks whether the extension is there, not what it lists: one with two empty lists counts as
// limited here, though ConstraintsText shows it as "none".
bool HasNameConstraints(X509* cert) {
  NameConstraints constraints(static_cast<NAME_CONSTRAINTS*>(
      X509_get_ext_d2i(cert, NID_name_constraints, nullptr, nullptr)));
  ERR_clear_error();
  return static_cast<bool>(constraints);
}

// " for server authentication only": what the outcome says of a root limited to purposes.
std::string PurposesText(const std::vector<std::string>& purposes) {
  // Empty purposes add nothing, so the caller's sentence closes after "Windows". Both purposes
  // give " for server authentication and client authentication only".
  if (purposes.empty()) return {};
  std::string text;
  for (const auto& oid : purposes) {
    if (!text.empty()) text += " and ";
    text += oid == kServerAuthOid   ? "server authentication"
            : oid == kClientAuthOid ? "client authentication"
                                    : oid;
  }
  return " for " + text + " only";
}

std::string StoreReason(const RootStoreResult& result) {
  return result.error.empty() ? "the system gave no reason" : result.error;
}

}  // namespace

// SHA-1 gives 20 bytes, so 40 digits. It serves as the name of the certificate in the store:
// UntrustAuthority hands this text to RemoveRoot, so its form must not change on one side alone.
std::string Thumbprint(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha1(), nullptr) != 1) {
    ERR_clear_error();
    return {};
  }
  return Hex(digest, size);
}

std::string ReadRootCertificate(const fs::path& file, const std::optional<std::string>& password) {
  const std::string name = Utf8FromPath(file);
  const std::string bytes = ReadCaFile(file);
  Pkcs12 p12 = AsPkcs12(bytes);
  // Content decides the branch, not the file's extension, and the password is looked at on the
  // PKCS#12 branch alone.
  Cert cert = p12 ? CertificateOfPkcs12(p12.get(), name, password) : CertificateOfCrt(bytes, name);
  Constraints basic(static_cast<BASIC_CONSTRAINTS*>(
      X509_get_ext_d2i(cert.get(), NID_basic_constraints, nullptr, nullptr)));
  ERR_clear_error();
  // Taken before the checks because both refusals below quote it.
  const std::string subject = NameText(X509_get_subject_name(cert.get()));
  if (!basic || !basic->ca)
    throw ECertificateError("\"" + subject +
                            "\" is not a certificate authority (basicConstraints CA:TRUE): only "
                            "a CA can be trusted as a root");
  // Issued by itself and signed with its own key: anything else is trusted through its issuer.
  const bool selfSigned = X509_self_signed(cert.get(), 1) == 1;
  ERR_clear_error();
  if (!selfSigned)
    throw ECertificateError("\"" + subject + "\" is not self-signed (issuer: " +
                            NameText(X509_get_issuer_name(cert.get())) +
                            "): trust the root CA that issued it instead");
  return Der(cert.get());
}

RootDescription DescribeRoot(std::string_view der) {
  Cert cert = FromDer(der);
  return Describe(cert.get(), der);
}

std::vector<std::string> RootPurposes(std::string_view der) {
  Cert cert = FromDer(der);
  // An empty list stands for every purpose, so it may be returned only for a CA without name
  // limits. The ways out below either name a purpose or throw.
  if (!HasNameConstraints(cert.get())) return {};
  int critical = 0;
  Usages usages(static_cast<EXTENDED_KEY_USAGE*>(
      X509_get_ext_d2i(cert.get(), NID_ext_key_usage, &critical, nullptr)));
  ERR_clear_error();
  // critical is -1 without the extension, -2 when it is there more than once (refused below).
  if (!usages && critical == -1) return {std::string(kServerAuthOid)};
  // Only the two exact usages count. A certificate that lists code signing, or the "any usage"
  // entry alone, leaves both flags false and is refused.
  bool server = false, client = false;
  // `usages` can still be null here, when the extension was there but could not be used; the loop
  // is then skipped and the throw below follows.
  for (int i = 0; usages && i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
    const int nid = OBJ_obj2nid(sk_ASN1_OBJECT_value(usages.get(), i));
    server = server || nid == NID_server_auth;
    client = client || nid == NID_client_auth;
  }
  if (!server && !client)
    throw ECertificateError(
        "\"" + NameText(X509_get_subject_name(cert.get())) +
        "\" is limited to names but not to server or client authentication (extendedKeyUsage): "
        "it is not trusted");
  // Server comes first whatever order the certificate lists them in, so PurposesText words the
  // outcome the same way for each such CA.
  std::vector<std::string> purposes;
  if (server) purposes.emplace_back(kServerAuthOid);
  if (client) purposes.emplace_back(kClientAuthOid);
  return purposes;
}

// TrustedAuthorities finds our roots by this prefix. Changing it would drop the roots added under
// the old one from that list.
std::string RootFriendlyName(const RootDescription& root) {
  return std::string(kRootNamePrefix) + (root.commonName.empty() ? root.subject : root.commonName);
}

Outcome TrustAuthority(platform::CertificateStore& store, const fs::path& file,
                       const std::optional<std::string>& password) {
  // These three calls can throw and all stand before AddRoot, so a file that is refused leaves the
  // store untouched.
  const std::string der = ReadRootCertificate(file, password);
  const RootDescription root = DescribeRoot(der);
  const std::vector<std::string> purposes = RootPurposes(der);
  const std::string ca = "The CA \"" + root.subject + "\" (thumbprint " + root.thumbprint + ")";
  const RootStoreResult result = store.AddRoot(der, RootFriendlyName(root), purposes);
  // In an Outcome the leading true marks a failure; a root that was there already counts as
  // success. NotThere is no answer to adding, so it shares the text for Failed.
  switch (result.status) {
    case RootStoreStatus::Done:
      return {false, ca + " is now trusted by this user's Windows" + PurposesText(purposes) + "."};
    case RootStoreStatus::AlreadyThere:
      return {false,
              ca + " was already trusted by this user's Windows" + PurposesText(purposes) + "."};
    case RootStoreStatus::Declined:
      return {true, std::string(kTrustDeclinedText)};
    case RootStoreStatus::AccessDenied:
      return {true, "Access denied to the trusted root store: " + StoreReason(result) +
                        " The CA is not trusted."};
    case RootStoreStatus::NotThere:
    case RootStoreStatus::Failed:
      break;
  }
  return {true, "The CA could not be trusted: " + StoreReason(result)};
}

Outcome UntrustAuthority(platform::CertificateStore& store, const fs::path& file,
                         const std::optional<std::string>& password) {
  // The file serves only to find the thumbprint that RemoveRoot needs. RootPurposes is not asked,
  // so a CA it would refuse can still be removed.
  const std::string der = ReadRootCertificate(file, password);
  const RootDescription root = DescribeRoot(der);
  const std::string ca = "The CA \"" + root.subject + "\" (thumbprint " + root.thumbprint + ")";
  const RootStoreResult result = store.RemoveRoot(root.thumbprint);
  switch (result.status) {
    case RootStoreStatus::Done:
      return {false, ca + " is no longer trusted by this user's Windows."};
    case RootStoreStatus::NotThere:
      return {false, ca + " was not trusted by this user's Windows: nothing to remove."};
    case RootStoreStatus::Declined:
      return {true, std::string(kUntrustDeclinedText)};
    case RootStoreStatus::AccessDenied:
      return {true, "Access denied to the trusted root store: " + StoreReason(result) +
                        " The CA is still trusted."};
    case RootStoreStatus::AlreadyThere:
    case RootStoreStatus::Failed:
      break;
  }
  return {true, "The CA's trust could not be removed: " + StoreReason(result)};
}

// A plain string always fills the optional, so from here an empty password is tried as typed and
// the "password is needed" refusal does not arise. Exceptions other than ECertificateError pass
// through to the caller.
Outcome TrustText(platform::CertificateStore& store, const fs::path& file,
                  const std::string& password, bool trust) {
  try {
    return trust ? TrustAuthority(store, file, password) : UntrustAuthority(store, file, password);
  } catch (const ECertificateError& e) {
    return Outcome::Failed(e.what());
  }
}

std::vector<RootDescription> TrustedAuthorities(platform::CertificateStore& store) {
  std::vector<platform::RootCertificate> roots;
  const RootStoreResult result = store.ListRoots(roots);
  // Anything but Done throws, so a partly read store is not shown as the full list.
  if (result.status != RootStoreStatus::Done)
    throw ECertificateError("Cannot read the trusted root store: " + StoreReason(result));
  std::vector<RootDescription> ours;
  for (const auto& root : roots) {
    // The name is tested before the certificate is decoded: a foreign root that OpenSSL cannot
    // parse does not stop the listing.
    if (!root.friendlyName.starts_with(kRootNamePrefix)) continue;
    ours.push_back(DescribeRoot(root.der));
  }
  return ours;
}

std::string RootBlock(const RootDescription& root) {
  return root.subject + "\n  expires:     " + root.validUntil +
         "\n  thumbprint:  " + root.thumbprint + "\n  constraints: " + root.constraints + "\n";
}

}  // namespace corvane::certificates
