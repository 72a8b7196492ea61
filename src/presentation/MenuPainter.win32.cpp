/*
 * Measures menu text and carries out paint plans with GDI. PaintItem picks the surface, the shared
 * buffer or the target itself, and Run then walks a plan in list order, so later operations cover
 * earlier ones. Measuring and drawing take their fonts from the same cache in Font, which keeps
 * measured sizes in step with what is drawn. Two free functions read the system's colours and menu
 * font and a monitor's DPI, the inputs a menu look is built from.
 */
#include "presentation/MenuPainter.win32.h"

#include <algorithm>

#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/ImageLoader.win32.h"

namespace corvane::presentation {

using platform::win32::SelectGuard;
using platform::win32::unique_hbrush;
using platform::win32::unique_hdc;
using platform::win32::unique_hfont;
using platform::win32::Utf8ToWide;

namespace {

// A non-zero high byte makes GDI read a COLORREF as a palette form, so just the 0x00BBGGRR part is
// passed on.
COLORREF Ref(std::uint32_t colour) { return static_cast<COLORREF>(colour & 0x00FFFFFFu); }

TRIVERTEX Vertex(LONG x, LONG y, std::uint32_t colour) {
  TRIVERTEX v{};
  v.x = x;
  v.y = y;
  // TRIVERTEX channels are 16 bits wide with the intensity in the high byte: 0x80 becomes 0x8000.
  v.Red = static_cast<COLOR16>(GetRValue(Ref(colour)) << 8);
  v.Green = static_cast<COLOR16>(GetGValue(Ref(colour)) << 8);
  v.Blue = static_cast<COLOR16>(GetBValue(Ref(colour)) << 8);
  return v;
}

std::uint32_t Middle(std::uint32_t a, std::uint32_t b) {
  // Each channel is averaged on its own, so no carry spills into its neighbour; the half is
  // rounded down, 0xFF and 0x00 giving 0x7F.
  const auto mix = [&](int shift) {
    return ((((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu)) / 2) << shift;
  };
  return mix(0) | mix(8) | mix(16);
}

void FillSolid(HDC dc, const RECT& r, std::uint32_t colour) {
  // SetDCBrushColor-free: ExtTextOut with an opaque rectangle fills without a brush object.
  SetBkColor(dc, Ref(colour));
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void Gradient(HDC dc, const GradientOp& op) {
  const RECT r{op.rect.left, op.rect.top, op.rect.right, op.rect.bottom};
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Equal ends need no blend, so a one-colour background takes the cheaper solid fill.
  if (op.start == op.end) {
    FillSolid(dc, r, op.start);
    return;
  }
  switch (op.style) {
    case GradientStyle::Horizontal:
    case GradientStyle::Vertical: {
      TRIVERTEX v[2] = {Vertex(r.left, r.top, op.start), Vertex(r.right, r.bottom, op.end)};
      // Indices into v: the upper-left vertex, then the lower-right one.
      GRADIENT_RECT rect{0, 1};
      GradientFill(
          dc, v, 2, &rect, 1,
          op.style == GradientStyle::Horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
      return;
    }
    default: {
      // Two triangles: the start colour in one corner, the end in the opposite one.
      const std::uint32_t mid = Middle(op.start, op.end);
      // Left to right runs from the top-left corner to the bottom-right, the other style from the
      // top-right to the bottom-left. The two corners off that diagonal get the middle colour.
      const bool leftToRight = op.style == GradientStyle::DiagonalLeftToRight;
      TRIVERTEX v[4] = {Vertex(r.left, r.top, leftToRight ? op.start : mid),
                        Vertex(r.right, r.top, leftToRight ? mid : op.start),
                        Vertex(r.right, r.bottom, leftToRight ? op.end : mid),
                        Vertex(r.left, r.bottom, leftToRight ? mid : op.end)};
      // Both triangles share the edge from top left to bottom right, so the colours meet there
      // without a seam.
      GRADIENT_TRIANGLE t[2] = {{0, 1, 2}, {0, 2, 3}};
      GradientFill(dc, v, 4, t, 2, GRADIENT_FILL_TRIANGLE);
      return;
    }
  }
}

void Picture(HDC dc, const PictureOp& op) {
  const platform::LoadedImage& image = *op.image;
  const int width = op.width > 0 ? op.width : image.Width();
  const int height = op.height > 0 ? op.height : image.Height();
  // An image is either an icon or a bitmap; icons carry their own mask, so the transparent flag
  // plays no part for them.
  if (HICON icon = platform::win32::ImageIcon(image)) {
    DrawIconEx(dc, op.x, op.y, icon, width, height, 0, nullptr, DI_NORMAL);
    return;
  }
  HBITMAP bitmap = platform::win32::ImageBitmap(image);
  if (!bitmap) return;
  unique_hdc source(CreateCompatibleDC(dc));
  if (!source) return;
  // Declared after the DC, so it is destroyed first, while the DC still exists.
  SelectGuard selected(source.get(), bitmap);
  if (op.transparent) {
    // Transparent where the picture has the colour of its bottom-left pixel.
    const COLORREF key = GetPixel(source.get(), 0, image.Height() - 1);
    TransparentBlt(dc, op.x, op.y, image.Width(), image.Height(), source.get(), 0, 0, image.Width(),
                   image.Height(), key);
  } else {
    BitBlt(dc, op.x, op.y, image.Width(), image.Height(), source.get(), 0, 0, SRCCOPY);
  }
}

}  // namespace

// A null reference DC gives a memory DC compatible with the screen. Failure throws here, so the
// measuring methods can use measureDc_ without a check.
GdiPainter::GdiPainter(int dpi) : dpi_(dpi), measureDc_(CreateCompatibleDC(nullptr)) {
  platform::win32::ThrowLastErrorIf(!measureDc_);
}

HFONT GdiPainter::Font(const FontLook& font) const {
  // The key holds each field of FontLook. A field added there that affects the font must join the
  // key too, or two different looks would share one font.
  auto key = std::make_tuple(font.face, font.points, font.bold, font.italic, font.underline,
                             font.escapement);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second.get();
  LOGFONTW lf{};
  // A negative height asks for the character height rather than the cell height. 9 points give -12
  // at 96 DPI and -18 at 144 DPI; the minimum of 1 point avoids a zero height, which GDI would
  // replace with a default size.
  lf.lfHeight = -MulDiv(std::max(font.points, 1), dpi_, 72);
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic;
  lf.lfUnderline = font.underline;
  lf.lfEscapement = lf.lfOrientation = font.escapement;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  // A rotated caption needs an outline font; a face the system lacks falls back to one.
  lf.lfOutPrecision = font.escapement ? OUT_TT_ONLY_PRECIS : OUT_DEFAULT_PRECIS;
  const std::wstring face = Utf8ToWide(font.face);
  // The structure was zeroed, so a name cut at LF_FACESIZE - 1 characters still ends in a null.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  unique_hfont made(CreateFontIndirectW(&lf));
  HFONT handle = made.get();  // none: the stock font, every time this look is asked for
  // The cache owns the font: callers borrow the handle for the painter's lifetime and must not
  // delete it.
  fonts_.emplace(std::move(key), std::move(made));
  return handle ? handle : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

TextSize GdiPainter::Measure(const FontLook& font, std::string_view text, bool prefixes) const {
  SelectGuard selected(measureDc_.get(), Font(font));
  const std::wstring wide = Utf8ToWide(text);
  RECT r{0, 0, 0, 0};
  // Empty text has no width but still reports one line's height, so an item without a caption does
  // not collapse.
  if (wide.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(measureDc_.get(), &metrics);
    return {0, metrics.tmHeight};
  }
  // DT_CALCRECT draws nothing and just grows the rectangle. The other flags mirror those in Run;
  // if they drift apart, text no longer fits the room measured for it.
  DrawTextW(measureDc_.get(), wide.c_str(), static_cast<int>(wide.size()), &r,
            DT_CALCRECT | DT_LEFT | DT_TOP | DT_EXPANDTABS | (prefixes ? 0 : DT_NOPREFIX));
  return {r.right - r.left, r.bottom - r.top};
}

TextSize GdiPainter::MeasureWrapped(const FontLook& font, std::string_view text,
                                    int maxWidth) const {
  SelectGuard selected(measureDc_.get(), Font(font));
  const std::wstring wide = Utf8ToWide(text);
  // The right edge is the wrapping limit on the way in; the rectangle comes back fitted to the
  // broken lines.
  RECT r{0, 0, maxWidth, 0};
  DrawTextW(measureDc_.get(), wide.c_str(), static_cast<int>(wide.size()), &r,
            DT_CALCRECT | DT_LEFT | DT_TOP | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
  return {r.right - r.left, r.bottom - r.top};
}

// Dispatches on the operation's type. A new PaintOp alternative needs a branch here, otherwise it
// is passed over silently.
void GdiPainter::Run(HDC dc, const PaintPlan& plan, HIMAGELIST images) const {
  SetBkMode(dc, TRANSPARENT);
  for (const PaintOp& op : plan.ops) {
    if (auto* g = std::get_if<GradientOp>(&op)) {
      Gradient(dc, *g);
    } else if (auto* f = std::get_if<FrameOp>(&op)) {
      const RECT r{f->rect.left, f->rect.top, f->rect.right, f->rect.bottom};
      unique_hbrush brush(CreateSolidBrush(Ref(f->color)));
      if (brush) FrameRect(dc, &r, brush.get());
    } else if (auto* l = std::get_if<LineOp>(&op)) {
      // The right and bottom edges of a filled rectangle are exclusive: y = 7 fills row 7 alone,
      // from x1 up to but not including x2.
      FillSolid(dc, RECT{l->x1, l->y, l->x2, l->y + 1}, l->color);
    } else if (auto* t = std::get_if<TextOp>(&op)) {
      SelectGuard selected(dc, Font(t->font));
      SetTextColor(dc, Ref(t->color));
      SetBkMode(dc, TRANSPARENT);
      RECT r{t->rect.left, t->rect.top, t->rect.right, t->rect.bottom};
      const std::wstring wide = Utf8ToWide(t->text);
      const UINT align = t->horizontalAlign == 1   ? DT_CENTER
                         : t->horizontalAlign == 2 ? DT_RIGHT
                                                   : DT_LEFT;
      DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r,
                align | DT_TOP | DT_EXPANDTABS | DT_NOCLIP | (t->wordWrap ? DT_WORDBREAK : 0) |
                    (t->prefixes ? 0 : DT_NOPREFIX));
    } else if (auto* rt = std::get_if<RotatedTextOp>(&op)) {
      // The turn comes from the font's escapement, so the DC needs no transform and the text
      // simply starts at x, y.
      SelectGuard selected(dc, Font(rt->font));
      SetTextColor(dc, Ref(rt->color));
      SetBkMode(dc, TRANSPARENT);
      const std::wstring wide = Utf8ToWide(rt->text);
      TextOutW(dc, rt->x, rt->y, wide.c_str(), static_cast<int>(wide.size()));
    } else if (auto* i = std::get_if<IconOp>(&op)) {
      // Without an image list, or with an index outside it, the icon is skipped and the rest of
      // the plan still runs.
      if (images && i->index >= 0 && i->index < ImageList_GetImageCount(images))
        ImageList_DrawEx(images, i->index, dc, i->x, i->y, 0, 0, CLR_NONE, CLR_NONE,
                         ILD_TRANSPARENT | (i->disabled ? ILD_BLEND50 : 0));
    } else if (auto* p = std::get_if<PictureOp>(&op)) {
      // Picture dereferences the image, so a null one must be stopped here.
      if (p->image) Picture(dc, *p);
    }
  }
}

// The bar's plan runs first, so the item's plan covers it where they overlap. The buffer is not
// cleared between items: the plans have to cover the whole item, or pixels drawn for an earlier
// one are copied along.
void GdiPainter::PaintItem(HDC target, const RECT& item, const PaintPlan& plan, HIMAGELIST images,
                           const PaintPlan* bar, const RECT* barClip) {
  const int width = item.right - item.left, height = item.bottom - item.top;
  if (width <= 0 || height <= 0) return;
  if (!bufferDc_) bufferDc_.reset(CreateCompatibleDC(target));
  if (bufferDc_ && (width > bufferSize_.cx || height > bufferSize_.cy)) {
    // One buffer for the whole opening, grown to the largest item.
    const int w = std::max<int>(width, bufferSize_.cx), h = std::max<int>(height, bufferSize_.cy);
    SelectObject(bufferDc_.get(), GetStockObject(DEFAULT_GUI_FONT));  // nothing of ours selected
    // The old bitmap goes before the new one is made, so the two never take memory together. If
    // creation fails the size drops to zero, which makes the next item try again.
    buffer_.reset();
    // Made from the target, not from bufferDc_: a fresh memory DC holds a monochrome bitmap, and
    // one compatible with it would be monochrome too.
    buffer_.reset(CreateCompatibleBitmap(target, w, h));
    bufferSize_ = buffer_ ? SIZE{w, h} : SIZE{0, 0};
  }
  if (!bufferDc_ || !buffer_) {
    // Out of GDI memory: paint straight onto the menu rather than not at all.
    const POINT origin{item.left, item.top};
    POINT old{};
    // Moves 0,0 to the item's corner so that the plans keep their item coordinates; the old origin
    // is put back afterwards for later drawing on the menu.
    SetViewportOrgEx(target, origin.x, origin.y, &old);
    if (bar) Run(target, *bar, images);
    Run(target, plan, images);
    SetViewportOrgEx(target, old.x, old.y, nullptr);
    return;
  }
  SelectGuard selected(bufferDc_.get(), buffer_.get());
  if (bar && barClip) {
    // The clip region is saved and restored around the bar, because the item's own plan must not
    // be held to barClip.
    const int saved = SaveDC(bufferDc_.get());
    IntersectClipRect(bufferDc_.get(), barClip->left, barClip->top, barClip->right,
                      barClip->bottom);
    Run(bufferDc_.get(), *bar, images);
    RestoreDC(bufferDc_.get(), saved);
  }
  Run(bufferDc_.get(), plan, images);
  BitBlt(target, item.left, item.top, width, height, bufferDc_.get(), 0, 0, SRCCOPY);
}

SystemColors CurrentSystemColors() {
  SystemColors colours;
  const auto sys = [](int index) { return static_cast<std::uint32_t>(GetSysColor(index)); };
  colours.menu = sys(COLOR_MENU);
  colours.buttonFace = sys(COLOR_BTNFACE);
  colours.menuText = sys(COLOR_MENUTEXT);
  colours.highlight = sys(COLOR_HIGHLIGHT);
  colours.highlightText = sys(COLOR_HIGHLIGHTTEXT);
  colours.grayText = sys(COLOR_GRAYTEXT);
  colours.buttonShadow = sys(COLOR_BTNSHADOW);
  colours.buttonHighlight = sys(COLOR_BTNHIGHLIGHT);
  NONCLIENTMETRICSW metrics{};
  // Windows tells the structure's version by this size, so it has to be set before the call.
  metrics.cbSize = sizeof metrics;
  // If the query fails, the font face and size keep the defaults of SystemColors.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    colours.menuFontFace = platform::win32::WideToUtf8(metrics.lfMenuFont.lfFaceName);
    // The sign tells character height from cell height; just the magnitude matters for the
    // conversion to points.
    const int height = metrics.lfMenuFont.lfHeight < 0 ? -metrics.lfMenuFont.lfHeight
                                                       : metrics.lfMenuFont.lfHeight;
    // The metrics are for the system DPI; the points stay the same on any monitor.
    const platform::win32::WindowDc screen(nullptr, std::nothrow);
    const int systemDpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    // The reverse of the conversion in Font: a height of 12 at 96 DPI and one of 18 at 144 DPI
    // both give 9 points.
    if (height > 0) colours.menuFontPoints = std::max(1, MulDiv(height, 72, systemDpi));
  }
  return colours;
}

int DpiAtPoint(POINT at) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up once, at run time, so the program still starts on a Windows without this function.
  // The library stays loaded because the pointer is kept for good.
  static const auto getDpi = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  if (getDpi) {
    UINT x = 0, y = 0;
    if (SUCCEEDED(getDpi(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) && y > 0)
      return static_cast<int>(y);
  }
  const platform::win32::WindowDc screen(nullptr, std::nothrow);
  const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
  // Sizes are scaled by this value, so the result is positive on each path.
  return dpi > 0 ? dpi : 96;
}

}  // namespace corvane::presentation
