#include "certificates/OpenSslStart.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include "certificates/CertificateRules.h"

namespace corvane::certificates {

void StartOpenSsl() {
  // The first initialisation decides: once this one has run, a later one that would load the
  // configuration (OPENSSL_init_ssl's default among them) finds that step done.
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
    ERR_clear_error();
    throw ECertificateError("OpenSSL could not be started");
  }
}

}  // namespace corvane::certificates
