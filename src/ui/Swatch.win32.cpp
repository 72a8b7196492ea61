#include "ui/Swatch.win32.h"

// clang-format off
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include "platform/win32/GdiHandles.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::ui {
namespace {

// Together with SwatchProc this identifies the subclass, so installing and removing must use the
// same value.
constexpr UINT_PTR kSwatchSubclass = 0x53776174;

// Shaped like a control's own notification: id and code in wParam, window in lParam. It returns
// only after the parent has handled it.
void Open(HWND swatch) {
  SendMessageW(GetParent(swatch), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(swatch), kSwatchOpen),
               reinterpret_cast<LPARAM>(swatch));
}

bool IsOpenKey(WPARAM key) { return key == VK_RETURN || key == VK_SPACE; }

LRESULT CALLBACK SwatchProc(HWND swatch, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
  switch (message) {
    case WM_LBUTTONDOWN:
      SetFocus(swatch);
      return 0;
    case WM_LBUTTONUP:
      return 0;
    case WM_LBUTTONDBLCLK:
      SetFocus(swatch);
      Open(swatch);
      return 0;
    case WM_GETDLGCODE: {
      // Enter is the swatch's own while it has the focus, not the dialog's default button's; and
      // it is no push button, so the dialog never restyles it as its default.
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) return DLGC_WANTMESSAGE;
      return DLGC_BUTTON;
    }
    case WM_KEYDOWN:
      if (IsOpenKey(wParam)) {
        if ((lParam & (1 << 30)) == 0) Open(swatch);  // not for the key's auto-repeat
        return 0;
      }
      break;
    case WM_KEYUP:
    case WM_CHAR:
      if (IsOpenKey(wParam) || wParam == L'\r' || wParam == L' ') return 0;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(swatch, &SubclassProcedure<&SwatchProc>, kSwatchSubclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(swatch, message, wParam, lParam);
}

}  // namespace

void MakeSwatch(HWND button) { SetWindowSubclass(button, &SubclassProcedure<&SwatchProc>, kSwatchSubclass, 0); }

COLORREF ContrastingText(COLORREF fill) {
  // The weights add up to 1000, so the result stays within 0 to 255: pure green gives 149 and
  // black text, pure red 76 and white.
  const int luma = (GetRValue(fill) * 299 + GetGValue(fill) * 587 + GetBValue(fill) * 114) / 1000;
  return luma >= 128 ? RGB(0, 0, 0) : RGB(0xFF, 0xFF, 0xFF);
}

void DrawSwatch(const DRAWITEMSTRUCT& draw, COLORREF fill, const wchar_t* text, COLORREF textColour,
                HFONT font) {
  RECT area = draw.rcItem;
  platform::win32::unique_hbrush brush(CreateSolidBrush(fill));
  FillRect(draw.hDC, &area, brush.get());
  FrameRect(draw.hDC, &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  const HFONT shown =
      font ? font : reinterpret_cast<HFONT>(SendMessageW(draw.hwndItem, WM_GETFONT, 0, 0));
  // Without a font the device context keeps its own; otherwise the old one is put back below, as
  // the context belongs to the caller.
  const HGDIOBJ before = shown ? SelectObject(draw.hDC, shown) : nullptr;
  SetBkMode(draw.hDC, TRANSPARENT);
  SetTextColor(draw.hDC, textColour);
  RECT inner = area;
  InflateRect(&inner, -3, 0);
  DrawTextW(draw.hDC, text, -1, &inner,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (before) SelectObject(draw.hDC, before);
  if ((draw.itemState & ODS_FOCUS) && !(draw.itemState & ODS_NOFOCUSRECT)) {
    RECT focus = area;
    InflateRect(&focus, -2, -2);
    // The focus rectangle's dots take the context's text and background colours, so fixed ones
    // keep it independent of `textColour`.
    SetTextColor(draw.hDC, RGB(0, 0, 0));
    SetBkColor(draw.hDC, RGB(0xFF, 0xFF, 0xFF));
    DrawFocusRect(draw.hDC, &focus);
  }
}

}  // namespace corvane::ui
