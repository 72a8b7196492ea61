#pragma once
// The PDF viewer's geometry and navigation, free of any window: where each page goes for the
// display mode and the viewer's size, which pages a scroll position shows, the current page,
// and what the navigation buttons, the keys and the wheel do. Pixels are device pixels; the
// scale of a page at 100 % is the monitor's dots per inch over 72.
#include <vector>

#include "presentation/PdfDocument.h"

namespace corvane::presentation {

// The values are the display-mode radio group's item indexes.
enum class PdfDisplayMode { SinglePage = 0, DoublePage = 1, Continuous = 2 };

enum class PdfKey { PageUp, PageDown, Home, End, Up, Down, Left, Right };

struct PdfRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PdfRect&) const = default;
};

struct PdfPlacement {
  int page = 0;
  PdfRect rect;  // in the viewer's pixels, the scroll position taken off
  bool operator==(const PdfPlacement&) const = default;
};

class PdfViewerModel {
 public:
  static constexpr int kGap = 10;         // around and between pages
  static constexpr int kLineStep = 40;    // an arrow key in continuous mode
  static constexpr int kWheelNotch = 120;  // the wheel's delta for one notch

  // A new document: its pages, from the first page, scrolled to the top. The mode is kept.
  void SetPages(std::vector<PdfPageSize> pages);
  void SetViewport(int width, int height);
  void SetPixelsPerPoint(double scale);
  void SetMode(PdfDisplayMode mode);  // the current page stays current

  PdfDisplayMode Mode() const { return mode_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  int CurrentPage() const { return current_; }
  int ScrollY() const { return scrollY_; }
  int ContentHeight() const;  // continuous mode's scroll range; the viewer's height otherwise
  int MaxScroll() const;

  // The pages the viewer shows now, in page order, each with its place in the viewer.
  std::vector<PdfPlacement> VisiblePages() const;

  // Each returns whether anything shown changed. Page numbers are clamped to the document.
  bool GoTo(int page);
  bool Next();
  bool Previous();
  bool First() { return GoTo(0); }
  bool Last() { return GoTo(PageCount() - 1); }
  bool ScrollTo(int y);  // continuous mode only; clamped to [0, MaxScroll()]
  bool ScrollBy(int dy) { return ScrollTo(scrollY_ + dy); }
  bool Wheel(int delta);  // positive = away from the user, as Windows reports it
  bool Key(PdfKey key);

 private:
  double ContinuousScale() const;
  std::vector<PdfPlacement> ContinuousLayout() const;  // content coordinates
  std::vector<PdfPlacement> SpreadLayout() const;
  int SpreadStart(int page) const;
  int PageAtScroll() const;
  void Relayout();

  std::vector<PdfPageSize> pages_;
  PdfDisplayMode mode_ = PdfDisplayMode::Continuous;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
  double pixelsPerPoint_ = 96.0 / 72.0;
  int current_ = 0;
  int scrollY_ = 0;
  int wheelRest_ = 0;  // part of a notch not yet turned into a page step
};

}  // namespace corvane::presentation
