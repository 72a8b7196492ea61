#pragma once
// NOT SECURE. A reversible scrambling for tests on Linux, where there is no user-bound key
// store: anyone with this source turns its blobs back into the secret. It behaves like the real
// protector where tests look (the blob never holds the clear bytes, a changed or foreign blob
// gives nothing back), and nothing else.
#include "platform/SecretProtector.h"

namespace corvane::platform {

class InsecureTestOnlySecretProtector final : public SecretProtector {
 public:
  std::vector<unsigned char> Protect(std::string_view secret) override;
  std::optional<std::string> Unprotect(std::span<const unsigned char> blob) override;
};

}  // namespace corvane::platform
