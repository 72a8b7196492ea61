#pragma once
// Rendered pages kept for painting, bounded in bytes: the least recently used go first. A page
// is kept per pixel width, so a page drawn at two sizes (the viewer and its thumbnail) is two
// entries. Not thread-safe: the window's thread owns it.
#include <cstddef>
#include <list>
#include <map>
#include <memory>

#include "presentation/PdfDocument.h"

namespace corvane::presentation {

struct PdfRenderKey {
  int page = 0;
  int width = 0;  // pixels
  auto operator<=>(const PdfRenderKey&) const = default;
};

class PdfRenderCache {
 public:
  explicit PdfRenderCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

  // The picture, now the most recently used; null when it is not kept.
  std::shared_ptr<const PdfPicture> Find(const PdfRenderKey& key);
  bool Contains(const PdfRenderKey& key) const { return entries_.count(key) != 0; }
  // The widest kept picture of a page, whatever its width, to stand in (scaled) while the page
  // is drawn at the wanted width. Does not count as a use.
  std::shared_ptr<const PdfPicture> AnyOfPage(int page) const;
  // Keeps the picture, evicting the least recently used until it fits. A picture larger than
  // the whole budget is not kept; the answer says whether the picture was kept.
  bool Put(const PdfRenderKey& key, std::shared_ptr<const PdfPicture> picture);
  void Clear();

  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const { return entries_.size(); }
  std::size_t Budget() const { return budget_; }

 private:
  struct Entry {
    std::shared_ptr<const PdfPicture> picture;
    std::list<PdfRenderKey>::iterator use;
  };
  void Drop(std::map<PdfRenderKey, Entry>::iterator it);

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::list<PdfRenderKey> uses_;  // most recent first
  std::map<PdfRenderKey, Entry> entries_;
};

}  // namespace corvane::presentation
