#pragma once
// Secrets the program must remember (a certificate password the page keeps) stored as a blob
// that only the same Windows user can turn back into the secret: never as text, neither in the
// registry nor in a settings backup.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

class SecretProtector {
 public:
  virtual ~SecretProtector() = default;
  // The blob to store. Throws EOSError when the system cannot protect it.
  virtual std::vector<unsigned char> Protect(std::string_view secret) = 0;
  // The secret again; nullopt for a blob that was changed, was made by another user or another
  // program, or is none of ours.
  virtual std::optional<std::string> Unprotect(std::span<const unsigned char> blob) = 0;
};

// Win32: DPAPI for the current user (CryptProtectData with the program's own entropy, never a
// prompt). Host: InsecureTestOnlySecretProtector (platform/host), which hides nothing from
// anyone and exists so that portable code can be tested on Linux.
std::unique_ptr<SecretProtector> CreateUserSecretProtector();

}  // namespace corvane::platform
