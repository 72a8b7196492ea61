#pragma once
// The walk over a PKCS#12 file's authenticated safes that the iteration limits and the password
// check share. For the OpenSSL-based readers only.
#include <openssl/pkcs12.h>

#include <functional>

namespace corvane::certificates {

struct Pkcs12SafesVisitor {
  // Each part as the file holds it, all of them before any is decrypted; false ends the walk.
  // May be left empty.
  std::function<bool(const PKCS7* part)> part;
  // Then each part's bags in turn (only those at the top of the part), the encrypted parts
  // decrypted with the password; nullptr for a part that gives none: one the password does not
  // open or of a kind that holds no bags we read. False ends the walk.
  std::function<bool(const STACK_OF(PKCS12_SAFEBAG) * bags)> bags;
};

// Walks the parts of `p12` with `password` (as for PKCS12_verify_mac: length -1 for a C string).
// False when the authenticated safes cannot be read at all; the visitor then saw nothing.
bool WalkPkcs12Safes(const PKCS12* p12, const char* password, int length,
                     const Pkcs12SafesVisitor& visitor);

}  // namespace corvane::certificates
