#pragma once
// OpenSSL is started once per process, first thing in main(), before any other OpenSSL call:
// with no configuration file. OpenSSL would otherwise read one on its own, from the OPENSSL_CONF
// environment variable or from the folder compiled into the library, and a file there decides
// which algorithms and providers every later call gets (a broken one fails every key, PKCS#12
// and ACME operation; a hostile one changes what they do).
namespace corvane::certificates {

// Idempotent; throws ECertificateError when OpenSSL cannot start.
void StartOpenSsl();

}  // namespace corvane::certificates
