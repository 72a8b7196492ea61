#pragma once
// Owning types for the window system's handles: menus, image lists, icons, GDI objects and device
// contexts, and a guard that puts back what SelectObject replaced. Drawing code creates many of
// these in a row; with owners, an early return or an exception in the middle leaks nothing.
// clang-format off
#include "platform/win32/Win32Util.win32.h"  // <windows.h> before <commctrl.h>
#include <commctrl.h>
// clang-format on

#include <new>  // std::nothrow_t

namespace corvane::platform::win32 {

struct MenuTraits {
  using pointer = HMENU;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer menu) noexcept { DestroyMenu(menu); }
};
struct ImageListTraits {
  using pointer = HIMAGELIST;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer list) noexcept { ImageList_Destroy(list); }
};
// Icons made with CreateIconIndirect, ImageList_GetIcon, LoadImage without LR_SHARED …
struct IconTraits {
  using pointer = HICON;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer icon) noexcept { DestroyIcon(icon); }
};
// Fonts, brushes, pens, bitmaps and regions all go back with DeleteObject; one traits type per
// handle type keeps them from being mixed up.
template <typename H>
struct GdiObjectTraits {
  using pointer = H;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer object) noexcept { DeleteObject(object); }
};
// A DC of our own (CreateCompatibleDC, CreateDC).
struct OwnDcTraits {
  using pointer = HDC;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer dc) noexcept { DeleteDC(dc); }
};

// A hook from SetWindowsHookEx.
struct HookTraits {
  using pointer = HHOOK;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer hook) noexcept { UnhookWindowsHookEx(hook); }
};

// A window of our own: it goes with DestroyWindow, unless the system destroyed it first (the
// owner then hears of it and lets go, see ui::Window).
struct WindowTraits {
  using pointer = HWND;
  static pointer Invalid() noexcept { return nullptr; }
  static void Close(pointer window) noexcept { DestroyWindow(window); }
};

using unique_hmenu = UniqueHandle<MenuTraits>;
using unique_himagelist = UniqueHandle<ImageListTraits>;
using unique_hicon = UniqueHandle<IconTraits>;
using unique_hfont = UniqueHandle<GdiObjectTraits<HFONT>>;
using unique_hbrush = UniqueHandle<GdiObjectTraits<HBRUSH>>;
using unique_hpen = UniqueHandle<GdiObjectTraits<HPEN>>;
using unique_hbitmap = UniqueHandle<GdiObjectTraits<HBITMAP>>;
using unique_hrgn = UniqueHandle<GdiObjectTraits<HRGN>>;
using unique_hdc = UniqueHandle<OwnDcTraits>;
using unique_hhook = UniqueHandle<HookTraits>;
using unique_hwnd = UniqueHandle<WindowTraits>;

// A window's (or the screen's, for a null window) DC from GetDC, released to that window. The
// nothrow form is for code that has a fallback when there is no DC (a default DPI, a guessed
// size): it holds null then and says so through operator bool.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(ThrowLastErrorIfNull(GetDC(window))) {}
  WindowDc(HWND window, std::nothrow_t) noexcept : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a DC and selects the one it replaced back when it goes, so an owner of
// the object can delete it afterwards (a selected object must not be deleted).
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectGuard() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// BeginPaint and EndPaint as a pair, so a paint given up half way still validates the window.
class PaintSession {
 public:
  explicit PaintSession(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~PaintSession() { EndPaint(window_, &paint_); }
  PaintSession(const PaintSession&) = delete;
  PaintSession& operator=(const PaintSession&) = delete;
  HDC get() const noexcept { return dc_; }
  // The part of the window to paint again.
  const RECT& Area() const noexcept { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

}  // namespace corvane::platform::win32
