/*
 * Shows PDF pages in two child windows, a main view and a strip of thumbnails, and turns their
 * input into moves of a scroll model. Input goes to the model first; only when the model reports a
 * move does the host get told, and it then refreshes bars, pictures and render wishes. Painting
 * runs the other way: the base class prepares an off-screen canvas, the derived class fills it
 * from the model's visible placements, and the pictures come from the host's shared cache. Nothing
 * is rendered here, so a page without a picture gets a substitute until one is in the cache.
 */
#include "presentation/PdfPageViews.win32.h"

#include <windowsx.h>

#include <algorithm>
#include <optional>

#include "platform/win32/GdiHandles.win32.h"

namespace corvane::presentation {
namespace {

namespace w = platform::win32;

constexpr COLORREF kViewerBackground = RGB(0xF5, 0xF5, 0xF5);
constexpr COLORREF kCurrentFrame = RGB(0, 0, 0x80);  // navy, as the header's text

const ui::WindowClass kPagesClass{.name = L"CorvanePdfPages", .style = CS_DBLCLKS};
const ui::WindowClass kThumbsClass{.name = L"CorvanePdfThumbnails", .style = CS_DBLCLKS};

void DrawPicture(HDC dc, const PdfRect& rect, const PdfPicture& picture) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  // A positive height would mean bottom-up rows and show the page upside down.
  info.bmiHeader.biHeight = -picture.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, HALFTONE);
  // Windows asks for the brush origin to be set again after switching to HALFTONE, or the brush
  // pattern can be misaligned.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, rect.x, rect.y, rect.width, rect.height, 0, 0, picture.width, picture.height,
                picture.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// An opaque text call with no text fills the box with the background colour, which needs no brush.
// It leaves that colour set in the DC.
void FillSolid(HDC dc, const RECT& box, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
}

RECT ToRect(const PdfRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// A page's picture at its size, or a scaled stand-in of another size while it is drawn, or a
// white sheet until then; a frame around it (navy and thicker for the current thumbnail).
void PaintPage(HDC dc, PdfRenderCache& cache, const PdfPlacement& placement, bool current) {
  RECT box = ToRect(placement.rect);
  RECT shadow = box;
  // The page later covers all of the shadow but a strip of two pixels at the right and bottom, so
  // the shadow must be drawn first.
  OffsetRect(&shadow, 2, 2);
  FillSolid(dc, shadow, RGB(0xC8, 0xC8, 0xC8));
  // Find asks for the exact width and counts as a use, which keeps pages on screen from being
  // evicted early. The substitute from AnyOfPage is stretched to the same place by DrawPicture.
  auto picture = cache.Find({placement.page, placement.rect.width});
  if (!picture) picture = cache.AnyOfPage(placement.page);
  if (picture) {
    DrawPicture(dc, placement.rect, *picture);
  } else {
    FillSolid(dc, box, RGB(0xFF, 0xFF, 0xFF));
  }
  const int thickness = current ? 3 : 1;
  w::unique_hbrush frameBrush(CreateSolidBrush(current ? kCurrentFrame : RGB(0xA0, 0xA0, 0xA0)));
  RECT edge = box;
  // FrameRect draws one pixel inside its box, and the box grows by one each round: a thickness of
  // 3 gives one pixel on the page's edge and two outside it.
  for (int i = 0; i < thickness; ++i) {
    FrameRect(dc, &edge, frameBrush.get());
    InflateRect(&edge, 1, 1);
  }
}

// An empty result means the key is not for scrolling and goes on to the base class.
std::optional<PdfKey> KeyOf(WPARAM key) {
  switch (key) {
    case VK_PRIOR:
      return PdfKey::PageUp;
    case VK_NEXT:
      return PdfKey::PageDown;
    case VK_HOME:
      return PdfKey::Home;
    case VK_END:
      return PdfKey::End;
    case VK_UP:
      return PdfKey::Up;
    case VK_DOWN:
      return PdfKey::Down;
    case VK_LEFT:
      return PdfKey::Left;
    case VK_RIGHT:
      return PdfKey::Right;
    default:
      return std::nullopt;
  }
}

}  // namespace

// --- both areas ----------------------------------------------------------------------------

ui::WindowArgs PdfPageArea::ChildArgs(HWND parent, int id, DWORD style) {
  ui::WindowArgs args;
  args.style = WS_CHILD | WS_VISIBLE | style;
  args.x = 0;
  args.y = 0;
  args.width = 10;
  args.height = 10;
  args.parent = parent;
  args.childId = static_cast<UINT_PTR>(id);
  return args;
}

// Windows stops the thumb at nMax - nPage + 1. With a content height of 2000 and a client height
// of 600, nMax is 1999 and the last position is 1400, where the content's end meets the bottom
// edge.
void PdfPageArea::UpdateScrollBar(const PdfViewerModel& view) {
  if (view.Mode() != PdfDisplayMode::Continuous) {
    ShowScrollBar(Handle(), SB_VERT, FALSE);
    return;
  }
  RECT client{};
  GetClientRect(Handle(), &client);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  // SIF_DISABLENOSCROLL greys the bar when everything fits instead of removing it, so the client
  // width stays the same.
  info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = std::max(0, view.ContentHeight() - 1);
  info.nPage = static_cast<UINT>(std::max(0L, client.bottom));
  info.nPos = view.ScrollY();
  ShowScrollBar(Handle(), SB_VERT, TRUE);
  SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
}

void PdfPageArea::Repaint() { InvalidateRect(Handle(), nullptr, FALSE); }

LRESULT PdfPageArea::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Paint covers the whole client area, so erasing first would only add flicker.
      return 1;
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    default:
      return Window::OnMessage(message, wParam, lParam);
  }
}

