#pragma once
// Carries out menu paint plans with GDI: fonts made once per opening, each item painted in an
// off-screen buffer and copied in one go, so a menu never flickers and every object made for it
// goes when the menu does.
#include <map>
#include <tuple>

#include "platform/win32/GdiHandles.win32.h"
#include "presentation/MenuPaint.h"

namespace corvane::presentation {

class GdiPainter final : public TextMeasurer {
 public:
  explicit GdiPainter(int dpi);
  GdiPainter(const GdiPainter&) = delete;
  GdiPainter& operator=(const GdiPainter&) = delete;

  TextSize Measure(const FontLook& font, std::string_view text, bool prefixes) const override;
  TextSize MeasureWrapped(const FontLook& font, std::string_view text, int maxWidth) const override;

  // Paints the plans (in item coordinates: 0,0 is the item's top-left corner) into the item's
  // rectangle of `target`, through the buffer; the bar's plan is clipped to `barClip`.
  void PaintItem(HDC target, const RECT& item, const PaintPlan& plan, HIMAGELIST images,
                 const PaintPlan* bar = nullptr, const RECT* barClip = nullptr);

  HFONT Font(const FontLook& font) const;

 private:
  void Run(HDC dc, const PaintPlan& plan, HIMAGELIST images) const;

  int dpi_;
  platform::win32::unique_hdc measureDc_;
  platform::win32::unique_hdc bufferDc_;
  platform::win32::unique_hbitmap buffer_;
  SIZE bufferSize_{0, 0};
  mutable std::map<std::tuple<std::string, int, bool, bool, bool, int>,
                   platform::win32::unique_hfont>
      fonts_;
};

// The window system's colours and menu font now.
SystemColors CurrentSystemColors();
// The DPI of the monitor that holds the point (the screen's when the system cannot say).
int DpiAtPoint(POINT at);

}  // namespace corvane::presentation
