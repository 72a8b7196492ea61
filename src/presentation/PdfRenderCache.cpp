/*
 * Keeps pictures in a map ordered by key and their order of use in a list. Each map entry holds
 * its list position, so a use or a removal needs no search of the list. Put and Drop must change
 * the map, the list and the byte count together.
 */
#include "presentation/PdfRenderCache.h"

#include <iterator>

namespace corvane::presentation {

std::shared_ptr<const PdfPicture> PdfRenderCache::Find(const PdfRenderKey& key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // Splicing moves the node without invalidating the iterator stored in the entry.
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.picture;
}

std::shared_ptr<const PdfPicture> PdfRenderCache::AnyOfPage(int page) const {
  // Keys sort by page, then width. With page 2 kept at 160 and 800, the bound {3, 0} lies just
  // past {2, 800}, the widest.
  const auto after = entries_.lower_bound({page + 1, 0});
  if (after == entries_.begin()) return nullptr;
  const auto widest = std::prev(after);
  return widest->first.page == page ? widest->second.picture : nullptr;
}

bool PdfRenderCache::Put(const PdfRenderKey& key, std::shared_ptr<const PdfPicture> picture) {
  // The old picture goes first, so a refused replacement leaves the key absent.
  if (const auto old = entries_.find(key); old != entries_.end()) Drop(old);
  if (!picture || picture->Bytes() > budget_) return false;
  while (bytes_ + picture->Bytes() > budget_ && !uses_.empty()) Drop(entries_.find(uses_.back()));
  uses_.push_front(key);
  bytes_ += picture->Bytes();
  entries_.emplace(key, Entry{std::move(picture), uses_.begin()});
  return true;
}

void PdfRenderCache::Drop(std::map<PdfRenderKey, Entry>::iterator it) {
  bytes_ -= it->second.picture->Bytes();
  uses_.erase(it->second.use);
  entries_.erase(it);
}

void PdfRenderCache::Clear() {
  entries_.clear();
  uses_.clear();
  bytes_ = 0;
}

}  // namespace corvane::presentation
