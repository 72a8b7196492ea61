#pragma once
// A picture of part of the screen for a person to look at after a test run.
// clang-format off
#include <windows.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <string>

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

// Writes the screen rectangle to a 24-bit BMP file under ScreenShotPath.
inline void SaveScreen(const RECT& wanted, const std::wstring& name) {
  // Only what the screen shows can be read back.
  RECT area{};
  const RECT screenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (!IntersectRect(&area, &wanted, &screenRect)) return;
  const int width = area.right - area.left, height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(dc, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  SelectObject(dc, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  const int stride = (width * 3 + 3) & ~3;
  std::string pixels(static_cast<std::size_t>(stride * height), '\0');
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(ScreenShotPath(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out << pixels;
}

}  // namespace corvane::testing
