// The settings window as another process sees it: opened by a startup action, one window however
// often "Options" runs, a choice saved into the registry by clicking the page's own controls,
// the success box, and the window's size kept when it closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include "e2e/Harness.h"
#include "platform/SecretProtector.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/PromptDialog.win32.h"
#include "settings/SchedulerPage.win32.h"
#include "shell/TrayProtocol.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

namespace w = platform::win32;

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

// The certificate page as a user drives it from another process: a CA made and loaded, a server
// certificate signed by it, the files in bin\certificats beside the program, and a registry
// that keeps no password in clear after the window closed.
TEST(SettingsWindow, CertificatePageMakesACaAndAServerCertificate) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kSelfCert);
  ProgramFolder folder;
  const std::string id = UniqueId("SelfCert");
  folder.WriteScript(Lines({"[Config]", "ID=" + id, "TrayIconAllRunning=0", "TrayIconSomeRunning=0",
                            "TrayIconNoneRunning=0", "[StartupAction]", "Action: options"}));
  CorvaneProcess corvane(folder);
  ASSERT_NE(corvane.WaitUntilLoaded(id), nullptr) << Describe(corvane);
  std::vector<HWND> windows;
  ASSERT_TRUE(
      WaitUntil([&] { return !(windows = SettingsWindowsOf(corvane.Id())).empty(); }, 20s, 50ms))
      << Describe(corvane);
  const HWND settings = windows.front();
  // The ids of the page's controls (settings/SelfCertPage.win32.h).
  enum : int {
    kCommonName = 310,
    kKeyPassword = 312,
    kKeyType1024 = 330,
    kKeyType2048 = 331,
    kCaCertFile = 370,
    kCaPassword = 374,
    kLoadCa = 376,
    kOwnCaLabel = 378,
    kCreateCa = 379,
    kCreateServer = 380
  };
  const auto control = [&](int controlId) {
    const HWND found = ControlWithId(settings, controlId);
    EXPECT_NE(found, nullptr) << controlId;
    return found;
  };
  const auto set = [&](int controlId, const std::string& text) {
    SendMessageW(control(controlId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(w::Utf8ToWide(text).c_str()));
  };
  const auto click = [&](int controlId) {
    const HWND button = control(controlId);
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  };
  const auto outcome = [&] {
    const auto box = corvane.WaitForMessageBox(120s);
    if (!box) return std::string("no box; ") + Describe(corvane);
    Dismiss(*box);
    return box->text;
  };
  const std::string password = "p&ss > \"word\"";
  set(kCommonName, "Process Test CA");
  set(kKeyPassword, password);
  SendMessageW(control(kKeyType2048), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(control(kKeyType1024), BM_SETCHECK, BST_CHECKED, 0);
  click(kCreateCa);
  EXPECT_EQ(outcome(), "CA certificate created successfully");
  const std::string certificates = folder.Path() + "bin\\certificats\\";
  EXPECT_TRUE(folder.ReadFile("bin\\certificats\\Process_Test_CA.pfx").has_value());

  set(kCaCertFile, certificates + "Process_Test_CA.pfx");
  set(kCaPassword, password);
  click(kLoadCa);
  EXPECT_TRUE(WaitUntil(
      [&] { return WindowText(control(kOwnCaLabel)).find("Process Test CA") != std::string::npos; },
      20s, 50ms))
      << WindowText(control(kOwnCaLabel));

  set(kCommonName, "Local.Site.Test");
  click(kCreateServer);
  EXPECT_EQ(outcome(), "SSL certificate created successfully");
  for (const char* name : {"local.site.test-certonly.pem", "local.site.test-privatekey.pem",
                           "local.site.test-inters.pem"})
    EXPECT_TRUE(folder.ReadFile(std::string("bin\\certificats\\") + name).has_value()) << name;

  SendMessageW(settings, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return SettingsWindowsOf(corvane.Id()).empty(); }, 10s, 50ms));
  // Every value of the key, as bytes: the password is in none of them, as UTF-16 or UTF-8.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSelfCert, 0, KEY_READ, &key), ERROR_SUCCESS);
  const std::wstring widePassword = w::Utf8ToWide(password);
  const std::string utf16(reinterpret_cast<const char*>(widePassword.data()),
                          widePassword.size() * 2);
  int values = 0;
  std::optional<std::string> protectedPassword;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      break;
    std::string bytes(size, '\0');
    nameLength = 256;
    RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                  &size);
    ++values;
    EXPECT_EQ(bytes.find(utf16), std::string::npos) << w::WideToUtf8(name);
    EXPECT_EQ(bytes.find(password), std::string::npos) << w::WideToUtf8(name);
    if (std::wstring(name) == L"PrivKeyPassword_Protected") {
      // The user's own DPAPI blob: this process, the same user, gets the password back.
      EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
      protectedPassword = platform::CreateUserSecretProtector()->Unprotect(
          std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    }
  }
  RegCloseKey(key);
  EXPECT_GE(values, 32);
  EXPECT_EQ(protectedPassword, password);
  QuitAndWait(corvane, id);
  RegDeleteTreeW(HKEY_CURRENT_USER, kSelfCert);
}

