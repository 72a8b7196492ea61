// Pictures through GDI: bitmaps and icons loaded from files, and the menu image strip with a
// mask built from the colour of its bottom-left pixel. Every GDI handle is owned by the object
// that hands it out and released when that object goes.
#include "platform/ImageLoader.h"

#include <windows.h>

#include "core/Exceptions.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/ImageLoader.win32.h"

// The loader's methods share names with these macros; the portable code that calls them sees no
// <windows.h>, so the overrides here must keep the names as written.
#undef LoadBitmap
#undef LoadIcon

namespace corvane::platform {

namespace {

using win32::SelectGuard;
using win32::unique_hbitmap;
using win32::unique_hdc;
using win32::unique_hicon;

[[noreturn]] void Fail(const std::string& path) {
  DWORD code = GetLastError();
  throw EOSError(code, "Cannot load the picture \"" + path + "\"");
}

// The handles come in by value: when the picture cannot be made (its path copied, its memory
// allocated), they go with the parameters instead of leaking.
class Win32Bitmap : public LoadedImage {
 public:
  Win32Bitmap(ImageKind kind, const std::string& path, unique_hbitmap image, unique_hbitmap mask,
              int width, int height, int count)
      : LoadedImage(kind, path, width, height, count),
        image_(std::move(image)),
        mask_(std::move(mask)) {}
  HBITMAP Image() const { return image_.get(); }
  HBITMAP Mask() const { return mask_.get(); }  // strips only

 private:
  unique_hbitmap image_, mask_;
};

class Win32Icon : public LoadedImage {
 public:
  Win32Icon(const std::string& path, unique_hicon icon, int width, int height)
      : LoadedImage(ImageKind::Icon, path, width, height), icon_(std::move(icon)) {}
  HICON Icon() const { return icon_.get(); }

 private:
  unique_hicon icon_;
};

unique_hbitmap LoadBitmapFile(const std::string& path, BITMAP& info) {
  unique_hbitmap bitmap(
      static_cast<HBITMAP>(LoadImageW(nullptr, win32::Utf8ToWide(path).c_str(), IMAGE_BITMAP, 0, 0,
                                      LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  if (!bitmap) Fail(path);
  if (GetObjectW(bitmap.get(), sizeof info, &info) == 0 || info.bmWidth <= 0 ||
      info.bmHeight <= 0) {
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
    unique_hbitmap image = LoadBitmapFile(path, info);
    const int width = info.bmWidth, height = info.bmHeight;
    if (imageWidth <= 0 || imageHeight <= 0 || width < imageWidth) {
      SetLastError(ERROR_INVALID_DATA);
      Fail(path);
    }
    unique_hbitmap mask(CreateBitmap(width, height, 1, 1, nullptr));
    if (!mask) Fail(path);
    {
      unique_hdc imageDc(CreateCompatibleDC(nullptr)), maskDc(CreateCompatibleDC(nullptr));
      if (!imageDc || !maskDc) Fail(path);
      // The bitmaps go back out of the DCs before the DCs go, and stay ours.
      SelectGuard imageSelected(imageDc.get(), image.get());
      SelectGuard maskSelected(maskDc.get(), mask.get());
      COLORREF transparent = GetPixel(imageDc.get(), 0, height - 1);
      // Mask: 1 where the pixel has the transparent colour. Then blacken those pixels in the
      // image so that drawing image over mask shows what lies beneath.
      SetBkColor(imageDc.get(), transparent);
      BitBlt(maskDc.get(), 0, 0, width, height, imageDc.get(), 0, 0, SRCCOPY);
      SetBkColor(imageDc.get(), RGB(0, 0, 0));
      SetTextColor(imageDc.get(), RGB(255, 255, 255));
      BitBlt(imageDc.get(), 0, 0, width, height, maskDc.get(), 0, 0, SRCAND);
    }
    return std::make_unique<Win32Bitmap>(ImageKind::Strip, path, std::move(image), std::move(mask),
                                         width, height, width / imageWidth);
  }

  std::unique_ptr<LoadedImage> LoadIcon(const std::string& path) override {
    unique_hicon icon(
        static_cast<HICON>(LoadImageW(nullptr, win32::Utf8ToWide(path).c_str(), IMAGE_ICON, 0, 0,
                                      LR_LOADFROMFILE | LR_DEFAULTSIZE)));
    if (!icon) Fail(path);
    return std::make_unique<Win32Icon>(path, std::move(icon), GetSystemMetrics(SM_CXICON),
                                       GetSystemMetrics(SM_CYICON));
  }

  std::unique_ptr<LoadedImage> LoadBitmap(const std::string& path) override {
    BITMAP info{};
    unique_hbitmap bitmap = LoadBitmapFile(path, info);
    return std::make_unique<Win32Bitmap>(ImageKind::Bitmap, path, std::move(bitmap),
                                         unique_hbitmap(), info.bmWidth, info.bmHeight, 1);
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
