// The PDF window on the real window system with the real engine: the committed three-page
// fixture (a red, a green and a blue page, each with a line of Helvetica text) drawn, the page
// buttons, the display modes and the keys changing what the screen shows, files that cannot be
// opened, and a window that keeps answering while its render thread is busy.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/FakePdfDocument.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/PdfViewer.win32.h"
#include "support/ScreenShot.h"
#include "support/WaitUntil.h"
#include "support/WindowDriver.h"
#include "ui/MessageLoop.win32.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
namespace w = platform::win32;
using presentation::PdfDisplayMode;
using presentation::PdfViewerWindow;
using Control = PdfViewerWindow::Control;

// The fixture, under a Unicode file name in a folder of its own (Poppler's wide-path opening).
class FixtureFolder {
 public:
  FixtureFolder() {
    path_ = fs::temp_directory_path() / (L"corvane-pdf-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(path_);
    const std::string source = std::string("Z:") + CORVANE_TEST_DATA + "/pdf/three-pages.pdf";
    fs::copy_file(fs::path(w::Utf8ToWide(source)), Fixture(), fs::copy_options::overwrite_existing);
  }
  ~FixtureFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::wstring Fixture() const { return (path_ / L"Dr\u00fccke \u65e5\u672c.pdf").wstring(); }
  std::wstring Write(const std::wstring& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return (path_ / name).wstring();
  }
  std::wstring Missing() const { return (path_ / L"not-there.pdf").wstring(); }

 private:
  fs::path path_;
};

// The window's client area as the screen shows it, with what the fixture's pages look like.
struct Shown : Capture {
  static Shown Of(HWND window) { return Shown{Capture::Of(window)}; }

  // The fixture's page colours with a good number of pixels on screen.
  std::set<std::string> PageColours() const {
    int red = 0, green = 0, blue = 0;
    for (std::uint32_t p : pixels) {
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 170 && g < 70 && b < 70) ++red;
      if (g > 130 && r < 70 && b < 70) ++green;
      if (b > 170 && r < 70 && g < 110) ++blue;
    }
    std::set<std::string> shown;
    if (red > 2000) shown.insert("red");
    if (green > 2000) shown.insert("green");
    if (blue > 2000) shown.insert("blue");
    return shown;
  }

  int DarkPixels() const {
    int dark = 0;
    for (std::uint32_t p : pixels) {
      if (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) ++dark;
    }
    return dark;
  }
};

void Click(HWND control) { SendMessageW(control, BM_CLICK, 0, 0); }

