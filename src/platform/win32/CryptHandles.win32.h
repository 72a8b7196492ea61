#pragma once
// Owning types for the CryptoAPI's certificate objects: a certificate context (the server's
// certificate WinHTTP hands out, one found in a store) and a chain built for one.
// clang-format off
#include "platform/win32/Win32Util.win32.h"  // <windows.h> first
#include <wincrypt.h>
// clang-format on

namespace corvane::platform::win32 {

struct CertContextTraits {
  using pointer = PCCERT_CONTEXT;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer context) noexcept { CertFreeCertificateContext(context); }
};
struct CertChainTraits {
  using pointer = PCCERT_CHAIN_CONTEXT;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer chain) noexcept { CertFreeCertificateChain(chain); }
};

using unique_cert_context = UniqueHandle<CertContextTraits>;
using unique_cert_chain = UniqueHandle<CertChainTraits>;

}  // namespace corvane::platform::win32
