// The certificate side of renewal: dates and RFC 9773's identifier, and the checks on a chain
// the CA sent.
#include "certificates/acme/Renewal.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

#include "certificates/acme/AcmeProtocol.h"
#include "platform/OpenSslOwned.h"

namespace corvane::certificates::acme {
namespace {

using platform::Owned;

using Certificate = Owned<X509, X509_free>;
using Bio = Owned<BIO, BIO_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;

// Returns the certificates in the order of the text, so the first is taken as the leaf. A text
// without one gives an empty vector, which both callers refuse with a message of their own.
std::vector<Certificate> ReadChain(const std::string& pem) {
  // The BIO reads from pem's own memory without copying it, so pem has to outlive it.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  std::vector<Certificate> chain;
  while (X509* next = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
    chain.emplace_back(next);
  ERR_clear_error();  // the end of the text reads as an error
  return chain;
}

Clock::time_point TimeOf(const ASN1_TIME* time) {
  std::tm parts{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1)
    throw AcmeError("The certificate holds a date that cannot be read.");
  using namespace std::chrono;
  // tm counts years from 1900 and months from 0: January 2027 arrives as 127 and 0.
  const year_month_day date{year(parts.tm_year + 1900),
                            month(static_cast<unsigned>(parts.tm_mon + 1)),
                            day(static_cast<unsigned>(parts.tm_mday))};
  return ClockTime(sys_days(date) + hours(parts.tm_hour) + minutes(parts.tm_min) +
                   seconds(parts.tm_sec));
}

// An empty result means there is no identifier; RenewOne then asks the CA for no window. The key
// identifier and the serial belong to the certificate and are not freed here.
std::string RenewalIdOf(X509* certificate) {
  const ASN1_OCTET_STRING* keyId = X509_get0_authority_key_id(certificate);
  if (keyId == nullptr) return {};
  // The serial's DER content octets, a leading zero included where the sign needs one.
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
  // Left null so that i2d_ASN1_INTEGER allocates the buffer, which both ways out below must free.
  unsigned char* der = nullptr;
  const int length = i2d_ASN1_INTEGER(serial, &der);
  // A tag, a length and at least one content octet make three; a failed encoding returns a
  // negative length and ends here too.
  if (length < 3) {
    OPENSSL_free(der);
    return {};
  }
  // Skips the tag and the length. A 16-octet serial starts 02 10, a header of 2; from 128 octets
  // on, the length's low bits count further length octets, so 02 81 80 is a header of 3.
  const std::size_t header = (der[1] & 0x80) ? 2u + (der[1] & 0x7f) : 2u;
  const std::string serialBytes(reinterpret_cast<char*>(der) + header,
                                static_cast<std::size_t>(length) - header);
  OPENSSL_free(der);
  return Base64Url(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(keyId)),
                               static_cast<std::size_t>(ASN1_STRING_length(keyId)))) +
         "." + Base64Url(serialBytes);
}

}  // namespace

CertificateFacts ReadCertificateFacts(const std::string& pem) {
  const auto chain = ReadChain(pem);
  if (chain.empty()) throw AcmeError("The file holds no PEM certificate.");
  X509* leaf = chain.front().get();
  // The times and the identifier are copied out as values, so nothing returned points into the
  // chain, which is freed here.
  return {TimeOf(X509_get0_notBefore(leaf)), TimeOf(X509_get0_notAfter(leaf)), RenewalIdOf(leaf)};
}

// Returns only when every check has passed; the first that fails throws. RenewOne calls it before
// SaveIssued, so a refused chain leaves the saved pair as it was.
void VerifyIssuedChain(const std::string& chainPem, const std::string& keyPem,
                       const std::vector<std::string>& names, Clock::time_point now) {
  const auto chain = ReadChain(chainPem);
  if (chain.empty()) throw AcmeError("The new chain holds no certificate.");
  X509* leaf = chain.front().get();

  Bio keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
  Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  // A key that cannot be read gives the same message as one that does not match.
  if (!key || X509_check_private_key(leaf, key.get()) != 1) {
    ERR_clear_error();
    throw AcmeError("The new certificate does not hold the new key's public half.");
  }
  for (const auto& name : names) {
    // No partial wildcards and no subject fallback: a name counts only when the SAN lists it.
    const bool wildcard = name.starts_with("*.");
    // X509_check_host wants a host name, not a pattern, so a wildcard is tried with a sample
    // label: "*.a.test" is asked as "x.a.test", which the entry "*.a.test" matches.
    const std::string asked = wildcard ? "x" + name.substr(1) : name;
    if (X509_check_host(leaf, asked.data(), asked.size(),
                        X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                        nullptr) != 1) {
      ERR_clear_error();
      throw AcmeError("The new certificate does not name " + name + ".");
    }
  }
  const auto grace = std::chrono::minutes(5);
  // The grace covers the start only. At 12:00 a certificate valid from 12:05 passes and one from
  // 12:06 does not; one that ends at 12:00 is already refused.
  if (TimeOf(X509_get0_notBefore(leaf)) > now + grace || TimeOf(X509_get0_notAfter(leaf)) <= now)
    throw AcmeError("The new certificate is not valid now.");
  // Stops one short, as the last certificate has none after it; a chain of one skips the loop.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    X509* subject = chain[i].get();
    X509* issuer = chain[i + 1].get();
    EVP_PKEY* issuerKey = X509_get0_pubkey(issuer);
    // The names must match and the signature must verify with the next certificate's key. The null
    // test stands before X509_verify, which needs that key.
    if (X509_NAME_cmp(X509_get_issuer_name(subject), X509_get_subject_name(issuer)) != 0 ||
        issuerKey == nullptr || X509_verify(subject, issuerKey) != 1) {
      ERR_clear_error();
      throw AcmeError("The new chain does not hold together: certificate " + std::to_string(i + 1) +
                      " is not signed by the one after it.");
    }
  }
}

}  // namespace corvane::certificates::acme
