/*
 * Finds the first iteration count in a PKCS#12 structure that exceeds a limit, by reading
 * algorithm parameters instead of running them. The MAC's count is compared first, then a walk
 * over the safes hands encrypted parts and their bags to two callbacks that share one result.
 * Shrouded keys go through the same check that callers can use for a lone encrypted PKCS#8 key.
 */
#include "certificates/Pkcs12Limits.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <limits>

#include "certificates/Pkcs12Safes.h"

namespace corvane::certificates {
namespace {

// The largest value, so Over reports it for every limit below INT64_MAX.
constexpr std::int64_t kUnreadable = std::numeric_limits<std::int64_t>::max();

// A count that does not fit 64 bits is over any limit.
std::int64_t CountOf(const ASN1_INTEGER* count) {
  // PKCS#12 gives an omitted MAC iteration count the default of 1.
  if (count == nullptr) return 1;
  std::int64_t value = 0;
  if (ASN1_INTEGER_get_int64(&value, count) != 1) {
    ERR_clear_error();
    return kUnreadable;
  }
  return value;
}

// The iterations of a password-based algorithm: PKCS#12's own PBE or PBES2 with PBKDF2.
std::int64_t IterationsOf(const X509_ALGOR* algorithm) {
  // Zero stands for "no count found" and passes any limit that is not negative.
  if (algorithm == nullptr || algorithm->parameter == nullptr) return 0;
  const int nid = OBJ_obj2nid(algorithm->algorithm);
  std::int64_t count = 0;
  // PBES2 nests the count two levels down: its parameter names a key derivation function, whose
  // own parameter holds the count. A function other than PBKDF2 leaves the count at 0.
  if (nid == NID_pbes2) {
    PBE2PARAM* pbe2 = static_cast<PBE2PARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter));
    if (pbe2 != nullptr && pbe2->keyfunc != nullptr &&
        OBJ_obj2nid(pbe2->keyfunc->algorithm) == NID_id_pbkdf2 &&
        pbe2->keyfunc->parameter != nullptr) {
      PBKDF2PARAM* kdf = static_cast<PBKDF2PARAM*>(
          ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter));
      // Copied out as a number because the ASN.1 integer is freed with kdf on the next line.
      if (kdf != nullptr) count = CountOf(kdf->iter);
      PBKDF2PARAM_free(kdf);
    }
    PBE2PARAM_free(pbe2);
  } else {
    PBEPARAM* pbe = static_cast<PBEPARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter));
    if (pbe != nullptr) count = CountOf(pbe->iter);
    PBEPARAM_free(pbe);
  }
  // A parameter that fails to unpack leaves entries in the thread's OpenSSL error queue, where a
  // later call's error check could find them.
  ERR_clear_error();
  return count;
}

// The limit itself is allowed: with 10000000, a count of 10000000 gives nullopt and 10000001 is
// returned.
std::optional<std::int64_t> Over(std::int64_t count, std::int64_t limit) {
  if (count > limit) return count;
  return std::nullopt;
}

// Bags can hold further bags, so this recurses and stops at the first count over the limit.
std::optional<std::int64_t> BagsOverLimit(const STACK_OF(PKCS12_SAFEBAG) * bags,
                                          std::int64_t limit) {
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
    const int nid = PKCS12_SAFEBAG_get_nid(bag);
    if (nid == NID_pkcs8ShroudedKeyBag) {
      if (const auto over = EncryptedKeyIterationsOverLimit(PKCS12_SAFEBAG_get0_pkcs8(bag), limit))
        return over;
    } else if (nid == NID_safeContentsBag) {
      if (const auto over = BagsOverLimit(PKCS12_SAFEBAG_get0_safes(bag), limit)) return over;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> EncryptedKeyIterationsOverLimit(const X509_SIG* key,
                                                            std::int64_t limit) {
  if (key == nullptr) return std::nullopt;
  const X509_ALGOR* algorithm = nullptr;
  X509_SIG_get0(key, &algorithm, nullptr);
  return Over(IterationsOf(algorithm), limit);
}

std::optional<std::int64_t> Pkcs12IterationsOverLimit(const PKCS12* p12, const char* password,
                                                      int length, std::int64_t limit) {
  if (PKCS12_mac_present(p12)) {
    const ASN1_INTEGER* count = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, p12);
    if (const auto over = Over(CountOf(count), limit)) return over;
  }
  std::optional<std::int64_t> over;
  Pkcs12SafesVisitor visitor;
  // Every part's own count first: none of them is derived before all have passed.
  visitor.part = [&](const PKCS7* safe) {
    if (PKCS7_type_is_encrypted(safe) && safe->d.encrypted != nullptr &&
        safe->d.encrypted->enc_data != nullptr)
      over = Over(IterationsOf(safe->d.encrypted->enc_data->algorithm), limit);
    // The result is assigned afresh for each encrypted part, so the walk has to end on false or a
    // later, modest count would erase the hit.
    return !over;
  };
  visitor.bags = [&](const STACK_OF(PKCS12_SAFEBAG) * bags) {
    if (bags != nullptr) over = BagsOverLimit(bags, limit);
    return !over;
  };
  WalkPkcs12Safes(p12, password, length, visitor);
  return over;
}

// Quotes the default limit, not one a caller passed to the checks above.
std::string Pkcs12IterationsText() {
  return "The file asks for more than " + std::to_string(kMaxPkcs12Iterations) +
         " key-derivation iterations, which would take minutes to open. Such a file was not made "
         "with usual settings: it is refused.";
}

}  // namespace corvane::certificates