// A page step is the bar's nPage, which UpdateScrollBar set to the client height.
bool PdfPageArea::Scroll(PdfViewerModel& view, WPARAM request) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  GetScrollInfo(Handle(), SB_VERT, &info);
  const int page = static_cast<int>(info.nPage);
  switch (LOWORD(request)) {
    case SB_LINEUP:
      return view.ScrollBy(-PdfViewerModel::kLineStep);
    case SB_LINEDOWN:
      return view.ScrollBy(PdfViewerModel::kLineStep);
    case SB_PAGEUP:
      return view.ScrollBy(-page);
    case SB_PAGEDOWN:
      return view.ScrollBy(page);
    case SB_TOP:
      return view.ScrollTo(0);
    case SB_BOTTOM:
      return view.ScrollTo(view.MaxScroll());
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // nTrackPos holds the full 32-bit position, while the message itself carries only 16 bits
      // and would go wrong in long documents.
      return view.ScrollTo(info.nTrackPos);
    default:
      return false;
  }
}

// Drawn off screen and copied in one go, so pages do not flicker while they scroll.
void PdfPageArea::Paint(HDC target) {
  RECT client{};
  GetClientRect(Handle(), &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  w::unique_hdc dc(CreateCompatibleDC(target));
  // Made from target, because a new memory DC starts with a monochrome bitmap and would give a
  // monochrome canvas.
  w::unique_hbitmap canvas(CreateCompatibleBitmap(target, client.right, client.bottom));
  // Declared last so that it is destroyed first: GDI does not delete a bitmap that is still
  // selected into a DC.
  w::SelectGuard selected(dc.get(), canvas.get());
  FillSolid(dc.get(), client, kViewerBackground);
  PaintContent(dc.get(), client);
  BitBlt(target, 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY);
}

// --- the viewer ----------------------------------------------------------------------------

PdfPagesView::PdfPagesView(PdfPageHost& host, HWND parent, int id, DWORD style)
    : PdfPageArea(host) {
  // Created here rather than in the base constructor, so that messages sent during creation can
  // reach this class's overrides.
  Create(kPagesClass, ChildArgs(parent, id, style));
}

void PdfPagesView::OnSize(UINT /*kind*/, int width, int height) {
  host_.PageModel().SetViewport(width, height);
  host_.Changed();
}

LRESULT PdfPagesView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto& model = host_.PageModel();
  switch (message) {
    case WM_GETDLGCODE:
      // Keeps a dialog's keyboard handling from taking the arrow keys to move the focus.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (const auto key = KeyOf(wParam)) {
        if (model.Key(*key)) host_.Changed();
        // A scrolling key is used up even when the model is already at its end and nothing moves.
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      if (model.Wheel(GET_WHEEL_DELTA_WPARAM(wParam))) host_.Changed();
      return 0;
    case WM_VSCROLL:
      if (Scroll(model, wParam)) host_.Changed();
      return 0;
    case WM_LBUTTONDOWN:
      // A child window does not take the focus on a click by itself, and the keys arrive only with
      // the focus.
      SetFocus(Handle());
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return 0;
    default:
      break;
  }
  return PdfPageArea::OnMessage(message, wParam, lParam);
}

