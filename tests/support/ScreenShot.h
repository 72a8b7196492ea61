#pragma once
// What the screen shows: pixels for a test to check, and pictures for a person to look at after
// a test run.
// clang-format off
#include <windows.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/WaitUntil.h"

namespace corvane::testing {

// Where a picture named `name` goes: a folder beside the test program, so inside the build tree
// whatever folder the test was started from.
inline std::filesystem::path ScreenShotPath(const std::wstring& name) {
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::filesystem::path folder = std::filesystem::path(module).parent_path() / L"screenshots";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder / name;
}

// A rectangle of the screen, 32-bit pixels 0x00RRGGBB, top-down. Only what the screen shows can
// be read back: the part of the rectangle outside the screen is left out.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  static Capture OfScreen(const RECT& wanted) {
    Capture capture;
    RECT area{};
    const RECT screenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!IntersectRect(&area, &wanted, &screenRect)) return capture;
    capture.width = area.right - area.left;
    capture.height = area.bottom - area.top;
    capture.pixels.resize(static_cast<std::size_t>(capture.width) * capture.height);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, capture.width, capture.height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, capture.width, capture.height, screen, area.left, area.top, SRCCOPY);
    SelectObject(dc, old);
    BITMAPINFO info{};
    info.bmiHeader = Header(capture.width, capture.height);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(capture.height), capture.pixels.data(), &info,
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return capture;
  }

  // The window's client area once the screen shows it settled (see WaitUntilOnScreen).
  static Capture Of(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    WaitUntilOnScreen(window);
    return OfScreen(client);
  }

  // Repaints `window` and waits until nothing of it is left to paint and the screen shows the
  // same pixels twice in a row: painting reaches the screen a little later than the paint
  // message returns (under Wine through the X server). False when it did not settle in time.
  static bool WaitUntilOnScreen(HWND window,
                                std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT area{};
    GetWindowRect(window, &area);
    std::vector<std::uint32_t> before;
    return WaitUntil(
        [&] {
          if (NothingToPaint(window)) {
            std::vector<std::uint32_t> now = OfScreen(area).pixels;
            if (!before.empty() && now == before) return true;
            before = std::move(now);
          } else {
            before.clear();
          }
          return false;
        },
        timeout, std::chrono::milliseconds(20));
  }

  void SaveBmp(const std::wstring& name) const {
    const BITMAPINFOHEADER info = Header(width, height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size() * 4);
    std::ofstream out(ScreenShotPath(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    std::vector<std::uint32_t> opaque(pixels);  // readers take the fourth byte for alpha
    for (auto& p : opaque) p |= 0xFF000000u;
    out.write(reinterpret_cast<const char*>(opaque.data()),
              static_cast<std::streamsize>(opaque.size() * 4));
  }

 private:
  static BITMAPINFOHEADER Header(int width, int height) {
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;  // top-down
    info.biPlanes = 1;
    info.biBitCount = 32;
    return info;
  }

  static bool NothingToPaint(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) return false;
    bool clean = true;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM flag) -> BOOL {
          if (!GetUpdateRect(child, nullptr, FALSE)) return TRUE;
          *reinterpret_cast<bool*>(flag) = false;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&clean));
    return clean;
  }
};

// Writes the screen rectangle to a BMP file under ScreenShotPath.
inline void SaveScreen(const RECT& wanted, const std::wstring& name) {
  Capture::OfScreen(wanted).SaveBmp(name);
}

// Writes `window` as the screen shows it, once settled, to a BMP file under ScreenShotPath.
inline void SaveWindow(HWND window, const std::wstring& name) {
  Capture::WaitUntilOnScreen(window);
  RECT area{};
  GetWindowRect(window, &area);
  SaveScreen(area, name);
}

}  // namespace corvane::testing
