// The host stand-in of the image loader accepts readable BMP and ICO files only.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/ImageLoader.h"

namespace corvane::testing {
namespace {

// Writes tiny BMP and ICO files that are little more than headers into the temporary folder, and
// checks that the loader takes sizes from them and throws for the wrong type, a strip that is too
// narrow or a missing file. The stream here is a temporary that closes at the end of its
// statement, so the file is complete before its path is returned.
std::string Write(const std::string& name, std::vector<unsigned char> bytes) {
  auto path = std::filesystem::temp_directory_path() / ("corvane-img-" + name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

TEST(HostImageLoader, ChecksTheFileHeader) {
  std::vector<unsigned char> bmp(54, 0);
  // Width and height are little-endian, so for values below 256 the low byte is enough and the
  // others stay zero.
  bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 48, bmp[22] = 16;  // 48 x 16
  std::vector<unsigned char> ico(22, 0);
  ico[2] = 1, ico[4] = 1, ico[6] = 32, ico[7] = 32;
  auto bmpPath = Write("strip.bmp", bmp), icoPath = Write("tray.ico", ico);
  auto loader = platform::CreateSystemImageLoader();
  // 48 pixels hold three images of 16.
  EXPECT_EQ(loader->LoadImageStrip(bmpPath, 16, 16)->ImageCount(), 3);
  EXPECT_EQ(loader->LoadIcon(icoPath)->Width(), 32);
  EXPECT_EQ(loader->LoadBitmap(bmpPath)->Height(), 16);
  EXPECT_THROW(loader->LoadIcon(bmpPath), std::exception);
  EXPECT_THROW(loader->LoadBitmap(icoPath), std::exception);
  // A single image of 64 pixels does not fit into the 48.
  EXPECT_THROW(loader->LoadImageStrip(bmpPath, 64, 16), std::exception);
  EXPECT_THROW(loader->LoadBitmap(bmpPath + ".missing"), std::exception);
  std::remove(bmpPath.c_str());
  std::remove(icoPath.c_str());
}

}  // namespace
}  // namespace corvane::testing
