#pragma once
// Pictures named by the menu script: the image strip of the menus and tray icon, the tray icon
// file, the side-bar bitmaps. Paths are in Windows form; any failure (missing file, unreadable
// or not a picture of the kind asked for) throws, and the caller words the error for the user.
#include <memory>
#include <string>

namespace corvane::platform {

enum class ImageKind { Bitmap, Icon, Strip };

// A loaded picture. The Win32 implementation keeps its GDI handles in a derived object and
// releases them when the object goes.
class LoadedImage {
 public:
  LoadedImage(ImageKind kind, std::string path, int width, int height, int imageCount = 1)
      : kind_(kind), path_(std::move(path)), width_(width), height_(height), count_(imageCount) {}
  virtual ~LoadedImage() = default;
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;

  ImageKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Number of images: for a strip, how many images of the strip's image width it holds.
  int ImageCount() const { return count_; }

 private:
  ImageKind kind_;
  std::string path_;
  int width_, height_, count_;
};

class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  // A bitmap cut into images of imageWidth x imageHeight, left to right, transparent where a
  // pixel has the colour of the bitmap's bottom-left pixel.
  virtual std::unique_ptr<LoadedImage> LoadImageStrip(const std::string& path, int imageWidth,
                                                      int imageHeight) = 0;
  virtual std::unique_ptr<LoadedImage> LoadIcon(const std::string& path) = 0;
  virtual std::unique_ptr<LoadedImage> LoadBitmap(const std::string& path) = 0;
};

// Win32: the real pictures. Host: checks that the file is a readable BMP or ICO file.
std::unique_ptr<ImageLoader> CreateSystemImageLoader();

}  // namespace corvane::platform
