#pragma once
// The few things every Win32 seam implementation needs: handles that close themselves, text
// conversion at the W-call boundary, and one-line turning of a failed call into EOSError.
// clang-format off
#include <windows.h>
#include <shellapi.h>  // CommandLineToArgvW; needs <windows.h> first
// clang-format on
// Seam methods share names with these macros; Win32 code here calls the W functions by name.
#undef OpenService

#include <string>
#include <string_view>
#include <utility>

#include "core/Exceptions.h"

namespace corvane::platform::win32 {

// Owns one handle; `Traits` says what "no handle" is and how to close one.
template <typename Traits>
class UniqueHandle {
 public:
  using pointer = typename Traits::pointer;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(pointer value) noexcept : value_(value) {}
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  pointer get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::Invalid(); }

  pointer release() noexcept { return std::exchange(value_, Traits::Invalid()); }
  void reset(pointer value = Traits::Invalid()) noexcept {
    pointer old = std::exchange(value_, value);
    if (old != Traits::Invalid()) Traits::Close(old);
  }
  // For out-parameters: closes what is held and hands out the slot.
  pointer* put() noexcept {
    reset();
    return &value_;
  }

 private:
  pointer value_ = Traits::Invalid();
};

struct HKeyTraits {
  using pointer = HKEY;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer key) noexcept { RegCloseKey(key); }
};
struct ScHandleTraits {
  using pointer = SC_HANDLE;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer handle) noexcept { CloseServiceHandle(handle); }
};
// Process, thread, event, job … handles, where failure is NULL.
struct KernelHandleTraits {
  using pointer = HANDLE;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer handle) noexcept { CloseHandle(handle); }
};
// File and pipe handles, where failure is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using pointer = HANDLE;
  static pointer Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(pointer handle) noexcept { CloseHandle(handle); }
};
// Memory the system allocated for us with LocalAlloc (FormatMessage, CommandLineToArgvW).
struct LocalMemoryTraits {
  using pointer = void*;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer memory) noexcept { LocalFree(memory); }
};

using unique_hkey = UniqueHandle<HKeyTraits>;
using unique_schandle = UniqueHandle<ScHandleTraits>;
using unique_handle = UniqueHandle<KernelHandleTraits>;
using unique_hfile = UniqueHandle<FileHandleTraits>;
using unique_hlocal = UniqueHandle<LocalMemoryTraits>;

// UTF-8 <-> UTF-16. Unpaired surrogates (file names may hold them) travel through UTF-8 in their
// three-byte form and come back unchanged; UTF-8 that is not valid becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// The system's text for an error code, without its trailing line break.
std::string SystemErrorText(DWORD code);
EOSError Win32Error(DWORD code);

[[noreturn]] void ThrowWin32Error(DWORD code);
[[noreturn]] void ThrowLastError();

// The usual shapes of a failed call, each in one line at the call site.
inline void ThrowIfWin32Error(LSTATUS status) {
  if (status != ERROR_SUCCESS) ThrowWin32Error(static_cast<DWORD>(status));
}
inline void ThrowLastErrorIf(bool failed) {
  if (failed) ThrowLastError();
}
inline void ThrowLastErrorIfFalse(BOOL ok) { ThrowLastErrorIf(!ok); }
template <typename T>
T ThrowLastErrorIfNull(T value) {
  if (value == nullptr) ThrowLastError();
  return value;
}

}  // namespace corvane::platform::win32
