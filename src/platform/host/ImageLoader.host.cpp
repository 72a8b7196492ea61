// Host stand-in: there is no GDI here, so a picture "loads" when the file can be read and its
// header is that of a BMP or ICO file. That is enough for the script checker to report the
// same missing or broken files that the Windows build would.
#include <cstdint>
#include <fstream>
#include <vector>

#include "core/Exceptions.h"
#include "platform/ImageLoader.h"

namespace corvane::platform {

namespace {

// Turns backslashes into slashes so that a script's Windows path can be opened here, while the
// error quotes the path as it was written. Drive letters are not translated.
std::vector<unsigned char> ReadHeader(const std::string& windowsPath) {
  std::string path = windowsPath;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFileError("Cannot open file \"" + windowsPath + "\"");
  std::vector<unsigned char> header(64, 0);
  in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  // A file shorter than 64 bytes gives a shorter vector, so callers must check the size before
  // they index it.
  header.resize(static_cast<std::size_t>(in.gcount()));
  return header;
}

// Lowest byte first: 0x34 0x12 gives 0x1234. The caller must make sure that at + 1 is within the
// vector.
std::uint32_t U16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
// The cast through 32 bits keeps the sign: four 0xFF bytes give -1, not 4294967295.
std::int64_t I32(const std::vector<unsigned char>& b, std::size_t at) {
  std::uint32_t v = U16(b, at) | (U16(b, at + 2) << 16);
  return static_cast<std::int32_t>(v);
}

struct Size {
  int width, height;
};

Size BitmapSize(const std::string& path) {
  auto b = ReadHeader(path);
  // 26 bytes reach to the end of the last field read below, the four-byte height at 22.
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') throw EFileError("Bitmap image is not valid");
  std::uint32_t infoSize = U16(b, 14) | (U16(b, 16) << 16);
  std::int64_t width, height;
  // The old 12-byte info header holds unsigned 16-bit sizes at 18 and 20; from 40 bytes on they
  // are signed 32-bit values at 18 and 22.
  if (infoSize == 12) {
    width = U16(b, 18);
    height = U16(b, 20);
  } else if (infoSize >= 40) {
    width = I32(b, 18);
    height = I32(b, 22);
    // The 64-bit type lets even -2147483648 be negated without overflow; the range check below
    // then refuses it.
    if (height < 0) height = -height;  // top-down bitmap
  } else {
    throw EFileError("Bitmap image is not valid");
  }
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
    throw EFileError("Bitmap image is not valid");
  return {static_cast<int>(width), static_cast<int>(height)};
}

class HostImageLoader : public ImageLoader {
 public:
  std::unique_ptr<LoadedImage> LoadImageStrip(const std::string& path, int imageWidth,
                                              int imageHeight) override {
    Size size = BitmapSize(path);
    if (imageWidth <= 0 || imageHeight <= 0 || size.width < imageWidth)
      throw EFileError("Bitmap is too small for an image of the list");
    // The last argument is the number of whole images side by side: a strip 100 wide with images
    // 16 wide holds 6, and the remaining 4 columns are not counted.
    return std::make_unique<LoadedImage>(ImageKind::Strip, path, size.width, size.height,
                                         size.width / imageWidth);
  }
  std::unique_ptr<LoadedImage> LoadIcon(const std::string& path) override {
    auto b = ReadHeader(path);
    // 22 bytes are the 6-byte icon directory and its first 16-byte entry. The words must be 0,
    // then 1 for an icon, then a count above zero.
    if (b.size() < 22 || U16(b, 0) != 0 || U16(b, 2) != 1 || U16(b, 4) == 0)
      throw EFileError("Icon image is not valid");
    // One byte cannot hold 256, so the format writes it as 0. The size is that of the first entry,
    // whatever others follow.
    int width = b[6] == 0 ? 256 : b[6];
    int height = b[7] == 0 ? 256 : b[7];
    return std::make_unique<LoadedImage>(ImageKind::Icon, path, width, height);
  }
  std::unique_ptr<LoadedImage> LoadBitmap(const std::string& path) override {
    Size size = BitmapSize(path);
    return std::make_unique<LoadedImage>(ImageKind::Bitmap, path, size.width, size.height);
  }
};

}  // namespace

std::unique_ptr<ImageLoader> CreateSystemImageLoader() { return std::make_unique<HostImageLoader>(); }

}  // namespace corvane::platform
