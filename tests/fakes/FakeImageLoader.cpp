/*
 * Builds images from the sizes listed in files, without opening anything on disk. Each load goes
 * through Find, which throws for a path not listed, and then wraps the size in a LoadedImage of
 * the matching kind.
 */
#include "fakes/FakeImageLoader.h"

#include "core/Exceptions.h"

namespace corvane::testing {

const FakeImageLoader::Picture& FakeImageLoader::Find(const std::string& path) {
  // Logged before the lookup, so failed loads appear in the list too.
  requested.push_back(path);
  auto it = files.find(path);
  if (it == files.end()) throw EFileError("Cannot open file \"" + path + "\"");
  return it->second;
}

std::unique_ptr<platform::LoadedImage> FakeImageLoader::LoadImageStrip(const std::string& path,
                                                                       int imageWidth, int) {
  const Picture& p = Find(path);
  // Integer division drops a partial image: a strip 70 wide with images 16 wide gives 4. The width
  // passed in must not be zero.
  return std::make_unique<platform::LoadedImage>(platform::ImageKind::Strip, path, p.width,
                                                 p.height, p.width / imageWidth);
}

std::unique_ptr<platform::LoadedImage> FakeImageLoader::LoadIcon(const std::string& path) {
  const Picture& p = Find(path);
  return std::make_unique<platform::LoadedImage>(platform::ImageKind::Icon, path, p.width, p.height);
}

std::unique_ptr<platform::LoadedImage> FakeImageLoader::LoadBitmap(const std::string& path) {
  const Picture& p = Find(path);
  return std::make_unique<platform::LoadedImage>(platform::ImageKind::Bitmap, path, p.width,
                                                 p.height);
}

}  // namespace corvane::testing
