#pragma once
// OpenSSL's objects held by std::unique_ptr with their own free function, for the code over
// OpenSSL (the certificate tool's *.openssl.cpp files and the HTTP client's check of a server's
// chain): `Owned<X509, X509_free>` frees the certificate however the scope is left.
#include <memory>

namespace corvane::platform {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace corvane::platform
