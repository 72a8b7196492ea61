// Pictures through GDI: bitmaps and icons loaded from files, and the menu image strip with a
// mask built from the colour of its bottom-left pixel. Every GDI handle is owned by the object
// that hands it out and released when that object goes.
#include <windows.h>

#include "core/Exceptions.h"
#include "platform/ImageLoader.h"
#include "platform/win32/ImageLoader.win32.h"

namespace corvane::platform {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

[[noreturn]] void Fail(const std::string& path) {
  DWORD code = GetLastError();
  throw EOSError(code, "Cannot load the picture \"" + path + "\"");
}

struct BitmapHandle {
  HBITMAP handle = nullptr;
  explicit BitmapHandle(HBITMAP h) : handle(h) {}
  BitmapHandle(const BitmapHandle&) = delete;
  BitmapHandle& operator=(const BitmapHandle&) = delete;
  ~BitmapHandle() {
    if (handle) DeleteObject(handle);
  }
};

struct DcHandle {
  HDC handle;
  HGDIOBJ previous = nullptr;
  DcHandle() : handle(CreateCompatibleDC(nullptr)) {}
  DcHandle(const DcHandle&) = delete;
  DcHandle& operator=(const DcHandle&) = delete;
  void Select(HGDIOBJ object) {
    HGDIOBJ old = SelectObject(handle, object);
    if (!previous) previous = old;
  }
  ~DcHandle() {
    if (!handle) return;
    if (previous) SelectObject(handle, previous);
    DeleteDC(handle);
  }
};

class Win32Bitmap : public LoadedImage {
 public:
  Win32Bitmap(ImageKind kind, const std::string& path, HBITMAP image, HBITMAP mask, int width,
              int height, int count)
      : LoadedImage(kind, path, width, height, count), image_(image), mask_(mask) {}
  HBITMAP Image() const { return image_.handle; }
  HBITMAP Mask() const { return mask_.handle; }  // strips only

 private:
  BitmapHandle image_, mask_;
};

class Win32Icon : public LoadedImage {
 public:
  Win32Icon(const std::string& path, HICON icon, int width, int height)
      : LoadedImage(ImageKind::Icon, path, width, height), icon_(icon) {}
  ~Win32Icon() override { DestroyIcon(icon_); }
  HICON Icon() const { return icon_; }

 private:
  HICON icon_;
};

HBITMAP LoadBitmapFile(const std::string& path, BITMAP& info) {
  auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, Wide(path).c_str(), IMAGE_BITMAP, 0, 0,
                                                LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) Fail(path);
  if (GetObjectW(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
    DeleteObject(bitmap);
    SetLastError(ERROR_INVALID_DATA);
    Fail(path);
  }
  return bitmap;
}

class Win32ImageLoader : public ImageLoader {
 public:
  std::unique_ptr<LoadedImage> LoadImageStrip(const std::string& path, int imageWidth,
                                              int imageHeight) override {
    BITMAP info{};
    BitmapHandle image(LoadBitmapFile(path, info));
    const int width = info.bmWidth, height = info.bmHeight;
    if (imageWidth <= 0 || imageHeight <= 0 || width < imageWidth) {
      SetLastError(ERROR_INVALID_DATA);
      Fail(path);
    }
    BitmapHandle mask(CreateBitmap(width, height, 1, 1, nullptr));
    if (!mask.handle) Fail(path);
    {
      DcHandle imageDc, maskDc;
      if (!imageDc.handle || !maskDc.handle) Fail(path);
      imageDc.Select(image.handle);
      maskDc.Select(mask.handle);
      COLORREF transparent = GetPixel(imageDc.handle, 0, height - 1);
      // Mask: 1 where the pixel has the transparent colour. Then blacken those pixels in the
      // image so that drawing image over mask shows what lies beneath.
      SetBkColor(imageDc.handle, transparent);
      BitBlt(maskDc.handle, 0, 0, width, height, imageDc.handle, 0, 0, SRCCOPY);
      SetBkColor(imageDc.handle, RGB(0, 0, 0));
      SetTextColor(imageDc.handle, RGB(255, 255, 255));
      BitBlt(imageDc.handle, 0, 0, width, height, maskDc.handle, 0, 0, SRCAND);
    }
    auto strip = std::make_unique<Win32Bitmap>(ImageKind::Strip, path, image.handle, mask.handle,
                                               width, height, width / imageWidth);
    image.handle = nullptr;
    mask.handle = nullptr;
    return strip;
  }

  std::unique_ptr<LoadedImage> LoadIcon(const std::string& path) override {
    auto icon = static_cast<HICON>(LoadImageW(nullptr, Wide(path).c_str(), IMAGE_ICON, 0, 0,
                                              LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (!icon) Fail(path);
    return std::make_unique<Win32Icon>(path, icon, GetSystemMetrics(SM_CXICON),
                                       GetSystemMetrics(SM_CYICON));
  }

  std::unique_ptr<LoadedImage> LoadBitmap(const std::string& path) override {
    BITMAP info{};
    HBITMAP bitmap = LoadBitmapFile(path, info);
    return std::make_unique<Win32Bitmap>(ImageKind::Bitmap, path, bitmap, nullptr, info.bmWidth,
                                         info.bmHeight, 1);
  }
};

}  // namespace

namespace win32 {
HBITMAP ImageBitmap(const LoadedImage& image) noexcept {
  auto* bitmap = dynamic_cast<const Win32Bitmap*>(&image);
  return bitmap ? bitmap->Image() : nullptr;
}
HBITMAP ImageMask(const LoadedImage& image) noexcept {
  auto* bitmap = dynamic_cast<const Win32Bitmap*>(&image);
  return bitmap ? bitmap->Mask() : nullptr;
}
HICON ImageIcon(const LoadedImage& image) noexcept {
  auto* icon = dynamic_cast<const Win32Icon*>(&image);
  return icon ? icon->Icon() : nullptr;
}
}  // namespace win32

std::unique_ptr<ImageLoader> CreateSystemImageLoader() {
  return std::make_unique<Win32ImageLoader>();
}

}  // namespace corvane::platform
