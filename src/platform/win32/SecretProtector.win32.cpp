/*
 * Encrypts secrets with DPAPI for the current Windows user and decrypts them again. Protect and
 * Unprotect pass the same entropy, and a blob opens only with the entropy it was made with. A
 * failed encryption throws, while a blob that cannot be decrypted gives no value.
 */
#include "platform/SecretProtector.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

// Mixed into every blob: another program of the same user that calls DPAPI without it cannot
// read ours back.
constexpr char kEntropy[] = "Corvane secret store / 5f1c0b7e-2d8a-4c39-9e61-a4b3d0c7f812";
constexpr wchar_t kDescription[] = L"Corvane secret";

DATA_BLOB EntropyBlob() {
  // The terminating null is left out. Changing the text or this length would make blobs already
  // stored unreadable.
  return {static_cast<DWORD>(sizeof kEntropy - 1),
          reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy))};
}

class DpapiSecretProtector : public SecretProtector {
 public:
  std::vector<unsigned char> Protect(std::string_view secret) override {
    DATA_BLOB in{static_cast<DWORD>(secret.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    if (!CryptProtectData(&in, kDescription, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
      win32::ThrowLastError();
    // DPAPI allocates the output with LocalAlloc; the owner frees it after the bytes are copied
    // into the result.
    win32::unique_hlocal owner(out.pbData);
    return {out.pbData, out.pbData + out.cbData};
  }

  std::optional<std::string> Unprotect(std::span<const unsigned char> blob) override {
    if (blob.empty()) return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(blob.size()),
                 reinterpret_cast<BYTE*>(const_cast<unsigned char*>(blob.data()))};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
      return std::nullopt;
    win32::unique_hlocal owner(out.pbData);
    // Copied by length, so a secret may contain null bytes. The copy must come before the wipe,
    // and the wipe before the owner frees the memory.
    std::string secret(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The system's copy goes back to the heap wiped.
    SecureZeroMemory(out.pbData, out.cbData);
    return secret;
  }
};

}  // namespace

std::unique_ptr<SecretProtector> CreateUserSecretProtector() {
  return std::make_unique<DpapiSecretProtector>();
}

}  // namespace corvane::platform
