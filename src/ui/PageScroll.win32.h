#pragma once
// A page that may be larger than the room it is given: it keeps its laid-out size as a scroll
// area, shows scroll bars where the room is smaller and moves its controls with them, so that
// every control stays reachable on a small screen or at a high DPI.
// clang-format off
#include <windows.h>
// clang-format on

namespace corvane::ui {

// Places `page` at `area` (in its parent's coordinates); `content` is the page's full size in
// pixels. The page goes back to its top left and gets scroll bars for what does not fit.
void PlaceScrollingPage(HWND page, const RECT& area, SIZE content, UINT flags = SWP_NOACTIVATE);

// The page's own scroll bars and the mouse wheel; false for anything else, also for the scroll
// messages of its up-down controls and track bars (which name their control in lParam).
bool ScrollPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Scrolls the page so that its child `control` is in view.
void ScrollIntoView(HWND page, HWND control);

}  // namespace corvane::ui
