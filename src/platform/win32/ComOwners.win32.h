#pragma once
// Owners for what COM hands out: interface pointers, BSTRs, VARIANTs and task memory (PIDLs,
// paths from the shell). Each frees what it holds once, whatever way its scope is left.
// clang-format off
#include <windows.h>
#include <oleauto.h>  // needs <windows.h> first
#include <shlobj.h>
// clang-format on

#include <string>
#include <string_view>
#include <utility>

namespace corvane::platform::win32 {

// An interface pointer that releases what it holds. Put() hands out the slot for a call that
// returns a pointer (QueryInterface, CoCreateInstance, get_ properties), releasing any earlier one.
template <typename T>
class com_ptr {
 public:
  com_ptr() = default;
  // Takes over a reference the caller holds (an object just made with its count at one).
  explicit com_ptr(T* owned) : p_(owned) {}
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~com_ptr() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

 private:
  T* p_ = nullptr;
};

// A BSTR, allocated from text or received from a call through put().
class unique_bstr {
 public:
  unique_bstr() = default;
  explicit unique_bstr(std::wstring_view text)
      : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  unique_bstr(const unique_bstr&) = delete;
  unique_bstr& operator=(const unique_bstr&) = delete;
  ~unique_bstr() { SysFreeString(b_); }

  BSTR get() const { return b_; }
  BSTR* put() {
    SysFreeString(std::exchange(b_, nullptr));
    return &b_;
  }
  std::wstring_view view() const { return b_ ? std::wstring_view(b_, SysStringLen(b_)) : L""; }

 private:
  BSTR b_ = nullptr;
};

// A VARIANT that is cleared when it goes (its BSTR freed, its interface released).
class unique_variant {
 public:
  unique_variant() { VariantInit(&v_); }
  unique_variant(const unique_variant&) = delete;
  unique_variant& operator=(const unique_variant&) = delete;
  ~unique_variant() { VariantClear(&v_); }

  VARIANT& get() { return v_; }
  const VARIANT& get() const { return v_; }
  VARIANT* put() {
    VariantClear(&v_);
    return &v_;
  }

 private:
  VARIANT v_;
};

// Memory from CoTaskMemAlloc that a call hands over (a known folder's path, a PIDL).
template <typename T>
class unique_cotaskmem {
 public:
  unique_cotaskmem() = default;
  unique_cotaskmem(const unique_cotaskmem&) = delete;
  unique_cotaskmem& operator=(const unique_cotaskmem&) = delete;
  ~unique_cotaskmem() { CoTaskMemFree(p_); }

  T* get() const { return p_; }
  T** put() {
    CoTaskMemFree(std::exchange(p_, nullptr));
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};
using unique_pidl = unique_cotaskmem<ITEMIDLIST>;

// Throws EOSError with the system's text for a failed HRESULT.
void ThrowIfFailed(HRESULT result);

}  // namespace corvane::platform::win32
