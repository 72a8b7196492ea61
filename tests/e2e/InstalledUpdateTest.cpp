// The update loop of an installed release as its user meets it. tests/package/package-under-wine.sh
// installs an older build with its installer, serves a newer build's dist/ over https from a
// server whose root only the Update key's CaBundle setting names, and runs this test against the
// installed corvane.exe on its starter script. Anywhere else it is skipped.
//
//   CORVANE_INSTALLED_EXE   the installed corvane.exe (a Windows path)
//   CORVANE_UPDATE_PAGE     https address of the newer build's update.html
//   CORVANE_UPDATE_ROOTS    the PEM file of the server's root (a Windows path)
//   CORVANE_UPDATE_VERSION  the version the page offers, as its qlVersion says
//   CORVANE_UPDATE_SHA256   the SHA-256 of the installer the page names
//   CORVANE_OTHER_ROOTS     a root that did not issue the server's certificate
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// clang-format off
#include <windows.h>
// clang-format on

#include "e2e/Harness.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/WaitUntil.h"
#include "update/Sha256.h"

namespace corvane::testing::e2e {
namespace {

namespace w = platform::win32;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void WriteSetting(HKEY key, const wchar_t* name, const std::string& value) {
  const std::wstring wide = w::Utf8ToWide(value);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                 static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

// The next box after `previous` has gone (boxes follow one another on the settings window).
std::optional<MessageBoxInfo> NextBox(CorvaneProcess& corvane, HWND previous,
                                      std::chrono::milliseconds timeout = 60s) {
  std::optional<MessageBoxInfo> found;
  WaitUntil(
      [&] {
        for (const auto& box : corvane.MessageBoxes())
          if (box.window != previous && !box.text.empty()) found = box;
        return found.has_value() || !corvane.Running();
      },
      timeout, 20ms);
  return found;
}

void Press(const MessageBoxInfo& box, int button) {
  PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box.window, button)));
  WaitUntil([&] { return !IsWindowVisible(box.window); }, 20s, 20ms);
}

void WantUpdatesFrom(const std::string& roots) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\corvane64\\Update", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  WriteSetting(key, L"PageUrl", Env("CORVANE_UPDATE_PAGE"));
  WriteSetting(key, L"CheckUpdate", "True");
  WriteSetting(key, L"CaBundle", roots);
  RegCloseKey(key);
}

// The settings window from the starter menu's "Settings" (third from the end), and a click on
// its Update page's "Verify Updates".
::testing::AssertionResult VerifyFromSettings(CorvaneProcess& corvane, HWND main, HWND& settings) {
  if (auto chosen = ChooseRightMenuItem(corvane, main, -3); !chosen) return chosen;
  std::vector<HWND> windows;
  if (!WaitUntil([&] { return !(windows = SettingsWindowsOf(corvane.Id())).empty(); }, 30s, 50ms))
    return ::testing::AssertionFailure() << "Settings opened no window; " << Describe(corvane);
  settings = windows.front();
  const HWND verify = ControlTitled(settings, "Verify Updates");
  if (!verify) return ::testing::AssertionFailure() << "no Verify Updates button";
  PostMessageW(verify, BM_CLICK, 0, 0);
  return ::testing::AssertionSuccess();
}

bool HasFolderTree(HWND window) {
  return FindControl(window, [](HWND child) { return WindowClass(child) == "SysTreeView32"; }) !=
         nullptr;
}

TEST(InstalledRelease, FindsDownloadsAndVerifiesTheNewerRelease) {
  const std::string exe = Env("CORVANE_INSTALLED_EXE");
  if (exe.empty()) GTEST_SKIP() << "run by the package tests against an installed build";
  const std::string version = Env("CORVANE_UPDATE_VERSION");
  WantUpdatesFrom(Env("CORVANE_UPDATE_ROOTS"));

  CorvaneProcess corvane(exe, {});
  const std::string id = "Corvane";  // the starter script's identity
  const HWND main = corvane.WaitUntilLoaded(id, 60s);
  ASSERT_NE(main, nullptr) << Describe(corvane);

  // The check at start: over https, the server trusted through the CaBundle roots alone.
  auto box = NextBox(corvane, nullptr);
  ASSERT_TRUE(box.has_value()) << "no update box at start; " << Describe(corvane);
  EXPECT_NE(box->text.find("New Version: " + version + "."), std::string::npos) << box->text;
  Dismiss(*box);
  WaitUntil([&] { return !IsWindowVisible(box->window); }, 20s, 20ms);

  // Verify from the settings window, and the questions a user answers.
  HWND settings = nullptr;
  ASSERT_TRUE(VerifyFromSettings(corvane, main, settings));

  box = NextBox(corvane, box->window);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  ASSERT_NE(box->text.find("Version " + version + " is available"), std::string::npos) << box->text;
  Press(*box, IDYES);
  box = NextBox(corvane, box->window);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  ASSERT_EQ(box->text, "Would you like to read the information file?");
  Press(*box, IDNO);
  // The folder chooser starts at the user's Downloads folder: OK takes it.
  box = NextBox(corvane, box->window);
  ASSERT_TRUE(box.has_value() && HasFolderTree(box->window))
      << (box ? box->text : "no folder chooser; " + Describe(corvane));
  Press(*box, IDOK);
  box = NextBox(corvane, box->window);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  const std::string announce = "Update will be downloaded to ";
  ASSERT_EQ(box->text.rfind(announce, 0), 0u) << box->text;
  const std::string file = box->text.substr(announce.size());
  Dismiss(*box);
  box = NextBox(corvane, box->window);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  if (box->text.find("already exists") != std::string::npos) {
    Press(*box, IDYES);
    box = NextBox(corvane, box->window, 120s);
    ASSERT_TRUE(box.has_value()) << Describe(corvane);
  }
  EXPECT_EQ(box->text, "Update has been downloaded.");
  Dismiss(*box);

  const std::filesystem::path path = w::Utf8ToWide(file);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(update::Sha256Hex(bytes), Env("CORVANE_UPDATE_SHA256")) << file;
  in.close();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);

  SendMessageW(settings, WM_CLOSE, 0, 0);
  QuitAndWait(corvane, id);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane64\\Update");
}

// A server whose certificate does not chain to the roots given (someone else's server under the
// update page's name) is not believed: nothing is read from it, and the user is told why. Runs
// after the test above, so this start is no first of a start cycle and asks nothing by itself.
TEST(InstalledRelease, BelievesNoUpdateServerOutsideItsRoots) {
  const std::string exe = Env("CORVANE_INSTALLED_EXE");
  if (exe.empty()) GTEST_SKIP() << "run by the package tests against an installed build";
  WantUpdatesFrom(Env("CORVANE_OTHER_ROOTS"));
  CorvaneProcess corvane(exe, {});
  const std::string id = "Corvane";
  const HWND main = corvane.WaitUntilLoaded(id, 60s);
  ASSERT_NE(main, nullptr) << Describe(corvane);
  HWND settings = nullptr;
  ASSERT_TRUE(VerifyFromSettings(corvane, main, settings));
  const auto box = NextBox(corvane, nullptr);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  EXPECT_EQ(box->text.rfind("Unable to download data from the web!\r\n", 0), 0u) << box->text;
  EXPECT_NE(box->text.find("trusted root"), std::string::npos) << box->text;
  Dismiss(*box);
  SendMessageW(settings, WM_CLOSE, 0, 0);
  QuitAndWait(corvane, id);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane64\\Update");
}

}  // namespace
}  // namespace corvane::testing::e2e