bool Checked(const PdfViewerWindow& viewer, Control control) {
  return SendMessageW(viewer.ControlHandle(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// What every loop of the program does first: the listed windows take their dialog keys.
bool PreTranslate(MSG& message) { return ui::MessageLoop::PreTranslate(message); }

// Waits as the program's loops do, with the pre-translate step.
bool Serve(const std::function<bool()>& done,
           std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  return WaitUntil(done, timeout, std::chrono::milliseconds(10), PreTranslate);
}

std::wstring WindowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

TEST(PdfViewer, ButtonsModesAndKeysChangeThePagesOnTheScreen) {
  FixtureFolder folder;
  PdfViewerWindow viewer(GetModuleHandleW(nullptr));
  EXPECT_EQ(viewer.HeaderText(), L"PDF Reader");
  viewer.Show(folder.Fixture(), "Fixture \u00e9t\u00e9");
  ASSERT_TRUE(WaitUntil([&] { return viewer.Settled(); })) << w::WideToUtf8(viewer.StatusText());

  HWND frame = viewer.Handle();
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(WindowText(frame), L"PDF Viewer");
  RECT client{};
  GetClientRect(frame, &client);
  EXPECT_EQ(client.right, MulDiv(1007, static_cast<int>(GetDpiForWindow(frame)), 96));
  EXPECT_EQ(client.bottom, MulDiv(607, static_cast<int>(GetDpiForWindow(frame)), 96));
  EXPECT_EQ(viewer.HeaderText(), L"Fixture \u00e9t\u00e9");
  EXPECT_EQ(viewer.PageCount(), 3);
  EXPECT_EQ(viewer.Mode(), PdfDisplayMode::Continuous);
  EXPECT_TRUE(Checked(viewer, Control::Continuous));
  EXPECT_EQ(WindowText(viewer.ControlHandle(Control::Continuous)), L"Continous Top/Bottom");

  const auto first = Shown::Of(viewer.ViewerHandle());
  Shoot(frame, "pdf-viewer");
  // The first page's text in the standard font (not embedded) was drawn, in black.
  EXPECT_GT(first.DarkPixels(), 300);

  struct Step {
    const char* name;
    std::function<void()> act;
    int page;
    std::set<std::string> colours;
  };
  // Keys are posted, as typed keys arrive: through the message queue and the loop's pre-translate step.
  auto key = [&](UINT vk) {
    return [&, vk] { PostMessageW(viewer.ViewerHandle(), WM_KEYDOWN, vk, 0); };
  };
  auto click = [&](Control c) { return [&, c] { Click(viewer.ControlHandle(c)); }; };
  const Step steps[] = {
      {"opened at the first page", [] {}, 0, {"red"}},
      {"Next Page scrolls to the second page", click(Control::NextPage), 1, {"green"}},
      {"Last Page", click(Control::LastPage), 2, {"blue"}},
      {"Next Page at the end stays", click(Control::NextPage), 2, {"blue"}},
      {"First Page", click(Control::FirstPage), 0, {"red"}},
      {"Double Page shows two pages side by side", click(Control::DoublePage), 0, {"red", "green"}},
      {"Next Page in double mode: the last page alone", click(Control::NextPage), 2, {"blue"}},
      {"Single Page keeps the current page", click(Control::SinglePage), 2, {"blue"}},
      {"Previous Page", click(Control::PreviousPage), 1, {"green"}},
      {"Page Down", key(VK_NEXT), 2, {"blue"}},
      {"Home", key(VK_HOME), 0, {"red"}},
      {"Continuous again, End",
       [&] {
         Click(viewer.ControlHandle(Control::Continuous));
         PostMessageW(viewer.ViewerHandle(), WM_KEYDOWN, VK_END, 0);
       },
       2,
       {"blue"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ASSERT_TRUE(Serve([&] { return viewer.Settled(); }));
    EXPECT_EQ(viewer.CurrentPage(), step.page);
    EXPECT_EQ(Shown::Of(viewer.ViewerHandle()).PageColours(), step.colours);
  }
  EXPECT_TRUE(Checked(viewer, Control::Continuous));
  EXPECT_FALSE(Checked(viewer, Control::SinglePage));
  EXPECT_LE(viewer.CacheBytes(), viewer.CacheBudget());
}

TEST(PdfViewer, AFileThatCannotBeOpenedShowsTheEnginesWordsAndTheWindowRecovers) {
  FixtureFolder folder;
  PdfViewerWindow viewer(GetModuleHandleW(nullptr));
  struct Case {
    const char* name;
    std::wstring path;
  } cases[] = {
      {"missing", folder.Missing()},
      {"not a PDF", folder.Write(L"garbage.pdf", "This is a text file, not a PDF document.\n")},
      {"empty", folder.Write(L"empty.pdf", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    viewer.Show(c.path, "Broken");
    ASSERT_TRUE(WaitUntil([&] { return viewer.Settled(); }));
    EXPECT_TRUE(IsWindowVisible(viewer.Handle()));
    EXPECT_EQ(viewer.PageCount(), 0);
    EXPECT_EQ(viewer.HeaderText(), L"Broken");
    const std::wstring status = viewer.StatusText();
    EXPECT_NE(status.find(L"cannot be shown"), std::wstring::npos) << w::WideToUtf8(status);
    // The file named, and below it the engine's own text.
    const auto named = status.find(c.path);
    ASSERT_NE(named, std::wstring::npos) << w::WideToUtf8(status);
    EXPECT_GT(status.size(), named + c.path.size() + 5) << w::WideToUtf8(status);
    const auto shown = Shown::Of(viewer.ViewerHandle());
    EXPECT_TRUE(shown.PageColours().empty());
    EXPECT_GT(shown.DarkPixels(), 50);  // the error text is on the screen
  }
  Shown::Of(viewer.Handle()).SaveBmp(L"pdf-viewer-error.bmp");
  viewer.Show(folder.Fixture(), "Fixture");
  ASSERT_TRUE(WaitUntil([&] { return viewer.Settled(); }));
  EXPECT_TRUE(viewer.StatusText().empty());
  EXPECT_EQ(viewer.PageCount(), 3);
  EXPECT_EQ(Shown::Of(viewer.ViewerHandle()).PageColours(), std::set<std::string>{"red"});
}

TEST(PdfViewer, TheWindowAnswersAndNavigatesWhileAPageIsBeingDrawn) {
  auto gate = std::make_shared<FakePdfGate>();
  const std::vector<presentation::PdfPageSize> sizes(4, {300, 400});
  PdfViewerWindow viewer(GetModuleHandleW(nullptr), [&](const std::wstring&) {
    return presentation::PdfOpenResult{std::make_unique<FakePdfDocument>(sizes, gate), {}};
  });
  viewer.Show(L"C:\\held.pdf", "Held");
  ASSERT_TRUE(WaitUntil([&] { return gate->entered.load(); }));

  // Another thread asks the window something; the answer comes while the page is held.
  std::atomic<bool> answered = false;
  std::thread asker([&] {
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(viewer.Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
  });
  const bool replied = WaitUntil([&] { return answered.load(); }, std::chrono::seconds(6));
  asker.join();
  EXPECT_TRUE(replied);
  Click(viewer.ControlHandle(Control::NextPage));
  EXPECT_EQ(viewer.CurrentPage(), 1);
  Click(viewer.ControlHandle(Control::SinglePage));
  EXPECT_EQ(viewer.Mode(), PdfDisplayMode::SinglePage);
  EXPECT_FALSE(viewer.Settled());

  gate->Open();
  ASSERT_TRUE(WaitUntil([&] { return viewer.Settled(); }));
  EXPECT_EQ(viewer.CurrentPage(), 1);
  // Page 2 of the fake is green (0x20A020).
  const auto shown = Shown::Of(viewer.ViewerHandle());
  EXPECT_EQ(shown.PageColours(), std::set<std::string>{"green"});
}

TEST(PdfViewer, ClosingHidesAndTheNextDocumentKeepsTheModeAndTheKeyboardReachesTheControls) {
  FixtureFolder folder;
  PdfViewerWindow viewer(GetModuleHandleW(nullptr));
  viewer.Show(folder.Fixture(), "One");
  ASSERT_TRUE(WaitUntil([&] { return viewer.Settled(); }));
  Click(viewer.ControlHandle(Control::DoublePage));
  Click(viewer.ControlHandle(Control::LastPage));
  ASSERT_TRUE(WaitUntil([&] { return viewer.Settled(); }));

  SendMessageW(viewer.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(viewer.Handle()));
  EXPECT_FALSE(IsWindowVisible(viewer.Handle()));
  EXPECT_EQ(viewer.CacheBytes(), 0u);  // a hidden window holds no pictures

  viewer.Show(folder.Fixture(), "Two");
  ASSERT_TRUE(WaitUntil([&] { return viewer.Settled(); }));
  EXPECT_TRUE(IsWindowVisible(viewer.Handle()));
  EXPECT_EQ(viewer.HeaderText(), L"Two");
  EXPECT_EQ(viewer.Mode(), PdfDisplayMode::DoublePage);
  EXPECT_TRUE(Checked(viewer, Control::DoublePage));
  EXPECT_EQ(viewer.CurrentPage(), 0);
  EXPECT_EQ(Shown::Of(viewer.ViewerHandle()).PageColours(),
            (std::set<std::string>{"red", "green"}));
  Shoot(viewer.Handle(), "pdf-viewer-double");

  // The buttons are reachable from the keyboard: Tab goes from one to the next.
  SetFocus(viewer.ControlHandle(Control::PreviousPage));
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
  PostMessageW(GetFocus(), WM_KEYUP, VK_TAB, 0);
  EXPECT_TRUE(Serve([&] { return GetFocus() == viewer.ControlHandle(Control::NextPage); },
                    std::chrono::seconds(5)));
  // Esc closes (hides) it like the close box.
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(Serve([&] { return !IsWindowVisible(viewer.Handle()); }, std::chrono::seconds(5)));

  viewer.Show(folder.Fixture(), "");  // a message without a title
  ASSERT_TRUE(WaitUntil([&] { return viewer.Settled(); }));
  EXPECT_EQ(viewer.HeaderText(), L"PDF Reader");
}

}  // namespace
}  // namespace corvane::testing
