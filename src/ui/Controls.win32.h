#pragma once
// Small helpers every window's controls share.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <span>
#include <string>

#include "platform/win32/GdiHandles.win32.h"

namespace corvane::ui {

// A bold copy of the font `window` draws with (its own, or the system's when it has none); the
// caller owns it and must keep it while a control uses it.
inline platform::win32::unique_hfont BoldVariantOf(HWND window) {
  LOGFONTW font{};
  auto current = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  if (!current) current = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  GetObjectW(current, sizeof font, &font);
  font.lfWeight = FW_BOLD;
  return platform::win32::unique_hfont(CreateFontIndirectW(&font));
}

// Draws an owner-drawn push button with its text in `textColour` and `font` (a bold one, so the
// colour reads): the system's button face, pushed while pressed, a dark frame for the dialog's
// default button, and the focus rectangle.
inline void DrawColouredButton(const DRAWITEMSTRUCT& draw, COLORREF textColour, HFONT font,
                               bool isDefault) {
  RECT area = draw.rcItem;
  const bool pushed = (draw.itemState & ODS_SELECTED) != 0;
  if (isDefault) {
    FrameRect(draw.hDC, &area, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&area, -1, -1);
  }
  DrawFrameControl(draw.hDC, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  wchar_t text[128] = {};
  GetWindowTextW(draw.hwndItem, text, 128);
  RECT inner = area;
  if (pushed) OffsetRect(&inner, 1, 1);
  const HGDIOBJ before = SelectObject(draw.hDC, font);
  SetBkMode(draw.hDC, TRANSPARENT);
  SetTextColor(draw.hDC,
               (draw.itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : textColour);
  DrawTextW(draw.hDC, text, -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(draw.hDC, before);
  if ((draw.itemState & ODS_FOCUS) && !(draw.itemState & ODS_NOFOCUSRECT)) {
    InflateRect(&inner, -3, -3);
    DrawFocusRect(draw.hDC, &inner);
  }
}

// A length given for 96 DPI, in pixels of the monitor `window` is on.
inline int ScaledFor(HWND window, int pixels) {
  return MulDiv(pixels, static_cast<int>(GetDpiForWindow(window)), 96);
}

// Places `pages` over the area of the tab control `tabs` below its tabs (they are children of
// the tab control's parent).
inline void FitPagesToTabs(HWND tabs, std::span<const HWND> pages, UINT flags = SWP_NOACTIVATE) {
  RECT area{};
  GetClientRect(tabs, &area);
  TabCtrl_AdjustRect(tabs, FALSE, &area);
  MapWindowPoints(tabs, GetParent(tabs), reinterpret_cast<POINT*>(&area), 2);
  for (HWND page : pages)
    SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, flags);
}

// A window's text, whatever its length.
inline std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

}  // namespace corvane::ui