// The Scheduler page of corvane.exe against Wine's own Task Scheduler, driven from outside:
// "New sub-folder" on the root asks for the name in the prompt; OK creates the folder in the
// scheduler, Cancel creates nothing.
TEST(SettingsWindow, SchedulerPageCreatesAFolderInTheScheduler) {
  auto scheduler = platform::CreateSystemTaskScheduler();
  const std::string name = "CorvaneOut" + std::to_string(GetCurrentProcessId()) + "_" +
                           std::to_string(GetTickCount64() % 100000);
  ProgramFolder folder;
  const std::string id = UniqueId("Scheduler");
  folder.WriteScript(Lines({"[Config]", "ID=" + id, "TrayIconAllRunning=0", "TrayIconSomeRunning=0",
                            "TrayIconNoneRunning=0", "[StartupAction]", "Action: options"}));
  CorvaneProcess corvane(folder);
  ASSERT_NE(corvane.WaitUntilLoaded(id), nullptr) << Describe(corvane);
  std::vector<HWND> windows;
  ASSERT_TRUE(
      WaitUntil([&] { return !(windows = SettingsWindowsOf(corvane.Id())).empty(); }, 20s, 50ms))
      << Describe(corvane);
  constexpr int kTree = settings::SchedulerPage::kTree;
  constexpr int kNewSubFolder = settings::SchedulerPage::kNewSubFolder;
  constexpr int kPromptEdit = presentation::kPromptEditId;
  const HWND tree = ControlWithId(windows.front(), kTree);
  ASSERT_NE(tree, nullptr);
  const HWND page = GetParent(tree);
  ShowWindow(page, SW_SHOW);  // as its tab does: the page lists the scheduler when first shown
  const auto folders = [&] { return scheduler->Subfolders("\\"); };
  const auto has = [&] {
    const auto names = folders();
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const auto prompt = [&] {
    HWND found = nullptr;
    WaitUntil(
        [&] {
          const auto dialogs = VisibleWindowsOf(corvane.Id(), [&](HWND window) {
            return WindowClass(window) == "#32770" && GetDlgItem(window, kPromptEdit) != nullptr;
          });
          if (!dialogs.empty()) found = dialogs.front();
          return found != nullptr;
        },
        20s, 50ms);
    return found;
  };
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(kNewSubFolder, 0), 0);
    const HWND dialog = prompt();
    ASSERT_NE(dialog, nullptr) << Describe(corvane);
    SendMessageW(GetDlgItem(dialog, kPromptEdit), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(w::Utf8ToWide(name).c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
    if (ok) {
      EXPECT_TRUE(WaitUntil(has, 20s, 100ms)) << Describe(corvane);
    } else {
      EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 10s, 50ms));
      EXPECT_FALSE(has());
    }
  }
  EXPECT_TRUE(corvane.MessageBoxes().empty());
  QuitAndWait(corvane, id);
  if (has()) scheduler->DeleteFolder("\\" + name);
  EXPECT_FALSE(has());
}

}  // namespace
}  // namespace corvane::testing::e2e
