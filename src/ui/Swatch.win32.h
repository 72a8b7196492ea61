#pragma once
// A swatch: an owner-drawn panel that shows a colour or a font and opens its chooser on a double
// click, or on Enter or Space when it has the focus. A single click only gives it the focus, so
// a stray click never opens a dialog. Its window text is its caption: the name a screen reader
// reads and tests find it by. The parent draws it (WM_DRAWITEM) and hears of an opening as
// WM_COMMAND with kSwatchOpen.
// clang-format off
#include <windows.h>
// clang-format on

namespace corvane::ui {

inline constexpr WORD kSwatchOpen = BN_DOUBLECLICKED;

// The style of a swatch made from a dialog template: an owner-drawn button in the tab order.
inline constexpr DWORD kSwatchStyle = BS_OWNERDRAW | WS_TABSTOP;

// Gives the owner-drawn button `button` the swatch's behaviour.
void MakeSwatch(HWND button);

// Draws a swatch: `fill` with `text` centred on it in `textColour` (in `font`, or the control's
// own), a dark frame, and the focus rectangle while it has the focus.
void DrawSwatch(const DRAWITEMSTRUCT& draw, COLORREF fill, const wchar_t* text, COLORREF textColour,
                HFONT font = nullptr);

// A colour that reads on `fill`: black on light colours, white on dark ones.
COLORREF ContrastingText(COLORREF fill);

}  // namespace corvane::ui
