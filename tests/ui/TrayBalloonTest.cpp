// The tray icon's balloon on the real notification area: shown by the icon with its title and
// text (long ones cut, not refused), refused for an icon that is not there, and its click told
// apart from the icon's other callback messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Win32Util.win32.h"  // <windows.h> with <shellapi.h>
#include "shell/TrayIcon.win32.h"
#include "support/WaitUntil.h"

namespace corvane::testing {
namespace {

using shell::TrayIcon;
constexpr UINT kCallback = WM_APP + 7;

struct OwnedWindow {
  OwnedWindow()
      : handle(CreateWindowExW(0, L"STATIC", L"tray balloon owner", WS_OVERLAPPED, 0, 0, 10, 10,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  ~OwnedWindow() { DestroyWindow(handle); }
  HWND handle;
};

TEST(TrayBalloon, ShowsByTheIconWithLongTextsCut) {
  OwnedWindow owner;
  ASSERT_NE(owner.handle, nullptr);
  TrayIcon icon(owner.handle, 1, kCallback, LoadIconW(nullptr, IDI_APPLICATION));
  EXPECT_FALSE(icon.ShowBalloon("Not yet", "The icon is not in the notification area."));
  icon.SetTip("Corvane");
  icon.Show();
  ASSERT_TRUE(icon.Shown());

  EXPECT_TRUE(icon.ShowBalloon(std::string(100, 'T'), std::string(400, 'x')));
  EXPECT_TRUE(icon.ShowBalloon("Test database stopped",
                               "The service has returned a service-specific error code.\n"
                               "2027-01-05 04:40:11 [ERROR] InnoDB: unable to lock ./ibdata1"));
  // The balloon is the shell's window, not this process's: `import -window root` shows it
  // while this waits, a capture through GDI here does not.
  WaitUntil([] { return false; }, std::chrono::milliseconds(1500));
  icon.Remove();
  EXPECT_FALSE(icon.ShowBalloon("Gone", "The icon was removed."));
}

TEST(TrayBalloon, TellsTheBalloonClickApartFromTheIconsOtherMessages) {
  const struct {
    LPARAM message;
    bool balloonClick;
  } cases[] = {
      {NIN_BALLOONUSERCLICK, true}, {NIN_BALLOONTIMEOUT, false}, {NIN_BALLOONHIDE, false},
      {NIN_BALLOONSHOW, false},     {WM_LBUTTONUP, false},       {WM_RBUTTONUP, false},
      {WM_LBUTTONDBLCLK, false},    {WM_MOUSEMOVE, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrayIcon::IsBalloonClick(c.message), c.balloonClick) << c.message;
}

}  // namespace
}  // namespace corvane::testing
