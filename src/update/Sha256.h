#pragma once
// SHA-256, to check a downloaded update against the checksum its page announces: OpenSSL's,
// which both builds link already and which is several times faster than a plain C++ loop.
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;  // OpenSSL's own name for it

namespace corvane::update {

class Sha256 {
 public:
  Sha256();  // throws std::runtime_error when OpenSSL cannot start a digest (out of memory)
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void Add(std::string_view bytes);
  // Lower-case hexadecimal digest; the object is spent afterwards.
  std::string HexDigest();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const noexcept;
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace corvane::update
