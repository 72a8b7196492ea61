/*
 * Unpacks the authenticated safes once and shows them to the visitor in two passes, raw parts
 * first and bags second, so the part callback can stop the walk before any decryption runs.
 */
#include "certificates/Pkcs12Safes.h"

#include <openssl/err.h>

namespace corvane::certificates {

bool WalkPkcs12Safes(const PKCS12* p12, const char* password, int length,
                     const Pkcs12SafesVisitor& visitor) {
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
  ERR_clear_error();
  if (safes == nullptr) return false;
  bool going = true;
  for (int i = 0; going && visitor.part && i < sk_PKCS7_num(safes); ++i)
    going = visitor.part(sk_PKCS7_value(safes, i));
  for (int i = 0; going && i < sk_PKCS7_num(safes); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes, i);
    STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
    if (PKCS7_type_is_data(safe))
      bags = PKCS12_unpack_p7data(safe);
    else if (PKCS7_type_is_encrypted(safe))
      bags = PKCS12_unpack_p7encdata(safe, password, length);
    // The bags are freed right after this call, so the visitor must not keep the pointer.
    going = visitor.bags(bags);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
  ERR_clear_error();
  // True also when the visitor ended the walk early.
  return true;
}

}  // namespace corvane::certificates
