#pragma once
// A PKCS#12 file that asks for more work than it should, made from a small one by rewriting its
// counts: making one with the counts for real would itself take minutes. The MAC is not
// recomputed; a reader has to refuse the counts before it checks the MAC.
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>

namespace corvane::testing {

inline void SetPbeIterations(X509_ALGOR* algorithm, std::int64_t count) {
  if (OBJ_obj2nid(algorithm->algorithm) == NID_pbes2) {
    auto* pbe2 = static_cast<PBE2PARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter));
    auto* kdf = static_cast<PBKDF2PARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter));
    ASN1_INTEGER_set_int64(kdf->iter, count);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), kdf, &pbe2->keyfunc->parameter);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBE2PARAM), pbe2, &algorithm->parameter);
    PBKDF2PARAM_free(kdf);
    PBE2PARAM_free(pbe2);
  } else {
    auto* pbe = static_cast<PBEPARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter));
    ASN1_INTEGER_set_int64(pbe->iter, count);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBEPARAM), pbe, &algorithm->parameter);
    PBEPARAM_free(pbe);
  }
}

// `pfx` with the MAC's count and the count of every shrouded key outside encrypted parts set
// (0 leaves a count as it is).
inline std::string WithIterations(const std::string& pfx, std::int64_t macCount,
                                  std::int64_t keyCount) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(pfx.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &cursor, static_cast<long>(pfx.size()));
  if (p12 == nullptr) return {};
  if (keyCount != 0) {
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    STACK_OF(PKCS7)* rebuilt = sk_PKCS7_new_null();
    STACK_OF(PKCS7)* made = sk_PKCS7_new_null();
    for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
      PKCS7* safe = sk_PKCS7_value(safes, i);
      if (!PKCS7_type_is_data(safe)) {
        sk_PKCS7_push(rebuilt, safe);
        continue;
      }
      STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(safe);
      for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
        PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
        if (PKCS12_SAFEBAG_get_nid(bag) != NID_pkcs8ShroudedKeyBag) continue;
        X509_ALGOR* algorithm = nullptr;
        X509_SIG_getm(const_cast<X509_SIG*>(PKCS12_SAFEBAG_get0_pkcs8(bag)), &algorithm, nullptr);
        SetPbeIterations(algorithm, keyCount);
      }
      PKCS7* packed = PKCS12_pack_p7data(bags);
      sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
      sk_PKCS7_push(made, packed);
      sk_PKCS7_push(rebuilt, packed);
    }
    PKCS12_pack_authsafes(p12, rebuilt);
    sk_PKCS7_free(rebuilt);
    sk_PKCS7_pop_free(made, PKCS7_free);
    sk_PKCS7_pop_free(safes, PKCS7_free);
  }
  if (macCount != 0) {
    const ASN1_INTEGER* count = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, p12);
    ASN1_INTEGER_set_int64(const_cast<ASN1_INTEGER*>(count), macCount);
  }
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(p12, &der);
  std::string result = length > 0 ? std::string(reinterpret_cast<char*>(der), length) : "";
  OPENSSL_free(der);
  PKCS12_free(p12);
  return result;
}

}  // namespace corvane::testing
