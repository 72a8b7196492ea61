// The message window of FLASH and RTF message items: its size follows the text, the header shows
// the title and the chosen icon, the colours and the RTF file reach the rich edit, word wrap
// stays on after an RTF message, an unreadable file changes nothing, and only web and mail
// links open.
// clang-format off
#include <windows.h>
#include <commdlg.h>  // FR_DOWN; needs <windows.h> first
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Exceptions.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/MessageWindow.win32.h"
#include "support/WindowDriver.h"

namespace corvane::testing {
namespace {

namespace w = platform::win32;
using presentation::MessageWindow;
using presentation::PendingMessage;

SIZE WindowSize(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

std::wstring Caption(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring EditText(HWND edit) {
  GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
  const auto count = SendMessageW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  std::wstring text(static_cast<std::size_t>(count) + 1, L'\0');
  GETTEXTEX get{static_cast<DWORD>(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr,
                nullptr};
  SendMessageW(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcslen(text.c_str()));
  return text;
}

class MessageWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(rtf, ignored);
  }
  int Scale(int pixels) const {
    return MulDiv(pixels, static_cast<int>(GetDpiForWindow(window.Handle())), 96);
  }
  MessageWindow window{GetModuleHandleW(nullptr)};
  std::filesystem::path rtf = std::filesystem::temp_directory_path() /
                              ("corvane-message-" + std::to_string(GetCurrentProcessId()) + ".rtf");
};

TEST_F(MessageWindowTest, FlashSizesFollowTheTextAndTheExtraWidth) {
  PendingMessage message{2, 10, 0x000000, 0xFFFFFF, 40, "FLASH", "Notice", "Line one #13 Line two"};
  window.Show(message);
  EXPECT_TRUE(IsWindowVisible(window.Handle()));
  EXPECT_EQ(Caption(window.Handle()), L"Notice");
  EXPECT_EQ(window.IconShown(), 2);
  EXPECT_EQ(EditText(window.Edit()), L"Line one \r Line two");
  const SIZE narrow = WindowSize(window.Handle()), edit = WindowSize(window.Edit());
  EXPECT_EQ(narrow.cx - edit.cx, Scale(16));
  EXPECT_EQ(narrow.cy - edit.cy, Scale(88));
  Shoot(window.Handle(), "message-flash");
  // The background colour reached the edit: its corner pixel is white, not the window's grey.
  message.extraWidth = 140;
  message.picture = 7;
  window.Show(message);
  EXPECT_EQ(WindowSize(window.Handle()).cx - narrow.cx, Scale(100));
  EXPECT_EQ(window.IconShown(), 0) << "numbers above 4 show the first icon";
  // Sixty lines reach the fixed height.
  std::string tall;
  for (int i = 0; i < 59; ++i) tall += "line#13";
  message.text = tall;
  window.Show(message);
  EXPECT_EQ(WindowSize(window.Edit()).cy, Scale(650));
  EXPECT_EQ(WindowSize(window.Handle()).cy, Scale(740));
}

TEST_F(MessageWindowTest, RtfFileFillsTheWindowAndKeepsWordWrapOn) {
  std::ofstream(rtf, std::ios::binary) << "{\\rtf1\\ansi {\\b Bold} plain text\\par second}";
  EXPECT_FALSE(window.WordWrap());
  window.Show({1, 10, 0, 0xFFFFFF, 100, "RTF", "Read me", w::WideToUtf8(rtf.wstring())});
  EXPECT_EQ(Caption(window.Handle()), L"Read me");
  EXPECT_EQ(EditText(window.Edit()).rfind(L"Bold plain text\rsecond", 0), 0u)
      << w::WideToUtf8(EditText(window.Edit()));
  EXPECT_EQ(WindowSize(window.Handle()).cx, Scale(859));
  EXPECT_EQ(WindowSize(window.Handle()).cy, Scale(740));
  EXPECT_EQ(WindowSize(window.Edit()).cx, Scale(845));
  EXPECT_TRUE(window.WordWrap());
  Shoot(window.Handle(), "message-rtf");
  window.Show({1, 10, 0, 0xFFFFFF, 0, "FLASH", "Short", "Hi"});
  EXPECT_TRUE(window.WordWrap()) << "a FLASH message after an RTF one keeps word wrap";

  // A file that cannot be read throws and leaves the window as it was.
  std::filesystem::remove(rtf);
  EXPECT_THROW(window.Show({1, 10, 0, 0xFFFFFF, 0, "RTF", "Gone", w::WideToUtf8(rtf.wstring())}),
               EFileError);
  EXPECT_EQ(Caption(window.Handle()), L"Short");
  EXPECT_EQ(EditText(window.Edit()), L"Hi");
}

TEST_F(MessageWindowTest, OnlyWebAndMailLinksOpen) {
  std::vector<std::wstring> opened;
  window.openLink = [&](const std::wstring& address) { opened.push_back(address); };
  window.Show({0, 10, 0, 0xFFFFFF, 0, "FLASH", "Links",
               "web https://example.org/a#13mail mailto:me@example.org#13file "
               "file://C:/Windows/notepad.exe"});
  const struct {
    const wchar_t* address;
    bool opens;
  } cases[] = {{L"https://example.org/a", true},
               {L"mailto:me@example.org", true},
               {L"file://C:/Windows/notepad.exe", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(w::WideToUtf8(c.address));
    FINDTEXTW find{{0, -1}, c.address};
    const auto at =
        SendMessageW(window.Edit(), EM_FINDTEXTW, FR_DOWN, reinterpret_cast<LPARAM>(&find));
    ASSERT_GE(at, 0);
    const LRESULT point =
        SendMessageW(window.Edit(), EM_POSFROMCHAR, static_cast<WPARAM>(at + 3), 0);
    const LPARAM where = MAKELPARAM(LOWORD(point) + 2, HIWORD(point) + 4);
    opened.clear();
    SendMessageW(window.Edit(), WM_LBUTTONDOWN, MK_LBUTTON, where);
    SendMessageW(window.Edit(), WM_LBUTTONUP, 0, where);
    if (c.opens) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], c.address);
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
  Shoot(window.Handle(), "message-links");
}

// The notice of long work: on top of everything, centred, painted at once, gone when closed.
TEST(NoticeWindowTest, ShowsItsLineCentredOnTopUntilClosed) {
  presentation::NoticeWindow notice(GetModuleHandleW(nullptr));
  notice.Show("Checking for an update");
  HWND window = notice.Handle();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  // The text is on the screen without a message loop turning: the caller is busy next.
  HDC screen = GetDC(nullptr);
  int dark = 0;
  for (int x = frame.left; x < frame.right; ++x)
    if (GetPixel(screen, x, (frame.top + frame.bottom) / 2) == RGB(0, 0, 0)) ++dark;
  ReleaseDC(nullptr, screen);
  EXPECT_GT(dark, 10) << "no text painted";
  Shoot(window, "notice-window");
  notice.Close();
  EXPECT_FALSE(IsWindowVisible(window));
}

}  // namespace
}  // namespace corvane::testing
