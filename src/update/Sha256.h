#pragma once
// SHA-256, to check a downloaded update against the checksum its page announces.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::update {

class Sha256 {
 public:
  Sha256();
  void Add(std::string_view bytes);
  // Lower-case hexadecimal digest; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const unsigned char* block);
  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace corvane::update
