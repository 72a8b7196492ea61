#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/ImageLoader.h"

namespace corvane::testing {

// Pictures that "exist" are the paths the test lists; any other path fails to load.
class FakeImageLoader : public platform::ImageLoader {
 public:
  struct Picture {
    int width = 16, height = 16;
  };
  std::map<std::string, Picture> files;  // path exactly as the loader will be asked
  std::vector<std::string> requested;

  std::unique_ptr<platform::LoadedImage> LoadImageStrip(const std::string& path, int imageWidth,
                                                        int imageHeight) override;
  std::unique_ptr<platform::LoadedImage> LoadIcon(const std::string& path) override;
  std::unique_ptr<platform::LoadedImage> LoadBitmap(const std::string& path) override;

 private:
  const Picture& Find(const std::string& path);
};

}  // namespace corvane::testing
