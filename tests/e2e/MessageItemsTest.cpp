// Message items chosen from the real tray menu: a [TextMenu] entry's window opens and the
// program goes on; an item whose action is "textkey" without an entry only warns.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "e2e/Harness.h"
#include "support/ServiceFixture.h"  // WaitUntil

namespace corvane::testing::e2e {
namespace {

// One run picks two items from the same right-click menu: "About", whose caption matches the
// TextKey0 entry, and "Unbound", which has no entry. The window case goes first and must show no
// box, so the box met afterwards can only come from "Unbound".
TEST(MessageItems, ChosenFromTheTrayMenuTheyShowTheirWindowOrTheWarning) {
  ProgramFolder folder;
  const std::string id = UniqueId("MessageItems");
  // MinimalScript ends its last line too, so "[Menu.Right]" starts on a line of its own.
  folder.WriteScript(MinimalScript(id) +
                     Lines({"[Menu.Right]", "Type: item; Caption: About; Action: textkey",
                            "Type: item; Caption: Unbound; Action: textkey",
                            "Type: item; Caption: E&xit; Action: exit", "[TextMenu]",
                            "TextKey0=About,1,10,$00000000,$00FFFFFF,W+40,Flash,About the "
                            "stack,Web and database.#13See https://example.org/"}));
  CorvaneProcess corvane(folder);
  const HWND window = corvane.WaitUntilLoaded(id);
  ASSERT_NE(window, nullptr) << Describe(corvane);

  ASSERT_TRUE(ChooseRightMenuItem(corvane, window, 1));
  HWND message = corvane.WaitForWindow("About the stack", 20s);
  ASSERT_NE(message, nullptr) << Describe(corvane);
  EXPECT_EQ(WindowClass(message), "Tform_MessageFlash");
  EXPECT_TRUE(IsWindowVisible(message));
  EXPECT_TRUE(corvane.MessageBoxes().empty()) << Describe(corvane);

  ASSERT_TRUE(ChooseRightMenuItem(corvane, window, 2));
  const auto box = corvane.WaitForMessageBox(20s);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  // The lone CRs belong to the message itself; the harness would join separate Static controls
  // with CR LF.
  EXPECT_EQ(box->text,
            "A syntax error has occurred.\rVerify that the TextKey index is identical to the menu "
            "item.\rThe description must be identical.\rClick Ok to continue and skip this error.");
  Dismiss(*box);
  // Waiting for the box to go makes the next check speak of the program after the warning, not
  // during it.
  ASSERT_TRUE(WaitUntil([&] { return corvane.MessageBoxes().empty(); }, 10s, 20ms));
  EXPECT_TRUE(corvane.Running()) << Describe(corvane);
  QuitAndWait(corvane, id);
}

// A PDF message item chosen from the tray menu: the viewer opens with the document drawn (the
// fixture's first page is a red rectangle), and the program goes on.
TEST(MessageItems, APdfItemOpensTheViewerWithTheDocumentDrawn) {
  ProgramFolder folder;
  // Binary mode matters: text mode would turn CR LF into LF and could stop at a Ctrl-Z byte inside
  // the PDF. A fixture that cannot be opened reads as empty, which the assertion below catches.
  std::ifstream in(std::string(CORVANE_TEST_DATA) + "/pdf/three-pages.pdf", std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(pdf.empty());
  folder.WriteFile("manual.pdf", pdf);
  const std::string id = UniqueId("PdfItem");
  folder.WriteScript(MinimalScript(id) +
                     Lines({"[Menu.Right]", "Type: item; Caption: Manual; Action: textkey",
                            "Type: item; Caption: E&xit; Action: exit", "[TextMenu]",
                            "TextKey0=Manual,0,10,$00000000,$00FFFFFF,W+0,pdf,Stack manual, ''" +
                                folder.Path() + "manual.pdf'' "}));
  CorvaneProcess corvane(folder);
  const HWND window = corvane.WaitUntilLoaded(id);
  ASSERT_NE(window, nullptr) << Describe(corvane);
  ASSERT_TRUE(ChooseRightMenuItem(corvane, window, 1));
  const HWND viewer = corvane.WaitForWindow("PDF Viewer", 20s);
  ASSERT_NE(viewer, nullptr) << Describe(corvane);
  // The check reads pixels off the screen, so a window lying over the viewer would hide the page.
  // Position and size stay as they are because of the flags.
  SetWindowPos(viewer, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const auto redShown = [&] {
    RECT area{};
    GetWindowRect(viewer, &area);
    // The screen's own DC uses the same coordinates as GetWindowRect. It is released on each poll,
    // since this lambda may run about 200 times.
    HDC screen = GetDC(nullptr);
    int red = 0;
    for (int y = area.top; y < area.bottom; y += 6)
      for (int x = area.left; x < area.right; x += 6) {
        // A point off the screen gives CLR_INVALID, whose green and blue read as 255, so it does
        // not count as red.
        const COLORREF c = GetPixel(screen, x, y);
        if (GetRValue(c) > 180 && GetGValue(c) < 70 && GetBValue(c) < 70) ++red;
      }
    ReleaseDC(nullptr, screen);
    // One sample stands for a 6 by 6 block, so more than 50 means roughly 1,800 red pixels. A red
    // 32 by 32 icon gives 36 samples at most and cannot pass for the page.
    return red > 50;
  };
  EXPECT_TRUE(WaitUntil(redShown, 20s, 100ms)) << "the first page is not drawn";
  EXPECT_TRUE(corvane.MessageBoxes().empty()) << Describe(corvane);
  EXPECT_TRUE(corvane.Running()) << Describe(corvane);
  QuitAndWait(corvane, id);
}

}  // namespace
}  // namespace corvane::testing::e2e
