#pragma once
// How much work a PKCS#12 file may ask for. Its MAC and every key derived from its password run
// as many hash iterations as the file says; a file from elsewhere that says 2^31 would keep the
// thread that opens it (the settings window's) busy for minutes. Counts are read and checked
// before any derivation runs. For the OpenSSL-based readers only.
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::certificates {

// Far above what any tool writes (OpenSSL 2048, Windows 2000 to 600000).
inline constexpr std::int64_t kMaxPkcs12Iterations = 10'000'000;

// The first count above `limit` that opening `p12` with `password` (as for
// PKCS12_verify_mac: length -1 for a C string) would run: the MAC's, each encrypted part's, and
// each shrouded key's; the keys inside an encrypted part are looked at after that part's own
// count has passed. Nullopt when every count is within the limit; a part the password does not
// open is passed over, the caller's own opening fails on it.
std::optional<std::int64_t> Pkcs12IterationsOverLimit(const PKCS12* p12, const char* password,
                                                      int length,
                                                      std::int64_t limit = kMaxPkcs12Iterations);

// The same for one encrypted PKCS#8 key: a key inside a PKCS#12 file, or a PEM key file in the
// "ENCRYPTED PRIVATE KEY" form, whose password derivation is just as open to a hostile count.
std::optional<std::int64_t> EncryptedKeyIterationsOverLimit(
    const X509_SIG* key, std::int64_t limit = kMaxPkcs12Iterations);

// What the user is told about such a file.
std::string Pkcs12IterationsText();

}  // namespace corvane::certificates
