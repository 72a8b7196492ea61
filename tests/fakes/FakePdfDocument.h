#pragma once
// A document of plain pages for the viewer's tests: page i is filled with Colour(i), drawn at
// the DPI asked for. A gate, when given, holds every render until it is opened, so a test can
// watch the window while a page is being drawn.
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "presentation/PdfDocument.h"

namespace corvane::testing {

struct FakePdfGate {
  void Open() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
  void Pass() {
    entered = true;
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return open; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::atomic<bool> entered = false;
};

class FakePdfDocument final : public presentation::PdfDocument {
 public:
  explicit FakePdfDocument(std::vector<presentation::PdfPageSize> pages, std::shared_ptr<FakePdfGate> gate = nullptr)
      : pages_(std::move(pages)), gate_(std::move(gate)) {}

  // Blue, green and red apart from page to page, never white.
  static std::uint32_t Colour(int page) {
    static const std::uint32_t colours[] = {0xD02020, 0x20A020, 0x2040D0, 0xE0A000, 0x8020C0};
    return colours[page % 5];
  }

  int PageCount() const override { return static_cast<int>(pages_.size()); }
  presentation::PdfPageSize PageSize(int page) const override { return pages_.at(page); }

  presentation::PdfPicture Render(int page, double dpi) override {
    if (gate_) gate_->Pass();
    ++renders;
    presentation::PdfPicture picture;
    picture.width = static_cast<int>(std::lround(pages_.at(page).width * dpi / 72));
    picture.height = static_cast<int>(std::lround(pages_.at(page).height * dpi / 72));
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    const std::uint32_t rgb = Colour(page);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
      picture.pixels[i] = rgb & 0xFF;
      picture.pixels[i + 1] = (rgb >> 8) & 0xFF;
      picture.pixels[i + 2] = (rgb >> 16) & 0xFF;
    }
    return picture;
  }

  std::atomic<int> renders = 0;

 private:
  std::vector<presentation::PdfPageSize> pages_;
  std::shared_ptr<FakePdfGate> gate_;
};

}  // namespace corvane::testing
