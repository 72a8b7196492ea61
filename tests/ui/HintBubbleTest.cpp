// The hint bubble on the real window system: its size from the text in its own font, the shape
// of its window (the pointer band is see-through beside the pointer), the shape rebuilt for a
// second text, and the hover behaviour on a control it is attached to.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/HintBubble.win32.h"
#include "support/ScreenShot.h"
#include "support/WaitUntil.h"
#include "support/WindowDriver.h"

namespace corvane::testing {
namespace {

namespace w = platform::win32;
using presentation::HintBubble;

struct OwnedWindow {
  explicit OwnedWindow(HWND window) : handle(window) {}
  ~OwnedWindow() {
    if (IsWindow(handle)) DestroyWindow(handle);
  }
  HWND handle;
};

// The text's size as the bubble measures it: in the bubble's font, wrapped at 200 pixels, "&"
// taken as it is.
SIZE TextSize(HWND bubble, const std::wstring& text) {
  w::WindowDc dc(bubble);
  w::SelectGuard font(dc.get(), reinterpret_cast<HFONT>(SendMessageW(bubble, WM_GETFONT, 0, 0)));
  RECT box{0, 0, 200, 0};
  DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &box,
            DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  return {box.right, box.bottom};
}

TEST(HintBubble, APointedBubbleSizedByItsTextAndReshapedForTheNext) {
  OwnedWindow owner(CreateWindowExW(0, L"STATIC", L"hint owner", WS_OVERLAPPED, 0, 0, 100, 100,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  ASSERT_NE(owner.handle, nullptr);
  HintBubble bubble;
  bubble.Show(owner.handle, {300, 200}, "Hint");
  const HWND window = bubble.Handle();
  ASSERT_TRUE(bubble.Visible());
  EXPECT_NE(GetActiveWindow(), window);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & (WS_POPUP | WS_BORDER | WS_CAPTION), WS_POPUP);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_NOACTIVATE),
            WS_EX_TOPMOST | WS_EX_NOACTIVATE);

  const SIZE text = TextSize(window, L"Hint");
  RECT frame{};
  GetWindowRect(window, &frame);
  // The pointer's tip (23 pixels in) on the point.
  EXPECT_EQ(frame.left, 300 - 23);
  EXPECT_EQ(frame.top, 200);
  EXPECT_EQ(frame.right - frame.left, text.cx + 10);
  EXPECT_EQ(frame.bottom - frame.top, text.cy + 30);

  w::unique_hrgn shape(CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(GetWindowRgn(window, shape.get()), ERROR);
  struct Probe {
    const char* where;
    int x, y;
    bool inside;
  };
  const Probe probes[] = {
      {"pointer band, left of the pointer", 5, 10, false},
      {"pointer band, right of the pointer", 40, 10, false},
      {"pointer, near its tip", 23, 3, true},
      {"pointer, at its base", 30, 19, true},
      {"bubble below the band", 2, 22, true},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(PtInRegion(shape.get(), p.x, p.y) != FALSE, p.inside) << p.where;
  Shoot(window, "hint-bubble");

  // A longer text wraps at 200 pixels; the shape follows the new size.
  const std::wstring longer =
      L"Starts & stops the web server, the database server and every service of the stack";
  bubble.Show(owner.handle, {300, 200}, w::WideToUtf8(longer));
  const SIZE wrapped = TextSize(window, longer);
  EXPECT_LE(wrapped.cx, 200);
  EXPECT_GT(wrapped.cy, text.cy);
  ASSERT_NE(GetWindowRgn(window, shape.get()), ERROR);
  RECT box{};
  GetRgnBox(shape.get(), &box);
  EXPECT_EQ(box.right, wrapped.cx + 10);
  EXPECT_EQ(box.bottom, wrapped.cy + 30);
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.bottom - frame.top, wrapped.cy + 30);

  Shoot(window, "hint-bubble-wrapped");
  bubble.Hide();
  EXPECT_FALSE(bubble.Visible());
}

TEST(HintBubble, ShowsOverAnAttachedControlAfterTheMouseRestsAndHidesWhenItLeaves) {
  OwnedWindow owner(CreateWindowExW(0, L"STATIC", L"hint owner", WS_POPUP | WS_VISIBLE, 100, 100,
                                    300, 200, nullptr, nullptr, GetModuleHandleW(nullptr),
                                    nullptr));
  ASSERT_NE(owner.handle, nullptr);
  const HWND button =
      CreateWindowExW(0, L"BUTTON", L"Apply", WS_CHILD | WS_VISIBLE, 20, 20, 120, 40, owner.handle,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(button, nullptr);
  HintBubble bubble;
  bubble.AttachTo(button, "Saves the settings");
  ASSERT_TRUE(Capture::WaitUntilOnScreen(owner.handle));

  SetCursorPos(180, 140);  // over the button
  PostMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(60, 20));
  ASSERT_TRUE(WaitUntil([&] { return bubble.Visible(); }));
  RECT frame{};
  GetWindowRect(bubble.Handle(), &frame);
  EXPECT_GE(frame.top, 140);  // below the mouse

  SetCursorPos(700, 700);  // away from the button
  EXPECT_TRUE(WaitUntil([&] { return !bubble.Visible(); }));
}

}  // namespace
}  // namespace corvane::testing
