// The HTML window as the user meets it, opened by the startup list and by tray clicks. Wine
// here has no HTML engine, so every window is the fallback: header and Close bands, a notice
// and a button for the default browser. Its size, place and flags, the one-window rule, Close
// and Escape, and a page address that is itself an "action:" link are checked from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/HtmlWindow.win32.h"
#include "shell/TrayProtocol.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

namespace w = platform::win32;
namespace p = presentation;

std::vector<HWND> HtmlWindowsOf(DWORD processId) {
  return VisibleWindowsOf(processId,
                          [](HWND window) { return WindowClass(window) == "CorvaneHtmlWindow"; });
}

// The one HTML window of the process once it is there and is not `other`; null otherwise.
HWND WaitForHtmlWindow(CorvaneProcess& corvane, HWND other = nullptr) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        const auto windows = HtmlWindowsOf(corvane.Id());
        found = windows.size() == 1 && windows[0] != other ? windows[0] : nullptr;
        return found != nullptr;
      },
      20s, 20ms);
  return found;
}

bool WaitUntilGone(CorvaneProcess& corvane) {
  return WaitUntil([&] { return HtmlWindowsOf(corvane.Id()).empty(); }, 20s, 20ms);
}

void Click(HWND mainWindow, UINT button) {
  PostMessageW(mainWindow, shell::kTrayCallbackMessage, shell::kTrayIconId, button);
}

bool Visible(HWND window) { return window && IsWindowVisible(window); }

TEST(HtmlWindow, OpensSizedAndPlacedReplacesTheLastAndClosesWithoutABrowserEngine) {
  ProgramFolder folder;
  const std::string id = UniqueId("Html");
  const std::string helper = HelperExecutable();
  folder.WriteFile("page.html", "<html><body><a href=\"close:\">Close</a></body></html>");
  folder.WriteScript(Lines({
      "[Config]",
      "ID=" + id,
      "TrayIconAllRunning=0",
      "TrayIconSomeRunning=1",
      "TrayIconNoneRunning=2",
      "HtmlActions=Mark",
      "[Variables]",
      "Type: static; Name: Here; Value: " + folder.Path(),
      "[Mark]",
      "Action: RUN; FileName: " + helper + "; Parameters: --pid=%Here%mark.txt",
      "Action: RUN; FileName: %Here%missing.exe",
      "[StartupAction]",
      "Action: HTMLWINDOW; Src: %Here%page.html; Header: First %Here%; Width: 400; Height: 300; "
      "Left: -500; Top: 20",
      "[LeftClickAction]",
      "Action: HTMLWINDOW; Src: %Here%page.html; Header: Second; Width: 300; Height: 200; "
      "HtmlWindowFlags: noheader noclosebutton alwaysontop noresize maximized",
      "[RightClickAction]",
      "Action: HTMLWINDOW; Src: ACTION:  mark ; Header: Runs a list",
  }));
  CorvaneProcess corvane(folder);
  const HWND mainWindow = corvane.WaitUntilLoaded(id);
  ASSERT_NE(mainWindow, nullptr) << Describe(corvane);

  // The startup window: 400 by 300 of page, both bands, 500 pixels from the right edge.
  const HWND first = WaitForHtmlWindow(corvane);
  ASSERT_NE(first, nullptr) << Describe(corvane);
  RECT client{}, frame{};
  GetClientRect(first, &client);
  GetWindowRect(first, &frame);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300 + 36 + 31);
  EXPECT_EQ(frame.left, GetSystemMetrics(SM_CXSCREEN) - 500);
  EXPECT_EQ(frame.top, 20);
  const LONG_PTR style = GetWindowLongPtrW(first, GWL_STYLE);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_FALSE(GetWindowLongPtrW(first, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(IsZoomed(first));
  const HWND header = GetDlgItem(first, p::kHtmlHeaderId);
  EXPECT_TRUE(Visible(header));
  EXPECT_EQ(WindowText(header), " First " + folder.Path());
  const HWND close = GetDlgItem(first, p::kHtmlCloseButtonId);
  EXPECT_TRUE(Visible(close));
  EXPECT_EQ(WindowText(close), "Close");
  // No engine under this Wine: the notice names the page, the button offers the default browser.
  const std::string notice = WindowText(GetDlgItem(first, p::kHtmlNoEngineTextId));
  EXPECT_NE(notice.find("cannot be shown here"), std::string::npos) << notice;
  EXPECT_NE(notice.find(folder.Path() + "page.html"), std::string::npos) << notice;
  const HWND open = GetDlgItem(first, p::kHtmlOpenInBrowserId);
  ASSERT_TRUE(Visible(open));
  EXPECT_EQ(WindowClass(open), "Button");
  const auto buttonType = GetWindowLongPtrW(open, GWL_STYLE) & BS_TYPEMASK;
  EXPECT_TRUE(buttonType == BS_PUSHBUTTON || buttonType == BS_DEFPUSHBUTTON) << buttonType;
  EXPECT_EQ(WindowText(open), "Open in the default browser");

  // Close closes it.
  PostMessageW(close, BM_CLICK, 0, 0);
  EXPECT_TRUE(WaitUntilGone(corvane)) << Describe(corvane);

  // Every flag at once, and a second window replaces the first.
  Click(mainWindow, WM_LBUTTONDOWN);
  const HWND second = WaitForHtmlWindow(corvane);
  ASSERT_NE(second, nullptr) << Describe(corvane);
  EXPECT_TRUE(IsZoomed(second));
  EXPECT_FALSE(GetWindowLongPtrW(second, GWL_STYLE) & WS_THICKFRAME);
  EXPECT_TRUE(GetWindowLongPtrW(second, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(Visible(GetDlgItem(second, p::kHtmlHeaderId)));
  EXPECT_FALSE(Visible(GetDlgItem(second, p::kHtmlCloseButtonId)));
  Click(mainWindow, WM_LBUTTONDOWN);
  const HWND third = WaitForHtmlWindow(corvane, second);
  ASSERT_NE(third, nullptr) << "still " << HtmlWindowsOf(corvane.Id()).size() << " windows";
  EXPECT_FALSE(IsWindow(second));

  // Escape closes it (through the program's message loop, as a key press would).
  PostMessageW(GetDlgItem(third, p::kHtmlOpenInBrowserId), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitUntilGone(corvane)) << Describe(corvane);

  // A page address that is an "action:" link runs its list, found before anything loads; the
  // list's failure comes as the program's error box and the window stays.
  Click(mainWindow, WM_RBUTTONDOWN);
  const auto box = corvane.WaitForMessageBox(20s);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  EXPECT_EQ(
      box->text.rfind("Could not perform the HTML window's action\r\n[Exception] \r\nCould not "
                      "execute run action",
                      0),
      0u)
      << box->text;
  EXPECT_TRUE(WaitUntil(
      [&] {
        return GetFileAttributesW(w::Utf8ToWide(folder.Path() + "mark.txt").c_str()) !=
               INVALID_FILE_ATTRIBUTES;
      },
      10s, 20ms));
  Dismiss(*box);
  EXPECT_NE(WaitForHtmlWindow(corvane), nullptr);

  QuitAndWait(corvane, id);
}

}  // namespace
}  // namespace corvane::testing::e2e