void PdfPagesView::PaintContent(HDC dc, const RECT& client) {
  const std::wstring& status = host_.Status();
  if (!status.empty()) {
    w::SelectGuard font(dc, host_.TextFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x40, 0x40, 0x40));
    RECT text = client;
    // Negative amounts shrink the box, leaving a scaled margin of 40 on each side. DT_NOPREFIX
    // below keeps an ampersand in the text visible.
    InflateRect(&text, -host_.Scale(40), -host_.Scale(40));
    DrawTextW(dc, status.c_str(), static_cast<int>(status.size()), &text,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  for (const auto& placement : host_.PageModel().VisiblePages())
    PaintPage(dc, host_.Pictures(), placement, false);
}

// --- the thumbnails ------------------------------------------------------------------------

PdfThumbnailsView::PdfThumbnailsView(PdfPageHost& host, HWND parent, int id, DWORD style)
    : PdfPageArea(host) {
  Create(kThumbsClass, ChildArgs(parent, id, style));
}

// The strip scrolls apart from the viewer, so only its own bar and picture are refreshed. The
// model must have moved already, as the wishes follow from what is in view.
void PdfThumbnailsView::Moved() {
  UpdateScrollBar(host_.ThumbnailModel());
  Repaint();
  host_.RequestPages();
}

void PdfThumbnailsView::OnSize(UINT /*kind*/, int width, int height) {
  host_.ThumbnailModel().SetViewport(width, height);
  Moved();
}

LRESULT PdfThumbnailsView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto& view = host_.ThumbnailModel();
  switch (message) {
    case WM_MOUSEWHEEL:
      if (view.Wheel(GET_WHEEL_DELTA_WPARAM(wParam))) Moved();
      return 0;
    case WM_VSCROLL:
      if (Scroll(view, wParam)) Moved();
      return 0;
    case WM_LBUTTONDOWN: {
      // Placements are in client coordinates, as the click is, so the boxes tested are those
      // painted.
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (const auto& placement : view.VisiblePages()) {
        const RECT box = ToRect(placement.rect);
        if (PtInRect(&box, at)) {
          // The click moves the viewer's model, not the strip's, hence the full Changed instead of
          // Moved.
          if (host_.PageModel().GoTo(placement.page)) host_.Changed();
          break;
        }
      }
      return 0;
    }
    default:
      break;
  }
  return PdfPageArea::OnMessage(message, wParam, lParam);
}

void PdfThumbnailsView::PaintContent(HDC dc, const RECT& /*client*/) {
  // The current page is the viewer's, so the strip needs a repaint when the viewer changes page,
  // even if the strip has not scrolled.
  const int current = host_.PageModel().CurrentPage();
  for (const auto& placement : host_.ThumbnailModel().VisiblePages())
    PaintPage(dc, host_.Pictures(), placement, placement.page == current);
}

}  // namespace corvane::presentation
