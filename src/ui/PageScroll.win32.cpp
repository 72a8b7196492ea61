/*
 * Keeps a page's scroll bars and the positions of its child controls in step. The window's own
 * scroll information is the only state, counted in pixels: placing the page sets the ranges, and
 * later moves read the position back. Bar messages, the wheel and bringing a control into view
 * each work out a target and hand it to ScrollTo, which clamps it, so a target may lie beyond
 * either end.
 */
#include "ui/PageScroll.win32.h"

#include <algorithm>
#include <tuple>

namespace corvane::ui {
namespace {

SCROLLINFO Info(UINT mask) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  return info;
}

// Moves the page's contents to scroll position `to` on bar `bar`.
void ScrollTo(HWND page, int bar, int to) {
  SCROLLINFO info = Info(SIF_ALL);
  if (!GetScrollInfo(page, bar, &info)) return;
  // nMax is the last pixel, not the last position: 500 pixels in a room of 200 give 499 - 200 + 1
  // = 300. The max keeps the upper bound from falling below nMin, which std::clamp requires.
  const int last = std::max(info.nMin, info.nMax - static_cast<int>(info.nPage) + 1);
  to = std::clamp(to, info.nMin, last);
  if (to == info.nPos) return;
  // Contents move against the position: from 0 to 40 the delta is -40, and the controls go up or
  // left.
  const int delta = info.nPos - to;
  info.fMask = SIF_POS;
  info.nPos = to;
  SetScrollInfo(page, bar, &info, TRUE);
  ScrollWindowEx(page, bar == SB_HORZ ? delta : 0, bar == SB_VERT ? delta : 0, nullptr, nullptr,
                 nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

int LineStep(HWND page) {
  const int dpi = static_cast<int>(GetDpiForWindow(page));
  // 20 pixels at 96 DPI, 30 at 144; a DPI of 0 counts as 96.
  return MulDiv(20, dpi ? dpi : 96, 96);
}

}  // namespace

void PlaceScrollingPage(HWND page, const RECT& area, SIZE content, UINT flags) {
  // Scroll back while the old range still stands, so the controls return to their laid-out places;
  // setting nPos to 0 below moves only the thumb.
  ScrollTo(page, SB_HORZ, 0);
  ScrollTo(page, SB_VERT, 0);
  SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               flags);
  // A bar that shows takes room from the other direction: twice settles both.
  for (int pass = 0; pass < 2; ++pass) {
    RECT client{};
    GetClientRect(page, &client);
    for (const auto& [bar, room, full] : {std::tuple{SB_HORZ, client.right, content.cx},
                                          std::tuple{SB_VERT, client.bottom, content.cy}}) {
      // A page that fits shows no bar at all.
      SCROLLINFO info = Info(SIF_RANGE | SIF_PAGE | SIF_POS);
      info.nMin = 0;
      info.nMax = full - 1;
      info.nPage = static_cast<UINT>(std::max(room, 1L));
      info.nPos = 0;
      SetScrollInfo(page, bar, &info, TRUE);
    }
  }
}

bool ScrollPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_VSCROLL || message == WM_HSCROLL) && lParam == 0) {
    const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
    SCROLLINFO info = Info(SIF_ALL);
    GetScrollInfo(page, bar, &info);
    int to = info.nPos;
    switch (LOWORD(wParam)) {
      case SB_LINEUP:
        to -= LineStep(page);
        break;
      case SB_LINEDOWN:
        to += LineStep(page);
        break;
      case SB_PAGEUP:
        to -= static_cast<int>(info.nPage);
        break;
      case SB_PAGEDOWN:
        to += static_cast<int>(info.nPage);
        break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        // The message itself carries only 16 bits of the thumb's position; nTrackPos has all 32.
        to = info.nTrackPos;
        break;
      case SB_TOP:
        to = info.nMin;
        break;
      case SB_BOTTOM:
        to = info.nMax;
        break;
      default:
        return true;
    }
    ScrollTo(page, bar, to);
    return true;
  }
  if (message == WM_MOUSEWHEEL) {
    SCROLLINFO info = Info(SIF_RANGE | SIF_PAGE);
    GetScrollInfo(page, SB_VERT, &info);
    if (info.nMax < static_cast<int>(info.nPage)) return false;  // nothing to scroll
    // A positive delta turns away from the user and scrolls up; one notch is three line steps, 60
    // pixels at 96 DPI.
    const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    ScrollTo(page, SB_VERT, GetScrollPos(page, SB_VERT) - notches * 3 * LineStep(page));
    return true;
  }
  return false;
}

void ScrollIntoView(HWND page, HWND control) {
  RECT client{}, place{};
  GetClientRect(page, &client);
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
  // Edges are relative to the visible area, so they add to the current position. Past the far edge
  // it moves just enough, but never pushes the near edge out: low 50, high 400, room 300 moves 50,
  // not 100.
  const auto follow = [&](int bar, long low, long high, long room) {
    if (low < 0)
      ScrollTo(page, bar, GetScrollPos(page, bar) + low);
    else if (high > room)
      ScrollTo(page, bar, GetScrollPos(page, bar) + std::min(high - room, low));
  };
  follow(SB_HORZ, place.left, place.right, client.right);
  follow(SB_VERT, place.top, place.bottom, client.bottom);
}

}  // namespace corvane::ui
