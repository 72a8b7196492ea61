// The Win32 picture loader against real files: each picture holds its GDI handles, free for the
// window code to select and draw, until the picture goes, and a refused file leaves no picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "platform/ImageLoader.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/ImageLoader.win32.h"

// <windows.h> came after the loader's declaration, which therefore has these names as written.
#undef LoadBitmap
#undef LoadIcon

namespace corvane::platform::win32 {
namespace {

namespace fs = std::filesystem;

void Put16(std::vector<unsigned char>& out, std::uint16_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}
void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}
void PutInfoHeader(std::vector<unsigned char>& out, int width, int height, int bits) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint16_t>(bits));
  for (int i = 0; i < 6; ++i) Put32(out, 0);
}

// A 24-bit bitmap file of one colour.
std::vector<unsigned char> BmpFile(int width, int height, COLORREF colour) {
  const int stride = (width * 3 + 3) & ~3;
  std::vector<unsigned char> file{'B', 'M'};
  Put32(file, static_cast<std::uint32_t>(54 + stride * height));
  Put32(file, 0);
  Put32(file, 54);
  PutInfoHeader(file, width, height, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      file.push_back(GetBValue(colour));
      file.push_back(GetGValue(colour));
      file.push_back(GetRValue(colour));
    }
    file.resize(file.size() + static_cast<std::size_t>(stride - width * 3));
  }
  return file;
}

// An icon file with one 32 x 32 image of 32 bits.
std::vector<unsigned char> IcoFile() {
  constexpr int kSize = 32;
  const std::uint32_t imageBytes = 40 + kSize * kSize * 4 + kSize * 4;
  std::vector<unsigned char> file;
  Put16(file, 0);
  Put16(file, 1);  // icon
  Put16(file, 1);  // one image
  file.push_back(kSize);
  file.push_back(kSize);
  file.push_back(0);
  file.push_back(0);
  Put16(file, 1);
  Put16(file, 32);
  Put32(file, imageBytes);
  Put32(file, 22);
  PutInfoHeader(file, kSize, kSize * 2, 32);  // colour and mask, one above the other
  for (int i = 0; i < kSize * kSize; ++i) Put32(file, 0xFF2080C0);
  file.resize(file.size() + kSize * 4);  // mask rows: all opaque
  return file;
}

class ImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("corvane-images-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  // The window code selects a picture's bitmap into a DC of its own to draw it; a bitmap left
  // selected in another DC cannot be.
  static bool Selectable(HBITMAP bitmap) {
    unique_hdc dc(CreateCompatibleDC(nullptr));
    const HGDIOBJ previous = SelectObject(dc.get(), bitmap);
    if (!previous || previous == HGDI_ERROR) return false;
    SelectObject(dc.get(), previous);
    return true;
  }

  std::unique_ptr<ImageLoader> loader_ = CreateSystemImageLoader();
  fs::path folder_;
};

TEST_F(ImageLoaderTest, StripHoldsItsBitmapAndMaskUntilItGoes) {
  auto strip =
      loader_->LoadImageStrip(Write("strip.bmp", BmpFile(48, 16, RGB(255, 0, 255))), 16, 16);
  EXPECT_EQ(strip->ImageCount(), 3);
  const HBITMAP bitmap = ImageBitmap(*strip), mask = ImageMask(*strip);
  ASSERT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
  ASSERT_EQ(GetObjectType(mask), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_TRUE(Selectable(bitmap));
  EXPECT_TRUE(Selectable(mask));
  strip.reset();
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  EXPECT_EQ(GetObjectType(mask), 0u);
}

TEST_F(ImageLoaderTest, BitmapAndIconHoldTheirHandlesUntilTheyGo) {
  auto picture = loader_->LoadBitmap(Write("side.bmp", BmpFile(20, 40, RGB(0, 0, 128))));
  const HBITMAP bitmap = ImageBitmap(*picture);
  ASSERT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_EQ(ImageMask(*picture), nullptr);
  EXPECT_TRUE(Selectable(bitmap));
  picture.reset();
  EXPECT_EQ(GetObjectType(bitmap), 0u);

  auto icon = loader_->LoadIcon(Write("tray.ico", IcoFile()));
  const HICON handle = ImageIcon(*icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(handle, &info));
  // GetIconInfo hands out copies of the icon's bitmaps.
  unique_hbitmap colour(info.hbmColor), iconMask(info.hbmMask);
  icon.reset();
  ICONINFO after{};
  const bool stillThere = GetIconInfo(handle, &after);
  unique_hbitmap afterColour(after.hbmColor), afterMask(after.hbmMask);
  EXPECT_FALSE(stillThere);
}

TEST_F(ImageLoaderTest, StripNarrowerThanOneImageIsRefusedWithItsPath) {
  const std::string path = Write("narrow.bmp", BmpFile(8, 16, RGB(1, 2, 3)));
  try {
    loader_->LoadImageStrip(path, 16, 16);
    FAIL() << "an 8-pixel strip of 16-pixel images was accepted";
  } catch (const EOSError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace corvane::platform::win32
