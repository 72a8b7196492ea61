// The settings window as another process sees it: opened by a startup action, one window however
// often "Options" runs, a choice saved into the registry by clicking the page's own controls,
// the success box, and the window's size kept when it closes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include "e2e/process/Harness.h"
#include "platform/win32/Win32Util.win32.h"
#include "shell/TrayProtocol.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

namespace w = platform::win32;

// The process's settings windows: dialogs titled "Corvane" that hold tabs.
std::vector<HWND> SettingsWindowsOf(DWORD processId) {
  return VisibleWindowsOf(processId, [](HWND window) {
    return WindowClass(window) == "#32770" && WindowText(window) == "Corvane" &&
           FindWindowExW(window, nullptr, L"SysTabControl32", nullptr);
  });
}

// The control with that text anywhere inside the window (pages are child dialogs).
HWND ControlTitled(HWND window, const std::string& text) {
  struct Search {
    std::string text;
    HWND found = nullptr;
  } search{text};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM context) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(context);
        if (WindowText(child) != s.text) return TRUE;
        s.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::optional<DWORD> StoredNumber(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

constexpr wchar_t kCustom[] = L"Software\\corvane64\\Custom";
constexpr wchar_t kSelfCert[] = L"Software\\corvane64\\SelfCert";

TEST(SettingsWindow, OpensOnceSavesTheMenuStyleAndKeepsItsSize) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kCustom);
  RegDeleteTreeW(HKEY_CURRENT_USER, kSelfCert);
  ProgramFolder folder;
  const std::string id = UniqueId("Settings");
  folder.WriteScript(Lines({"[Config]", "ID=" + id, "TrayIconAllRunning=0", "TrayIconSomeRunning=0",
                            "TrayIconNoneRunning=0", "[StartupAction]", "Action: options",
                            "[LeftClickAction]", "Action: options"}));
  CorvaneProcess corvane(folder);
  const HWND main = corvane.WaitUntilLoaded(id);
  ASSERT_NE(main, nullptr) << Describe(corvane);
  std::vector<HWND> windows;
  ASSERT_TRUE(
      WaitUntil([&] { return !(windows = SettingsWindowsOf(corvane.Id())).empty(); }, 20s, 50ms))
      << "the startup action opened no settings window; " << Describe(corvane);
  const HWND settings = windows.front();
  const HWND tabs = FindWindowExW(settings, nullptr, L"SysTabControl32", nullptr);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 12);

  // "Options" again, from the tray icon: still one window.
  PostMessageW(main, shell::kTrayCallbackMessage, shell::kTrayIconId, WM_LBUTTONDOWN);
  SendMessageW(main, WM_NULL, 0, 0);
  EXPECT_EQ(SettingsWindowsOf(corvane.Id()).size(), 1u);

  // The menu style chosen on the Options page and saved.
  const HWND withIcon =
      ControlTitled(settings, "Expert Menu Colors Settings By Ini File With Icon");
  const HWND save = ControlTitled(settings, "Save Options");
  ASSERT_NE(withIcon, nullptr);
  ASSERT_NE(save, nullptr);
  SendMessageW(withIcon, BM_CLICK, 0, 0);
  PostMessageW(save, BM_CLICK, 0, 0);
  const auto box = corvane.WaitForMessageBox(20s);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  EXPECT_EQ(box->text, "Save Options Successfully.");
  EXPECT_EQ(StoredNumber(kCustom, L"StyleMenuItems"), 1u);
  Dismiss(*box);

  // Closed, it keeps its size for the next opening, and "Options" opens a new one.
  SendMessageW(settings, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return SettingsWindowsOf(corvane.Id()).empty(); }, 10s, 50ms));
  EXPECT_TRUE(StoredNumber(kSelfCert, L"Width").has_value());
  PostMessageW(main, shell::kTrayCallbackMessage, shell::kTrayIconId, WM_LBUTTONDOWN);
  EXPECT_TRUE(WaitUntil([&] { return SettingsWindowsOf(corvane.Id()).size() == 1; }, 10s, 50ms));
  QuitAndWait(corvane, id);
  RegDeleteTreeW(HKEY_CURRENT_USER, kCustom);
  RegDeleteTreeW(HKEY_CURRENT_USER, kSelfCert);
}

}  // namespace
}  // namespace corvane::testing::e2e
