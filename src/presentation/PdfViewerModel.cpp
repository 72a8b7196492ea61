/*
 * Turns page sizes, the view size, the mode and a scale into page rectangles, recomputed for every
 * query so that no stored layout can go stale. The lasting state is small: page sizes, view,
 * scale, mode, current page, scroll position and wheel remainder. Navigation sets the current page
 * through GoTo and lets Relayout derive the scroll position from it; scrolling goes the other way,
 * with ScrollTo setting the position and deriving the page. In the paged modes the scroll position
 * stays 0.
 */
#include "presentation/PdfViewerModel.h"

#include <algorithm>
#include <cmath>

namespace corvane::presentation {
namespace {

// Keeps scales positive when the view is narrower than its gaps: a width of 0 would otherwise give
// a fit of -20 / widest.
constexpr double kSmallestScale = 0.01;

int Pixels(double points, double scale) {
  return std::max(1, static_cast<int>(std::lround(points * scale)));
}

}  // namespace

void PdfViewerModel::SetPages(std::vector<PdfPageSize> pages) {
  pages_ = std::move(pages);
  current_ = 0;
  scrollY_ = 0;
  wheelRest_ = 0;
}

void PdfViewerModel::SetViewport(int width, int height) {
  viewWidth_ = std::max(0, width);
  viewHeight_ = std::max(0, height);
  // In continuous mode this drops any offset within the current page: a resize puts the page's top
  // back at the view's top.
  Relayout();
}

void PdfViewerModel::SetPixelsPerPoint(double scale) {
  if (scale > 0) pixelsPerPoint_ = scale;
  Relayout();
}

void PdfViewerModel::SetMode(PdfDisplayMode mode) {
  // Without this return, choosing the active mode again would snap a scrolled page to its top.
  if (mode == mode_) return;
  mode_ = mode;
  wheelRest_ = 0;
  Relayout();
}

// Keeps the current page at the top of the view when the geometry changes.
void PdfViewerModel::Relayout() {
  if (mode_ != PdfDisplayMode::Continuous || pages_.empty()) {
    scrollY_ = 0;
    return;
  }
  const auto layout = ContinuousLayout();
  // Page 0 starts at y = kGap, so it gives 0. Near the end the clamp can leave the page below the
  // top; current_ still names it.
  scrollY_ = std::clamp(layout[current_].rect.y - kGap, 0, MaxScroll());
}

// One scale for every page, so pages of different sizes keep their proportions: fit to the
// width, but never larger than the page's own size on this monitor.
double PdfViewerModel::ContinuousScale() const {
  double widest = 0;
  for (const auto& page : pages_) widest = std::max(widest, page.width);
  if (widest <= 0) return pixelsPerPoint_;
  const double fit = (viewWidth_ - 2.0 * kGap) / widest;
  return std::max(kSmallestScale, std::min(pixelsPerPoint_, fit));
}

std::vector<PdfPlacement> PdfViewerModel::ContinuousLayout() const {
  std::vector<PdfPlacement> layout;
  layout.reserve(pages_.size());
  const double scale = ContinuousScale();
  int y = kGap;
  for (int i = 0; i < PageCount(); ++i) {
    const int w = Pixels(pages_[i].width, scale);
    const int h = Pixels(pages_[i].height, scale);
    layout.push_back({i, {std::max(kGap, (viewWidth_ - w) / 2), y, w, h}});
    y += h + kGap;
  }
  return layout;
}

int PdfViewerModel::SpreadStart(int page) const {
  // Pairs start at even indexes: 0-1, 2-3, so page 5 gives 4.
  return mode_ == PdfDisplayMode::DoublePage ? page - page % 2 : page;
}

// Single and double page: the page or the pair of pages fitted whole into the view. A last
// page without a partner keeps the size it would have in a pair.
std::vector<PdfPlacement> PdfViewerModel::SpreadLayout() const {
  if (pages_.empty()) return {};
  const int first = SpreadStart(current_);
  const int slots = mode_ == PdfDisplayMode::DoublePage ? 2 : 1;
  const int last = std::min(PageCount() - 1, first + slots - 1);
  double totalWidth = 0;
  double tallest = 0;
  for (int i = first; i <= last; ++i) {
    totalWidth += pages_[i].width;
    tallest = std::max(tallest, pages_[i].height);
  }
  // Counts a lone last page twice, to reserve the empty slot. With 600 x 800 pages in a 1230 x 820
  // view, the scale is min((1230 - 30) / 1200, (820 - 20) / 800) = 1.
  if (last - first + 1 < slots) totalWidth += pages_[first].width;
  double scale = pixelsPerPoint_;
  if (totalWidth > 0 && tallest > 0) {
    // Unlike continuous mode, this may enlarge pages beyond pixelsPerPoint_.
    scale = std::min((viewWidth_ - (slots + 1.0) * kGap) / totalWidth, (viewHeight_ - 2.0 * kGap) / tallest);
    scale = std::max(kSmallestScale, scale);
  }
  int spanWidth = (slots - 1) * kGap;
  for (int i = first; i <= last; ++i) spanWidth += Pixels(pages_[i].width, scale);
  if (last - first + 1 < slots) spanWidth += Pixels(pages_[first].width, scale);
  int x = std::max(kGap, (viewWidth_ - spanWidth) / 2);
  std::vector<PdfPlacement> layout;
  for (int i = first; i <= last; ++i) {
    const int w = Pixels(pages_[i].width, scale);
    const int h = Pixels(pages_[i].height, scale);
    layout.push_back({i, {x, std::max(kGap, (viewHeight_ - h) / 2), w, h}});
    x += w + kGap;
  }
  return layout;
}

int PdfViewerModel::ContentHeight() const {
  if (mode_ != PdfDisplayMode::Continuous || pages_.empty()) return viewHeight_;
  const auto layout = ContinuousLayout();
  return layout.back().rect.y + layout.back().rect.height + kGap;
}

int PdfViewerModel::MaxScroll() const { return std::max(0, ContentHeight() - viewHeight_); }

std::vector<PdfPlacement> PdfViewerModel::VisiblePages() const {
  if (mode_ != PdfDisplayMode::Continuous) return SpreadLayout();
  std::vector<PdfPlacement> visible;
  for (auto placement : ContinuousLayout()) {
    auto& r = placement.rect;
    // A page that only touches the view's edge is not visible.
    if (r.y + r.height <= scrollY_ || r.y >= scrollY_ + viewHeight_) continue;
    r.y -= scrollY_;
    visible.push_back(placement);
  }
  return visible;
}

// The page under the view's middle line; in a gap, the page below it.
int PdfViewerModel::PageAtScroll() const {
  const int line = scrollY_ + viewHeight_ / 2;
  for (const auto& placement : ContinuousLayout()) {
    if (placement.rect.y + placement.rect.height >= line) return placement.page;
  }
  return PageCount() - 1;
}

bool PdfViewerModel::GoTo(int page) {
  // Must come before the clamp, whose upper bound would be -1 without pages.
  if (pages_.empty()) return false;
  page = std::clamp(page, 0, PageCount() - 1);
  const int oldPage = current_;
  const int oldScroll = scrollY_;
  current_ = page;
  wheelRest_ = 0;
  Relayout();
  // Going to the current page still counts as a change if it had been scrolled away from its top.
  return current_ != oldPage || scrollY_ != oldScroll;
}

bool PdfViewerModel::Next() {
  if (mode_ == PdfDisplayMode::DoublePage) {
    const int next = SpreadStart(current_) + 2;
    return next < PageCount() && GoTo(next);
  }
  return current_ + 1 < PageCount() && GoTo(current_ + 1);
}

bool PdfViewerModel::Previous() {
  if (mode_ == PdfDisplayMode::DoublePage) {
    const int start = SpreadStart(current_);
    return start > 0 ? GoTo(start - 2) : GoTo(0);
  }
  return current_ > 0 && GoTo(current_ - 1);
}

bool PdfViewerModel::ScrollTo(int y) {
  if (mode_ != PdfDisplayMode::Continuous || pages_.empty()) return false;
  y = std::clamp(y, 0, MaxScroll());
  // At a scroll limit this also leaves current_ alone, so a page chosen by GoTo is not replaced by
  // the one under the middle line.
  if (y == scrollY_) return false;
  scrollY_ = y;
  current_ = PageAtScroll();
  return true;
}

bool PdfViewerModel::Wheel(int delta) {
  // One unit of delta scrolls one pixel; a positive delta moves towards the start.
  if (mode_ == PdfDisplayMode::Continuous) return ScrollBy(-delta);
  // Page by page: a notch turns one page (or pair); small touchpad steps add up to a notch.
  wheelRest_ += delta;
  bool changed = false;
  while (wheelRest_ >= kWheelNotch) {
    wheelRest_ -= kWheelNotch;
    // GoTo clears wheelRest_, so the remainder is saved across the call. A delta of 300 turns two
    // pages and leaves 60.
    const int rest = wheelRest_;
    // Previous() stands first so that || cannot skip it once changed is true.
    changed = Previous() || changed;
    wheelRest_ = rest;
  }
  while (wheelRest_ <= -kWheelNotch) {
    wheelRest_ += kWheelNotch;
    const int rest = wheelRest_;
    changed = Next() || changed;
    wheelRest_ = rest;
  }
  return changed;
}

bool PdfViewerModel::Key(PdfKey key) {
  switch (key) {
    case PdfKey::Home: return First();
    case PdfKey::End: return Last();
    case PdfKey::Left: return Previous();
    case PdfKey::Right: return Next();
    default: break;
  }
  if (mode_ != PdfDisplayMode::Continuous) {
    return key == PdfKey::PageUp || key == PdfKey::Up ? Previous() : Next();
  }
  // A screen less one line, so the line at the edge stays in sight.
  const int page = std::max(kLineStep, viewHeight_ - kLineStep);
  // Only Down reaches the default here, as the first switch has returned for Home, End, Left and
  // Right.
  switch (key) {
    case PdfKey::PageUp: return ScrollBy(-page);
    case PdfKey::PageDown: return ScrollBy(page);
    case PdfKey::Up: return ScrollBy(-kLineStep);
    default: return ScrollBy(kLineStep);
  }
}

}  // namespace corvane::presentation
