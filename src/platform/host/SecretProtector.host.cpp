/*
 * Turns a secret into a blob and back. The blob is the readable mark, four bytes of checksum over
 * the clear text, then the secret XORed with a byte that depends only on its position. XOR undoes
 * itself, so Unprotect applies the same KeyByte sequence and then compares the checksum.
 */
#include <algorithm>
#include <cstdint>

#include "platform/host/InsecureTestOnlySecretProtector.h"

namespace corvane::platform {

namespace {

// Says what the blob is to anyone who finds one.
constexpr std::string_view kMark = "INSECURE-TEST-ONLY:";

std::uint32_t Checksum(std::string_view text) {  // FNV-1a
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// Never 0, so no byte of the secret stays as it was.
unsigned char KeyByte(std::size_t position) {
  const auto value = static_cast<unsigned char>((position * 167u + 91u) & 0xFF);
  return value == 0 ? 0x5A : value;
}

}  // namespace

std::vector<unsigned char> InsecureTestOnlySecretProtector::Protect(std::string_view secret) {
  std::vector<unsigned char> blob(kMark.begin(), kMark.end());
  const std::uint32_t sum = Checksum(secret);
  // Lowest byte first, the order in which Unprotect puts the sum together again.
  for (int shift = 0; shift < 32; shift += 8)
    blob.push_back(static_cast<unsigned char>(sum >> shift));
  for (std::size_t i = 0; i < secret.size(); ++i)
    blob.push_back(static_cast<unsigned char>(secret[i]) ^ KeyByte(i));
  return blob;
}

std::optional<std::string> InsecureTestOnlySecretProtector::Unprotect(
    std::span<const unsigned char> blob) {
  // The size test comes first and keeps std::equal within the blob. The shortest valid blob is 19
  // + 4 = 23 bytes, an empty secret.
  if (blob.size() < kMark.size() + 4 || !std::equal(kMark.begin(), kMark.end(), blob.begin()))
    return std::nullopt;
  std::uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum |= std::uint32_t{blob[kMark.size() + i]} << (8 * i);
  std::string secret;
  // The length so far is the position in the secret: blob byte 23 is undone with KeyByte(0), byte
  // 24 with KeyByte(1).
  for (std::size_t i = kMark.size() + 4; i < blob.size(); ++i)
    secret.push_back(static_cast<char>(blob[i] ^ KeyByte(secret.size())));
  if (Checksum(secret) != sum) return std::nullopt;
  return secret;
}

std::unique_ptr<SecretProtector> CreateUserSecretProtector() {
  return std::make_unique<InsecureTestOnlySecretProtector>();
}

}  // namespace corvane::platform
