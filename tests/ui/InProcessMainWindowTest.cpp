// The main window and the main form created inside this process on a script in a temporary
// folder: the window title, the tray icon and its hint, the pop-up menus built from the script,
// a chosen item, the icon following a real service, the splash and wait screens.
// clang-format off
#include <windows.h>
#include <commdlg.h>  // FR_DOWN; needs <windows.h> first
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/IniFile.h"
#include "fakes/FakeElevation.h"
#include "fakes/FakeTaskScheduler.h"
#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/UpdateInformationWindow.win32.h"
#include "settings/NetworkDialog.win32.h"
#include "settings/SettingsWindow.win32.h"
#include "settings/UpdatePage.win32.h"
#include "shell/BusyScreens.win32.h"
#include "shell/MainForm.h"
#include "shell/MainWindow.win32.h"
#include "shell/PopupMenu.win32.h"
#include "shell/SplashStatus.h"
#include "shell/Startup.h"
#include "shell/TrayProtocol.h"
#include "support/FakeSystemDialogs.h"
#include "support/GdiObjects.h"
#include "support/InProcessProgram.h"
#include "support/LocalHttpServer.h"
#include "support/ScreenShot.h"
#include "support/ServedAsHttps.h"
#include "support/ServiceFixture.h"
#include "support/WaitUntil.h"
#include "support/WindowDriver.h"
#include "ui/Controls.win32.h"
#include "ui/MessageLoop.win32.h"
#include "update/Sha256.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
namespace w = platform::win32;
using shell::MainWindow;
using shell::PopupMenu;

// What a user sees of the update's information window, and the button they press, from a timer
// that fires inside the window's own modal loop.
struct InformationVisit {
  int press = IDOK;
  bool seen = false;
  std::wstring caption;
  SIZE client{};
  UINT dpi = 96;
  bool ownerDisabled = false;
};
InformationVisit* informationVisit = nullptr;

void CALLBACK VisitInformationWindow(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND window = FindWindowBy({L"", false, presentation::kUpdateInfoWindowClass, Among::AnyProcess});
  if (!window || !informationVisit) return;
  KillTimer(nullptr, timer);
  InformationVisit& visit = *informationVisit;
  visit.seen = true;
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, 256);
  visit.caption = caption;
  RECT client{};
  GetClientRect(window, &client);
  visit.client = {client.right, client.bottom};
  visit.dpi = GetDpiForWindow(window);
  HWND owner = GetWindow(window, GW_OWNER);
  visit.ownerDisabled = owner && !IsWindowEnabled(owner);
  Shoot(window, "update-information");
  Press(window, visit.press);
}

std::string UniqueId() {
  static std::atomic<int> counter{0};
  return "InProc_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
}

// A folder of its own for the script, the program INI file and the pictures.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() / w::Utf8ToWide("corvane-e2e-" + UniqueId());
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const {
    return w::WideToUtf8((path_ / w::Utf8ToWide(name)).wstring());
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / w::Utf8ToWide(name), std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

// A 24-bit bitmap of `count` 16x16 images: image i is a square of colours[i] inside a magenta
// frame; magenta (the bottom-left pixel) is the transparent colour.
void WriteStrip(const std::string& path, const std::vector<COLORREF>& colours) {
  const int width = 16 * static_cast<int>(colours.size()), height = 16;
  const int stride = (width * 3 + 3) & ~3;
  std::string pixels(static_cast<std::size_t>(stride * height), '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int inner = x % 16;
      const bool frame = inner < 3 || inner > 12 || y < 3 || y > 12;
      const COLORREF c = frame ? RGB(255, 0, 255) : colours[static_cast<std::size_t>(x / 16)];
      char* p = &pixels[static_cast<std::size_t>(y * stride + x * 3)];
      p[0] = static_cast<char>(GetBValue(c));
      p[1] = static_cast<char>(GetGValue(c));
      p[2] = static_cast<char>(GetRValue(c));
    }
  }
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biSizeImage = static_cast<DWORD>(pixels.size());
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + info.biSizeImage;
  std::ofstream out(fs::path(w::Utf8ToWide(path)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out << pixels;
}

// A 16x16, 32-bit icon file of one colour, opaque.
void WriteIcon(const std::string& path, COLORREF colour) {
  constexpr int kSide = 16;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = kSide;
  info.biHeight = kSide * 2;  // the colour rows and the mask rows
  info.biPlanes = 1;
  info.biBitCount = 32;
  std::string pixels;
  for (int i = 0; i < kSide * kSide; ++i) {
    pixels += static_cast<char>(GetBValue(colour));
    pixels += static_cast<char>(GetGValue(colour));
    pixels += static_cast<char>(GetRValue(colour));
    pixels += static_cast<char>(0xFF);
  }
  const std::string mask(static_cast<std::size_t>(kSide * 4), '\0');  // 32-bit rows, all shown
  const auto bytes = static_cast<std::uint32_t>(sizeof info + pixels.size() + mask.size());
  const std::uint16_t head[3] = {0, 1, 1};  // reserved, icon, one image
  struct {
    std::uint8_t width = kSide, height = kSide, colours = 0, reserved = 0;
    std::uint16_t planes = 1, bits = 32;
  } entry;
  const std::uint32_t offset = 6 + 16;
  std::ofstream out(fs::path(w::Utf8ToWide(path)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  out.write(reinterpret_cast<const char*>(&entry), 8);
  out.write(reinterpret_cast<const char*>(&bytes), 4);
  out.write(reinterpret_cast<const char*>(&offset), 4);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out << pixels << mask;
}

// The colour in the middle of an icon as it draws on white.
COLORREF IconCentre(HICON icon) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 16, 16};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
  const COLORREF centre = GetPixel(dc, 8, 8);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return centre;
}

// corvane.exe's start, minus the splash: the main window and the main form on `script`, which
// is written to script.ini in `folder` and passed with -scriptfile=. Error boxes are recorded.
struct Program {
  Program(const TempFolder& folder, const std::string& script)
      : environment({"-scriptfile=" + folder.File("script.ini")}, folder.File("corvane.exe")),
        window(GetModuleHandleW(nullptr)) {
    folder.Write("script.ini", script);
    form.emplace(window, system.seams);
    window.SetForm(&*form);
    window.OnErrorBox = [this](const std::string& text) { errors.push_back(text); };
    form->Create();
  }
  ~Program() {
    window.SetForm(nullptr);
    form.reset();
  }
  std::wstring Title() const {
    wchar_t text[256] = {};
    GetWindowTextW(window.Handle(), text, 256);
    return text;
  }

  TestEnvironment environment;
  SystemSeams system{environment};
  MainWindow window;
  std::optional<TMainForm> form;
  std::vector<std::string> errors;
};

// One row of a built menu as the user would see it.
struct MenuRow {
  std::string caption;
  bool separator = false, grayed = false, glyph = false;
  int children = -1;  // -1: no submenu
  bool operator==(const MenuRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const MenuRow& row) {
  return out << "{\"" << row.caption << "\" sep=" << row.separator << " grayed=" << row.grayed
             << " glyph=" << row.glyph << " children=" << row.children << "}";
}

// Every item is owner-drawn and keeps its caption as its menu string.
std::vector<MenuRow> Rows(const PopupMenu& popup, HMENU menu) {
  std::vector<MenuRow> rows;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING | MIIM_BITMAP;
    info.dwTypeData = text;
    info.cch = 255;
    EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
    MenuRow row;
    row.separator = (info.fType & MFT_SEPARATOR) != 0;
    row.caption = row.separator ? "" : w::WideToUtf8(text);
    row.grayed = (info.fState & MFS_GRAYED) != 0;
    EXPECT_NE(info.fType & MFT_OWNERDRAW, 0u) << i;
    row.glyph = popup.GlyphAt(menu, i) >= 0;
    row.children = info.hSubMenu ? GetMenuItemCount(info.hSubMenu) : -1;
    rows.push_back(row);
  }
  return rows;
}

// The command id of the item with that caption in the top level of the menu.
UINT CommandOf(HMENU menu, const std::wstring& caption) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    if (caption == text) return GetMenuItemID(menu, i);
  }
  return 0;
}

// A script must name a tray icon; without an image list the number shows the program's icon.
std::string Config(const std::string& id, const std::string& more = {}) {
  const bool hasIcon = more.find("TrayIcon") != std::string::npos;
  return "[Config]\nID=" + id + "\n" +
         (hasIcon ? "" : "TrayIconAllRunning=0\nTrayIconSomeRunning=0\nTrayIconNoneRunning=0\n") +
         more;
}

TEST(InProcessMainWindow, TitleTrayIconAndHint) {
  TempFolder folder;
  const std::string id = UniqueId();
  Program program(folder, Config(id, "ServiceCheckInterval=60\n") +
                              "[Messages]\nNoneRunningHint=Nothing of %t runs\n");
  EXPECT_TRUE(program.errors.empty()) << program.errors.front();
  EXPECT_EQ(program.Title(), w::Utf8ToWide("Corvane[" + id + "]"));

  wchar_t cls[64] = {};
  GetClassNameW(program.window.Handle(), cls, 64);
  EXPECT_STREQ(cls, shell::kMainWindowClass);
  EXPECT_FALSE(IsWindowVisible(program.window.Handle()));
  EXPECT_TRUE(GetWindowLongPtrW(program.window.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

  EXPECT_TRUE(program.window.TrayIconShown());
  EXPECT_NE(program.window.TrayIconHandle(), nullptr);
  EXPECT_EQ(program.window.TrayTip(), L"Nothing of 0 runs");
}

TEST(InProcessMainWindow, LongHintIsCutForTheNotificationArea) {
  TempFolder folder;
  std::string hint(100, 'a');
  hint += "\xF0\x9F\x98\x80";  // one character outside the BMP: a surrogate pair at 127/128
  hint += std::string(40, 'b');
  hint = std::string(26, 'x') + hint;
  // With a byte-order mark, so the script is read as UTF-8.
  Program program(folder, "\xEF\xBB\xBF" + Config(UniqueId(), "ServiceCheckInterval=60\n") +
                              "[Messages]\nNoneRunningHint=" + hint + "\n");
  const std::wstring tip = program.window.TrayTip();
  ASSERT_EQ(tip.size(), 126u);  // the pair did not fit whole and was left out
  EXPECT_EQ(tip.back(), L'a');
}

TEST(InProcessMainWindow, SecondInstanceOfAnIdentityIsRefused) {
  TempFolder first, second;
  const std::string id = UniqueId();
  Program running(first, Config(id));
  Program refused(second, Config(id));
  EXPECT_FALSE(running.window.TerminationRequested());
  EXPECT_TRUE(refused.window.TerminationRequested());
  EXPECT_FALSE(refused.window.TrayIconShown());
  EXPECT_EQ(refused.Title(), L"Corvane");
}

TEST(InProcessMainWindow, QuitSwitchClosesTheInstanceWithThatTitle) {
  TempFolder folder;
  const std::string id = UniqueId();
  Program program(folder, Config(id));
  EXPECT_EQ(CloseRunningInstance(""), platform::QuitOutcome::NoInstance);
  EXPECT_EQ(CloseRunningInstance(id + "x"), platform::QuitOutcome::NoInstance);
  EXPECT_TRUE(program.window.TrayIconShown());

  // The instance is this very process, which cannot end while it waits: its window going is
  // all there is to see.
  EXPECT_EQ(CloseRunningInstance(id, std::chrono::seconds(8), std::chrono::milliseconds(0)),
            platform::QuitOutcome::Closed);
  EXPECT_EQ(program.window.Handle(), nullptr);
  EXPECT_TRUE(program.window.TerminationRequested());
  EXPECT_FALSE(program.window.TrayIconShown());
  MSG message;  // the close also ended the message loop
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

class InProcessMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteStrip(folder.File("strip.bmp"), {RGB(200, 0, 0), RGB(0, 160, 0)});
    program.emplace(folder,
                    Config(UniqueId(), "ImageList=" + folder.File("strip.bmp") + "\n") +
                        "[Services]\nName: CorvaneNoSuchService_InProc\n"
                        "[Menu.Right]\n"
                        "Type: item; Caption: &Run missing; Glyph: 1; Action: run; "
                        "FileName: CorvaneNoSuchProgram_InProc.exe\n"
                        "Type: separator; Caption: Tools\n"
                        "Type: submenu; Caption: More; Glyph: 0; SubMenu: More.Menu\n"
                        "Type: item; Caption: Start it; Action: service; "
                        "Service: CorvaneNoSuchService_InProc; ServiceAction: startresume\n"
                        "Type: item; Caption: E&xit; Action: exit\n"
                        "[More.Menu]\n"
                        "Type: item; Caption: One; Action: run; FileName: one.exe\n"
                        "Type: item; Caption: Two; Glyph: 0; Action: run; FileName: two.exe\n"
                        "Type: item; Caption: Three; Action: run; FileName: three.exe\n"
                        "[Menu.Left]\n"
                        "Type: item; Caption: Left only; Action: run; FileName: x.exe\n");
  }
  PopupMenuModel& Right() { return program->form->Model().rightMenu; }

  TempFolder folder;
  std::optional<Program> program;
};

TEST_F(InProcessMenu, ItemsAreBuiltFromTheScript) {
  ASSERT_TRUE(program->errors.empty()) << program->errors.front();
  ASSERT_EQ(program->window.AttachedMenu(TrayMouseButton::Right), &Right());
  program->form->LeftRightClickPopupPopup(Right());
  auto menu = program->window.BuildMenu(Right(), TrayMouseButton::Right);
  const std::vector<MenuRow> expected = {
      {"&Run missing", false, false, true, -1},
      {"", true, false, false, -1},
      {"More", false, false, true, 3},
      {"Start it", false, true, false, -1},  // its service is not installed
      {"E&xit", false, false, false, -1},
  };
  EXPECT_EQ(Rows(*menu, menu->Handle()), expected);

  HMENU more = GetSubMenu(menu->Handle(), 2);
  const std::vector<MenuRow> expectedMore = {
      {"One", false, false, false, -1},
      {"Two", false, false, true, -1},
      {"Three", false, false, false, -1},
  };
  EXPECT_EQ(Rows(*menu, more), expectedMore);

  // Every action item has its own command, leading back to the model's item.
  EXPECT_EQ(menu->ItemForCommand(GetMenuItemID(more, 1)), Right().Items()[2]->Children[1].get());
  EXPECT_EQ(menu->ItemForCommand(CommandOf(menu->Handle(), L"E&xit")), Right().Items()[4].get());
  EXPECT_EQ(menu->ItemForCommand(0), nullptr);
  EXPECT_EQ(menu->ItemForCommand(999), nullptr);
}

TEST_F(InProcessMenu, GlyphIsDrawnWithItsTransparency) {
  program->form->LeftRightClickPopupPopup(Right());
  auto menu = program->window.BuildMenu(Right(), TrayMouseButton::Right);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoW(menu->Handle(), 0, TRUE, &info));
  ASSERT_EQ(menu->GlyphAt(menu->Handle(), 0), 1);

  // The owner window's WM_DRAWITEM for the first item, 24 pixels high.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 200, 24);
  HGDIOBJ old = SelectObject(dc, canvas);
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_MENU;
  draw.itemData = info.dwItemData;
  draw.rcItem = RECT{0, 0, 200, 24};
  draw.hDC = dc;
  EXPECT_TRUE(menu->Draw(draw));
  const auto& look = menu->Look();
  const int left = (look.bar.visible ? presentation::Scaled(look, look.bar.width) : 0) + 11;
  // The glyph is 16 pixels square, centred on the item's height.
  EXPECT_EQ(GetPixel(dc, left, 4), GetPixel(dc, left - 4, 4)) << "the magenta frame is transparent";
  EXPECT_EQ(GetPixel(dc, left + 8, 12), RGB(0, 160, 0)) << "glyph 1 is green";
  draw.itemData = 0;
  EXPECT_FALSE(menu->Draw(draw));
  EXPECT_TRUE(menu->Problems().empty());
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST_F(InProcessMenu, ChosenItemRunsAndItsErrorIsReported) {
  program->form->LeftRightClickPopupPopup(Right());
  MenuItem* item = nullptr;
  {
    auto menu = program->window.BuildMenu(Right(), TrayMouseButton::Right);
    item = menu->ItemForCommand(CommandOf(menu->Handle(), L"&Run missing"));
  }
  ASSERT_NE(item, nullptr);
  program->form->SelectMenuItem(*item);
  ASSERT_EQ(program->errors.size(), 1u);
  EXPECT_EQ(program->errors[0].rfind("Could not execute menu item (internal error)\r\n[", 0), 0u)
      << program->errors[0];
}

TEST_F(InProcessMenu, ExitItemEndsTheProgram) {
  program->form->LeftRightClickPopupPopup(Right());
  auto menu = program->window.BuildMenu(Right(), TrayMouseButton::Right);
  MenuItem* item = menu->ItemForCommand(CommandOf(menu->Handle(), L"E&xit"));
  ASSERT_NE(item, nullptr);
  program->form->SelectMenuItem(*item);
  EXPECT_TRUE(program->window.TerminationRequested());
  EXPECT_TRUE(program->errors.empty());
}

// The visible pop-up menu window of this process (another program's menu may be open too).
HWND OwnOpenMenu() { return FindWindowBy({L"", false, L"#32768", Among::ThisProcess}); }

// While the menu is open (the menu's own loop dispatches our timers): take a picture of it,
// then pick its first item with the keyboard. A later timer closes it in any case.
struct OpenMenuProbe {
  static inline bool captured = false;
  static void CALLBACK PickFirst(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND popup = OwnOpenMenu();
    if (!popup) return;  // not shown yet: the next tick looks again
    KillTimer(nullptr, timer);
    RECT area;
    GetWindowRect(popup, &area);
    InflateRect(&area, 8, 8);
    ShootArea(area, "e2e-menu");
    captured = true;
    PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
  }
  static void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    EndMenu();
  }
};

TEST_F(InProcessMenu, TrayReleaseOpensTheMenuAndRunsTheChosenItem) {
  SetCursorPos(200, 200);
  UINT_PTR pick = 0, giveUp = 0;
  program->window.OnMenuBuilt = [&](PopupMenu&) {
    pick = SetTimer(nullptr, 0, 500, &OpenMenuProbe::PickFirst);
    giveUp = SetTimer(nullptr, 0, 8000, &OpenMenuProbe::GiveUp);
  };
  SendMessageW(program->window.Handle(), shell::kTrayCallbackMessage, shell::kTrayIconId,
               WM_RBUTTONDOWN);
  SendMessageW(program->window.Handle(), shell::kTrayCallbackMessage, shell::kTrayIconId,
               WM_RBUTTONUP);
  KillTimer(nullptr, pick);
  KillTimer(nullptr, giveUp);
  EXPECT_TRUE(OpenMenuProbe::captured) << "the menu did not open";
  ASSERT_EQ(program->errors.size(), 1u) << "the first item did not run";
  EXPECT_NE(program->errors[0].find("Could not execute menu item"), std::string::npos);
}

// The appearance values of every program whose executable is corvane.exe, as the tests' programs
// are: each test of the menus' look starts and ends without them.
constexpr wchar_t kAppearanceKey[] = L"Software\\corvane64\\Custom";
void ForgetAppearance() { RegDeleteTreeW(HKEY_CURRENT_USER, kAppearanceKey); }
void SetAppearance(const wchar_t* name, DWORD value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kAppearanceKey, name, REG_DWORD, &value, sizeof value);
}
void SetAppearance(const wchar_t* name, const std::wstring& text) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kAppearanceKey, name, REG_SZ, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// What a test of an open menu wants done inside the menu's loop, by timers, with the menu's
// handle; the menu is closed afterwards in any case.
struct MenuSession {
  static inline std::function<void(HWND popup)> step;
  static inline int steps = 0;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND popup = OwnOpenMenu();
    if (!popup) return;
    if (steps-- > 0) {
      step(popup);
      return;
    }
    KillTimer(nullptr, timer);
    EndMenu();
  }
};

// Opens the right menu through the tray icon; `step` runs `steps` times, a timer tick apart,
// while it is open.
void OpenRightMenu(Program& program, int steps, std::function<void(HWND)> step, UINT interval = 150,
                   std::function<void(PopupMenu&)> built = {}) {
  MenuSession::step = std::move(step);
  MenuSession::steps = steps;
  UINT_PTR tick = 0, giveUp = 0;
  program.window.OnMenuBuilt = [&](PopupMenu& menu) {
    if (built) built(menu);
    tick = SetTimer(nullptr, 0, interval, &MenuSession::Tick);
    giveUp = SetTimer(nullptr, 0, 20000, &OpenMenuProbe::GiveUp);
  };
  SendMessageW(program.window.Handle(), shell::kTrayCallbackMessage, shell::kTrayIconId,
               WM_RBUTTONUP);
  KillTimer(nullptr, tick);
  KillTimer(nullptr, giveUp);
  program.window.OnMenuBuilt = nullptr;
}

class InProcessMenuLook : public ::testing::Test {
 protected:
  void SetUp() override { ForgetAppearance(); }
  void TearDown() override {
    program.reset();
    ForgetAppearance();
  }
  void Start() {
    program.emplace(folder,
                    Config(UniqueId(), "ServiceCheckInterval=60\n") +
                        "[Menu.Right.Settings]\nBarVisible=yes\nBarWidth=24\n"
                        "BarGradientStart=$000000FF\nBarGradientEnd=$00FF0000\n"
                        "BarGradientStyle=VERTICAL\nSeparatorsSeparatorStyle=caption\n"
                        "SeparatorsGradientStart=$0000C800\nSeparatorsGradientEnd=$0000C800\n"
                        "[Menu.Right]\n"
                        "Type: item; Caption: First; Action: run; FileName: one.exe\n"
                        "Type: separator; Caption: Band\n"
                        "Type: item; Caption: Second; Action: run; FileName: two.exe\n"
                        "Type: item; Caption: Two #13 lines; Action: run; FileName: three.exe\n"
                        "Type: item; Caption: Last; Action: run; FileName: four.exe\n");
    ASSERT_TRUE(program->errors.empty()) << program->errors.front();
    // The custom style's values, in the same colours as the script's where both apply.
    SetAppearance(L"ReadRightColorBarStart", 0x0000FF);
    SetAppearance(L"ReadRightColorBarEnd", 0xFF0000);
    SetAppearance(L"RightStyleBar", 1);
    SetAppearance(L"ReadSpinEditRightBarWidth", 24);
    SetAppearance(L"RightCaptionBarText", L"");
    SetAppearance(L"GradientSeparatorStart", L"$0000C800");
    SetAppearance(L"GradientSeparatorEnd", L"$0000C800");
    SetAppearance(L"ColorBckgStart", L"$00C8C8C8");
    SetAppearance(L"ColorBckgEnd", L"$00C8C8C8");
    SetAppearance(L"HColorStart", L"$00FF00FF");
    SetAppearance(L"HColorEnd", L"$00FF00FF");
  }
  TempFolder folder;
  std::optional<Program> program;
};

TEST_F(InProcessMenuLook, EachMenuStylePaintsWhereItsPlanSays) {
  Start();
  const auto similar = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) < 12 &&
           std::abs(GetGValue(a) - GetGValue(b)) < 12 && std::abs(GetBValue(a) - GetBValue(b)) < 12;
  };
  const struct {
    int style;
    COLORREF highlight, background;
  } cases[] = {
      {2, RGB(255, 0, 255), RGB(200, 200, 200)},
      {1, RGB(0, 0x78, 0xD7), GetSysColor(COLOR_MENU)},
      {0, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_MENU)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("menu style " + std::to_string(c.style));
    SetAppearance(L"StyleMenuItems", static_cast<DWORD>(c.style));
    HMENU menu = nullptr;
    RECT item[5] = {};
    COLORREF barTop = 0, barBottom = 0, band = 0, highlight = 0, background = 0;
    int highlighted = 0;
    OpenRightMenu(
        *program, 2,
        [&](HWND popup) {
          if (highlighted++ == 0) {
            PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);  // the first item
            return;
          }
          UpdateWindow(popup);
          for (int i = 0; i < 5; ++i)
            GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &item[i]);
          HDC screen = GetDC(nullptr);
          barTop = GetPixel(screen, item[0].left + 4, item[0].top + 1);
          barBottom = GetPixel(screen, item[4].left + 4, item[4].bottom - 2);
          band = GetPixel(screen, item[1].left + 24 + 3, item[1].top + 2);
          highlight = GetPixel(screen, item[0].left + 24 + 20, item[0].top + 4);
          background = GetPixel(screen, item[2].left + 24 + 4, item[2].top + 4);
          ReleaseDC(nullptr, screen);
        },
        150, [&](PopupMenu& built) { menu = built.Handle(); });
    ASSERT_NE(menu, nullptr) << "the menu did not open";
    EXPECT_GT(GetRValue(barTop), 200) << std::hex << barTop;  // the bar starts red at the top
    EXPECT_LT(GetBValue(barTop), 60) << std::hex << barTop;
    EXPECT_GT(GetBValue(barBottom), 200) << std::hex << barBottom;  // and ends blue
    EXPECT_LT(GetRValue(barBottom), 60) << std::hex << barBottom;
    EXPECT_EQ(band, RGB(0, 200, 0)) << std::hex << band;
    EXPECT_TRUE(similar(highlight, c.highlight)) << std::hex << highlight;
    EXPECT_TRUE(similar(background, c.background)) << std::hex << background;
    // The multi-line item is two items high, less the margins they share.
    const int one = item[2].bottom - item[2].top;
    EXPECT_EQ(item[3].bottom - item[3].top, 2 * one - 10);
    EXPECT_TRUE(program->errors.empty()) << program->errors.front();
  }
}

TEST_F(InProcessMenuLook, OpeningTheMenuAgainAndAgainLeaksNoGdiObjects) {
  Start();
  int painted = 0;
  const auto open = [&](int times) {
    for (int i = 0; i < times; ++i) {
      OpenRightMenu(
          *program, 1,
          [&](HWND popup) {
            UpdateWindow(popup);
            ++painted;
          },
          10);
    }
  };
  open(5);
  const unsigned afterFive = GdiObjectCount();
  open(495);
  // A leak of one object per opening would show as hundreds; Wine's own caches (stock objects
  // made on first use, a DC of its DC cache) may move the count by one or two.
  EXPECT_LE(GdiObjectCount(), afterFive + 2) << "after 5 openings: " << afterFive;
  EXPECT_EQ(painted, 500) << "some openings did not show the menu";
  EXPECT_TRUE(program->errors.empty()) << program->errors.front();
}

// The settings window as "Options" opens it: one window for two "Options", the twelve tabs in
// order, a choice saved into the registry through the page's own controls, and the flags and
// placement after it closes.
class InProcessSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetAppearance();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane64\\SelfCert");
    program.emplace(folder, Config(UniqueId(), "ServiceCheckInterval=60\n") +
                                "[Menu.Right]\nType: item; Caption: Options; Action: options\n");
    ASSERT_TRUE(program->errors.empty()) << program->errors.front();
    dialogs.onShow = [this](const ui::Notice& notice) {
      messages.push_back(FakeSystemDialogs::Written(notice));
    };
    program->window.SettingsDialogs = &dialogs;
  }
  void TearDown() override {
    program.reset();
    ForgetAppearance();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane64\\SelfCert");
  }
  void Options() {
    MenuItem& item = *program->form->Model().rightMenu.Items().at(0);
    program->form->SelectMenuItem(item);
  }
  // A click on a page's control as the user gives it.
  void Click(settings::PageId page, int id, WORD notification = BN_CLICKED) {
    ASSERT_NE(id, 0);
    testing::Click(program->window.Settings()->Page(page), id, notification);
  }
  static std::optional<DWORD> StoredNumber(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    return value;
  }
  TempFolder folder;
  FakeSystemDialogs dialogs;
  std::optional<Program> program;
  std::vector<std::string> messages;
};

TEST_F(InProcessSettings, OptionsOpensOneWindowWhoseSavesReachTheRegistry) {
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  HWND window = settingsWindow->Handle();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(w::WideToUtf8([&] {
              wchar_t text[64] = {};
              GetWindowTextW(window, text, 64);
              return std::wstring(text);
            }()),
            "Corvane");
  Options();  // a second "Options" while it is open
  EXPECT_EQ(program->window.Settings(), settingsWindow);
  // A picture of every page, to look at (settings-page-N.bmp beside the test program), from the
  // screen's corner so that a window wider than the screen still shows its left part.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (std::size_t i = 0; i < settings::kPageCount; ++i) {
    settingsWindow->ShowPage(static_cast<settings::PageId>(i));
    Shoot(window, "settings-page-" + std::to_string(i));
  }
  HWND tabs = settingsWindow->Tabs();
  ASSERT_EQ(TabCtrl_GetItemCount(tabs), 12);
  std::vector<std::wstring> captions;
  for (int i = 0; i < 12; ++i) {
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    TabCtrl_GetItem(tabs, i, &item);
    captions.emplace_back(text);
  }
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"Corvane", L"What's New", L"License", L"Update",
                                                 L"Apps", L"Options", L"Custom Items",
                                                 L"Custom Separator", L"Custom Bar", L"Scheduler",
                                                 L"Self Signed", L"Let's Encrypt"}));

  // "Normal" stores the code of a full line; the right menu's highlight turns vertical.
  const int normal = settingsWindow->ControlId(settings::PageId::CustomSeparator,
                                               "Style Line Separator", false, 0);
  Click(settings::PageId::CustomSeparator, normal);
  Click(settings::PageId::CustomItems,
        settingsWindow->ControlId(settings::PageId::CustomItems, "Gradient Style HighLight", false,
                                  1));
  Click(settings::PageId::CustomItems,
        settingsWindow->CommandId(settings::PageCommand::SaveCustom));
  EXPECT_EQ(messages, std::vector<std::string>{"Custom Successfully Saved."});
  EXPECT_EQ(StoredNumber(kAppearanceKey, L"StyleLineSeparator"), 0u);
  EXPECT_EQ(StoredNumber(kAppearanceKey, L"StyleHighLight"), 1u);
  EXPECT_EQ(StoredNumber(kAppearanceKey, L"StyleHighLightLeft"), 0u);
  EXPECT_FALSE(StoredNumber(kAppearanceKey, L"StyleMenuItems") != 2u);

  // A single click does not reset; a double click does, and the page shows the reset values.
  const int reset = settingsWindow->CommandId(settings::PageCommand::ResetCustom);
  Click(settings::PageId::CustomItems, reset);
  EXPECT_EQ(messages.size(), 1u);
  Click(settings::PageId::CustomItems, reset, BN_DOUBLECLICKED);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Reset Custom Successfully Saved.\r\n\r\nUpdated Display Panel.");
  EXPECT_EQ(StoredNumber(kAppearanceKey, L"StyleHighLight"), 0u);
  EXPECT_EQ(IsDlgButtonChecked(settingsWindow->Page(settings::PageId::CustomItems),
                               settingsWindow->ControlId(settings::PageId::CustomItems,
                                                         "Gradient Style HighLight", false, 0)),
            static_cast<UINT>(BST_CHECKED));

  // Closing: the window goes, "Options" works again, its size is kept for the next opening.
  EXPECT_TRUE(program->form->OptionsDialogOpen);
  SendMessageW(window, WM_CLOSE, 0, 0);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(program->window.Settings(), nullptr);
  EXPECT_FALSE(program->form->OptionsDialogOpen);
  EXPECT_TRUE(StoredNumber(L"Software\\corvane64\\SelfCert", L"Width").has_value());
  Options();
  ASSERT_NE(program->window.Settings(), nullptr);
  EXPECT_TRUE(program->errors.empty()) << program->errors.front();
}

// The texts of the look and options pages as users know them: each control names its menu's
// side, the separator page's left line colours have their short captions, the options page's
// groups theirs; no control still asks for a double click in its caption.
TEST_F(InProcessSettings, PagesShowTheirSidesInTheirCaptions) {
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  const auto texts = [&](settings::PageId page) {
    std::vector<std::string> found;
    EnumChildWindows(
        settingsWindow->Page(page),
        [](HWND child, LPARAM into) {
          wchar_t text[256] = {};
          GetWindowTextW(child, text, 256);
          reinterpret_cast<std::vector<std::string>*>(into)->push_back(w::WideToUtf8(text));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  };
  using P = settings::PageId;
  const struct {
    P page;
    const char* text;
  } cases[] = {
      {P::CustomBar, "Left Bar Visible"},
      {P::CustomBar, "Right Bar Visible"},
      {P::CustomBar, "Left Font Bar"},
      {P::CustomBar, "Right Font Bar"},
      {P::CustomBar, "Left Bar Caption Alignment"},
      {P::CustomBar, "Right Bar Color Start"},
      {P::CustomBar, "Left Bar Color End"},
      {P::CustomBar, "Right Style Bar"},
      {P::CustomBar, "Left Direction"},
      {P::CustomBar, "Right Bar Side"},
      {P::CustomBar, "Left Bar Picture Visible"},
      {P::CustomBar, "Right Bar Picture Transparent"},
      {P::CustomBar, "Select Left Bar Picture"},
      {P::CustomBar, "Right Name Caption Bar"},
      {P::Options, "HotKeys for Advanced Left Menu"},
      {P::Options, "HotKeys for Advanced Right Menu"},
      {P::Options, "Auto Start Application Davuvududizu Only"},
      {P::CustomSeparator, "Gradient Line Start"},
      {P::CustomSeparator, "Gradient Line End"},
      {P::CustomSeparator, "Gradient Line Separator Start"},
      {P::CustomSeparator, "Gradient Line Separator End"},
      {P::CustomItems, "Reset Custom"},
  };
  for (const auto& c : cases) {
    const auto found = texts(c.page);
    EXPECT_NE(std::find(found.begin(), found.end(), c.text), found.end()) << c.text;
  }
  for (const P page : {P::CustomItems, P::CustomSeparator, P::CustomBar})
    for (const std::string& text : texts(page))
      EXPECT_EQ(text.find("double click"), std::string::npos) << text;
}

// A colour or font swatch opens its dialog on a double click, on Enter or on Space (through the
// dialog's own keyboard handling); a single click only focuses it. Its caption is its name.
TEST_F(InProcessSettings, SwatchesOpenTheirDialogsOnADoubleClickOrTheKeyboard) {
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  dialogs.answerColour = [](COLORREF) { return RGB(0, 0, 0xFF); };
  dialogs.answerFont = [](const ui::FontPick& initial) {
    ui::FontPick pick = initial;
    wcscpy(pick.font.lfFaceName, L"Courier New");
    pick.colour = RGB(0, 0x80, 0);
    pick.points = 11;
    return pick;
  };
  enum class How { DoubleClick, Enter, Space, SingleClick };
  using P = settings::PageId;
  const struct {
    P page;
    const char* caption;
    bool left;
    How how;
    const char* stored;  // the copy the choice lands in
    bool opens;
  } cases[] = {
      {P::CustomItems, "Gradient HighLight Start", false, How::DoubleClick, "ReadColorStart", true},
      {P::CustomItems, "Gradient HighLight End", true, How::Enter, "ReadColorEndLeft", true},
      {P::CustomSeparator, "Gradient Line Start", true, How::Space,
       "ReadGradientLineSeparatorStartLeft", true},
      {P::CustomBar, "Right Bar Color Start", false, How::SingleClick, "ReadRightColorBarStart",
       false},
      {P::CustomBar, "Left Font Bar", true, How::DoubleClick, "LeftFontName", true},
      {P::CustomSeparator, "Select Font Text Separator", false, How::Enter,
       "RightSeparatorFontName", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    settingsWindow->ShowPage(c.page);
    const HWND page = settingsWindow->Page(c.page);
    const HWND swatch = GetDlgItem(page, settingsWindow->ControlId(c.page, c.caption, c.left));
    ASSERT_NE(swatch, nullptr);
    wchar_t name[128] = {};
    GetWindowTextW(swatch, name, 128);
    EXPECT_EQ(w::WideToUtf8(name), c.caption);
    EXPECT_NE(GetWindowLongPtrW(swatch, GWL_STYLE) & WS_TABSTOP, 0);
    const std::size_t asked = dialogs.colourStarts.size() + dialogs.fontStarts.size();
    const auto key = [&](WPARAM vk) {
      SetFocus(swatch);
      MSG message{};
      message.hwnd = swatch;
      message.message = WM_KEYDOWN;
      message.wParam = vk;
      message.lParam = 1;
      if (!IsDialogMessageW(settingsWindow->Handle(), &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      message.message = WM_KEYUP;
      message.lParam = static_cast<LPARAM>(0xC0000001);
      if (!IsDialogMessageW(settingsWindow->Handle(), &message)) DispatchMessageW(&message);
    };
    switch (c.how) {
      case How::DoubleClick:
        SendMessageW(swatch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessageW(swatch, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        SendMessageW(swatch, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessageW(swatch, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        break;
      case How::Enter:
        key(VK_RETURN);
        break;
      case How::Space:
        key(VK_SPACE);
        break;
      case How::SingleClick:
        SendMessageW(swatch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessageW(swatch, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        EXPECT_EQ(GetFocus(), swatch);
        break;
    }
    EXPECT_EQ(dialogs.colourStarts.size() + dialogs.fontStarts.size(), asked + (c.opens ? 1 : 0));
    const settings::DialogCopies& copies = settingsWindow->Copies();
    if (std::string_view(c.stored).ends_with("FontName")) {
      EXPECT_EQ(copies.Text(c.stored), c.opens ? "Courier New" : copies.Text(c.stored));
    } else if (c.opens) {
      EXPECT_EQ(copies.Number(c.stored), 0xFF0000u);
    } else {
      EXPECT_NE(copies.Number(c.stored), 0xFF0000u);
    }
  }
  EXPECT_TRUE(messages.empty());
}

// The frame: button tabs of 139 x 30 with an icon each, the inactive caption gradient's colour,
// an 864 x 440 client area (scaled to the monitor) when it has no size of its own yet,
// stay-on-top only while it is made and shown.
TEST_F(InProcessSettings, TheFrameHasButtonTabsItsColourAndItsDesignSize) {
  static bool madeTopmost = false;
  madeTopmost = false;
  struct Watch {
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
      if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW& create = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (!IS_INTRESOURCE(create.lpszName) && create.lpszName &&
            std::wstring_view(create.lpszName) == settings::SettingsWindow::kTitle &&
            (create.dwExStyle & WS_EX_TOPMOST))
          madeTopmost = true;
      }
      return CallNextHookEx(nullptr, code, wParam, lParam);
    }
  };
  // Without a size of its own (the configuration's load stores the default one), nor a place
  // where an earlier window closed.
  for (const wchar_t* name : {L"Width", L"Height"})
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\corvane64\\SelfCert", name);
  RegDeleteTreeW(HKEY_CURRENT_USER, w::Utf8ToWide(settings::kFormPlacementKey).c_str());
  HHOOK hook = SetWindowsHookExW(WH_CBT, &Watch::Hook, nullptr, GetCurrentThreadId());
  Options();
  UnhookWindowsHookEx(hook);
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  const HWND window = settingsWindow->Handle();
  EXPECT_TRUE(madeTopmost);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "topmost after shown";

  const HWND tabs = settingsWindow->Tabs();
  EXPECT_NE(GetWindowLongPtrW(tabs, GWL_STYLE) & TCS_BUTTONS, 0);
  RECT tab{};
  ASSERT_TRUE(TabCtrl_GetItemRect(tabs, 0, &tab));
  // The tab control may count the gap between button tabs into a tab's rectangle.
  EXPECT_GE(tab.right - tab.left, ui::ScaledFor(window, 139));
  EXPECT_LE(tab.right - tab.left, ui::ScaledFor(window, 139 + 4));
  EXPECT_EQ(tab.bottom - tab.top, ui::ScaledFor(window, 30));
  const HIMAGELIST icons = TabCtrl_GetImageList(tabs);
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(icons), 12);

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT client{}, frame{};
  GetClientRect(window, &client);
  GetWindowRect(window, &frame);
  const long spareX = (frame.right - frame.left) - client.right;
  const long spareY = (frame.bottom - frame.top) - client.bottom;
  EXPECT_EQ(client.right, std::min<long>(ui::ScaledFor(window, 864),
                                         monitor.rcWork.right - monitor.rcWork.left - spareX));
  EXPECT_EQ(client.bottom, std::min<long>(ui::ScaledFor(window, 440),
                                          monitor.rcWork.bottom - monitor.rcWork.top - spareY));

  HDC dc = GetDC(window);
  EXPECT_EQ(
      reinterpret_cast<HBRUSH>(SendMessageW(window, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(window))),
      GetSysColorBrush(COLOR_GRADIENTINACTIVECAPTION));
  ReleaseDC(window, dc);
}

// A window that would not fit its screen fits the work area; a window too small for its pages
// lets them scroll, so that the last control of a page can still be reached.
TEST_F(InProcessSettings, AWindowLargerThanItsScreenFitsAndItsPagesScroll) {
  const struct { DWORD width, height; } cases[] = {{4000, 3000}, {420, 320}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    for (const auto& [name, value] : {std::pair{L"Width", c.width}, std::pair{L"Height", c.height}})
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\corvane64\\SelfCert", name, REG_DWORD, &value,
                      sizeof value);
    Options();
    auto* settingsWindow = program->window.Settings();
    ASSERT_NE(settingsWindow, nullptr);
    const HWND window = settingsWindow->Handle();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_GE(frame.left, monitor.rcWork.left);
    EXPECT_GE(frame.top, monitor.rcWork.top);
    EXPECT_LE(frame.right, monitor.rcWork.right);
    EXPECT_LE(frame.bottom, monitor.rcWork.bottom);

    // The page's last control, scrolled to: inside the page's visible area.
    settingsWindow->ShowPage(settings::PageId::CustomItems);
    const HWND page = settingsWindow->Page(settings::PageId::CustomItems);
    const HWND save =
        GetDlgItem(page, settingsWindow->CommandId(settings::PageCommand::SaveCustom));
    ASSERT_NE(save, nullptr);
    SendMessageW(page, WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageW(page, WM_HSCROLL, SB_BOTTOM, 0);
    RECT visible{}, place{};
    GetClientRect(page, &visible);
    GetWindowRect(save, &place);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_GE(place.left, 0);
    EXPECT_GE(place.top, 0);
    EXPECT_LE(place.right, visible.right);
    EXPECT_LE(place.bottom, visible.bottom);
    SendMessageW(window, WM_CLOSE, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    ASSERT_EQ(program->window.Settings(), nullptr);
  }
}

// The options page's two panels: the left one peach, the right one lavender, and the controls on
// them stand on their panel's colour.
TEST_F(InProcessSettings, OptionsPanelsHaveTheirColours) {
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  const HWND page = settingsWindow->Page(settings::PageId::Options);
  const auto colourBehind = [&](HWND control) -> std::optional<COLORREF> {
    HDC dc = GetDC(control);
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        page, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    ReleaseDC(control, dc);
    LOGBRUSH look{};
    if (!brush || !GetObjectW(brush, sizeof look, &look)) return std::nullopt;
    return look.lbColor;
  };
  const HWND menuStyle = GetDlgItem(
      page, settingsWindow->ControlId(settings::PageId::Options, "Select Menu Style", true, 1));
  const HWND rightHotKeys =
      GetDlgItem(page, settingsWindow->ControlId(settings::PageId::Options,
                                                 "HotKeys for Advanced Right Menu", false, 2));
  ASSERT_NE(menuStyle, nullptr);
  ASSERT_NE(rightHotKeys, nullptr);
  EXPECT_EQ(colourBehind(menuStyle), COLORREF{9615601});
  EXPECT_EQ(colourBehind(rightHotKeys), COLORREF{15452106});
}

// The about page's hints show as soon as the mouse is on their control.
TEST_F(InProcessSettings, AboutHintsShowAtOnce) {
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  const HWND address = GetDlgItem(settingsWindow->Page(settings::PageId::About),
                                  settings::SettingsWindow::kExternalIp);
  ASSERT_NE(address, nullptr);
  SendMessageW(address, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  const HWND bubble = FindWindowW(L"CorvaneHintBubble", nullptr);
  ASSERT_NE(bubble, nullptr) << "no hint after the mouse arrived";
  EXPECT_TRUE(IsWindowVisible(bubble));
}

// The about page's network parts: the interface list, the interface window's clipboard text,
// and the external IP from the service the program INI file names, shown when it arrives; a
// service that never answers leaves the window answering.
TEST_F(InProcessSettings, AboutPageShowsInterfacesAndTheExternalAddress) {
  for (const bool hanging : {false, true}) {
    SCOPED_TRACE(hanging ? "the service hangs" : "the service answers");
    LocalHttpServer server([hanging](const std::string&) -> std::optional<std::string> {
      if (hanging) return std::nullopt;
      return LocalHttpServer::Reply(200, "203.0.113.7\r\n");
    });
    {
      IniFile ini(folder.File("corvane.ini"));
      ini.WriteString("Network", "ExternalIpService", server.Url("/ip"));
      ini.Save();
    }
    messages.clear();
    Options();
    auto* settingsWindow = program->window.Settings();
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_GE(settingsWindow->InterfaceRows(), 1) << "Wine has a loopback interface at least";
    DWORD_PTR ignored = 0;
    EXPECT_NE(
        SendMessageTimeoutW(settingsWindow->Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored),
        0)
        << "the window does not answer while the address is asked";
    if (!hanging) {
      EXPECT_TRUE(WaitUntil(
          [&] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            return settingsWindow->ExternalIpShown() == "203.0.113.7";
          },
          std::chrono::seconds(20), std::chrono::milliseconds(20)));
      // The page's double click copies it.
      HWND page = settingsWindow->Page(settings::PageId::About);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(settings::SettingsWindow::kExternalIp, STN_DBLCLK),
                   0);
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.back(), "Copy Ip in the Clipboard");

      // The interface window, copied to the clipboard, then closed with OK.
      // The buttons' texts are blue (copy) and green (OK): their pixels are counted as shown.
      int bluePixels = 0, greenPixels = 0;
      const auto pixels = [](HWND button, COLORREF colour) {
        UpdateWindow(button);
        RECT area{};
        GetClientRect(button, &area);
        HDC dc = GetDC(button);
        int count = 0;
        for (int y = 0; y < area.bottom; ++y)
          for (int x = 0; x < area.right; ++x) count += GetPixel(dc, x, y) == colour;
        ReleaseDC(button, dc);
        return count;
      };
      {
        ModalSteps steps(
            {ModalSteps::On(
                WindowQuery{settings::kNetworkDialogTitle, true, L"", Among::ThisProcess},
                [&](HWND dialog) {
                  bluePixels =
                      pixels(GetDlgItem(dialog, settings::kCopyToClipboardId), RGB(0, 0, 0xFF));
                  greenPixels = pixels(GetDlgItem(dialog, IDOK), RGB(0, 0x80, 0));
                  Shoot(dialog, "settings-interface");  // to look at
                  SendMessageW(GetDlgItem(dialog, settings::kCopyToClipboardId), BM_CLICK, 0, 0);
                  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
                })},
            std::chrono::milliseconds(100));
        settingsWindow->OpenInterface(0);
      }
      EXPECT_GT(bluePixels, 10);
      EXPECT_GT(greenPixels, 10);
      EXPECT_EQ(messages.back(), "All values are copied to the clipboard.");
      std::string pasted;
      if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
          pasted = w::WideToUtf8(static_cast<const wchar_t*>(GlobalLock(data)));
          GlobalUnlock(data);
        }
        CloseClipboard();
      }
      EXPECT_EQ(pasted.rfind("Interface : ", 0), 0u) << pasted;
      std::size_t lines = 1;
      for (std::size_t at = pasted.find("\r\n"); at != std::string::npos;
           at = pasted.find("\r\n", at + 2))
        ++lines;
      EXPECT_EQ(lines, 21u) << pasted;
      EXPECT_EQ(pasted.find("\n\r"), std::string::npos);
    } else {
      EXPECT_EQ(settingsWindow->ExternalIpShown(), "Service IP not available");
      // The window closes without waiting for the service.
    }
    SendMessageW(settingsWindow->Handle(), WM_CLOSE, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_EQ(program->window.Settings(), nullptr);
  }
}

// "Backup Registry" writes the settings key so that the registry editor's import gives back every
// value with its type and bytes; "Restore Backup" hands the chosen file to the editor and closes.
TEST_F(InProcessSettings, BackupAndTheRegistryEditorsImportGiveBackEveryValue) {
  const std::wstring key = L"Software\\corvane64\\BackupTest";
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key + L"\\Inner").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  struct Value {
    std::wstring name;
    DWORD type;
    std::string bytes;
  };
  const auto text = [](const std::wstring& t) {
    return std::string(reinterpret_cast<const char*>(t.c_str()), (t.size() + 1) * 2);
  };
  std::string binary;
  for (int i = 0; i < 60; ++i) binary += static_cast<char>(i * 7);
  const std::vector<Value> values = {
      {L"Plain", REG_SZ, text(L"C:\\Program Files\\\"quoted\"")},
      {L"", REG_SZ, text(L"default")},
      {L"Odd \"name\" \\ here", REG_DWORD, std::string("\x1F\0\0\x80", 4)},
      {L"Expand", REG_EXPAND_SZ, text(L"%SystemRoot%\\x")},
      {L"Multi", REG_MULTI_SZ, text(L"one") + text(L"two") + std::string(2, '\0')},
      {L"Big", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {L"Binary", REG_BINARY, binary},
      {L"Lines", REG_SZ, text(L"first\r\nsecond")},
      {L"Unicode \u00fc\u65e5", REG_SZ, text(L"Gr\u00fc\u00dfe \u65e5\u672c")},
  };
  for (const Value& v : values)
    ASSERT_EQ(RegSetValueExW(handle, v.name.c_str(), 0, v.type,
                             reinterpret_cast<const BYTE*>(v.bytes.data()),
                             static_cast<DWORD>(v.bytes.size())),
              ERROR_SUCCESS);
  RegCloseKey(handle);

  const std::string file = folder.File("backup.reg");
  std::vector<std::string> asked;
  dialogs.answerFile = [&](const ui::FileRequest& request) -> std::optional<std::string> {
    asked.push_back((request.save ? "save " : "open ") + request.folder + "|" +
                    request.initialName);
    return file;
  };
  std::vector<std::string> started;
  program->window.OnSettingsStartRegistryEditor = [&](const std::string& f) {
    started.push_back(f);
  };
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  Click(settings::PageId::Options, settings::SettingsWindow::kBackupRegistry);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Save : \r" + file + "\rSuccessfully.");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("save " + folder.File("BckReg") + "|corvane64_", 0), 0u) << asked[0];

  // The system's registry editor imports the file into an emptied key.
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(windows) + L"\\regedit.exe\" /s \"" + w::Utf8ToWide(file) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
  for (const Value& v : values) {
    SCOPED_TRACE(w::WideToUtf8(v.name));
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(handle, v.name.c_str(), nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    std::string bytes(size, '\0');
    RegQueryValueExW(handle, v.name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                     &size);
    EXPECT_EQ(type, v.type);
    EXPECT_EQ(bytes, v.bytes);
  }
  RegCloseKey(handle);
  HKEY inner = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (key + L"\\Inner").c_str(), 0, KEY_READ, &inner),
            ERROR_SUCCESS);
  if (inner) RegCloseKey(inner);
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());

  Click(settings::PageId::Options, settings::SettingsWindow::kRestoreBackup);
  EXPECT_EQ(started, std::vector<std::string>{file});
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(program->window.Settings(), nullptr) << "the window closes for the import";
}

// "Notify me when updates are available" mirrors CheckUpdate: ticked writes "True", unticked
// deletes it, and the box shows the stored choice at the next opening.
TEST_F(InProcessSettings, NotifyBoxWritesAndShowsTheUpdatePreference) {
  const wchar_t* key = L"Software\\corvane64\\Update";
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
  const auto stored = [&]() -> std::wstring {
    wchar_t text[16] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"CheckUpdate", RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
      return L"(none)";
    return text;
  };
  for (const bool tick : {true, false}) {
    Options();
    auto* settingsWindow = program->window.Settings();
    ASSERT_NE(settingsWindow, nullptr);
    HWND options = settingsWindow->Page(settings::PageId::Options);
    EXPECT_EQ(IsDlgButtonChecked(options, settings::SettingsWindow::kNotifyUpdates),
              tick ? static_cast<UINT>(BST_UNCHECKED) : static_cast<UINT>(BST_CHECKED));
    CheckDlgButton(options, settings::SettingsWindow::kNotifyUpdates,
                   tick ? BST_CHECKED : BST_UNCHECKED);
    Click(settings::PageId::Options, settings::SettingsWindow::kNotifyUpdates);
    EXPECT_EQ(stored(), tick ? L"True" : L"(none)");
    SendMessageW(settingsWindow->Handle(), WM_CLOSE, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

// "Notify me when a service stops" is the DWORD NotifyServiceStop under Custom: ticked at first
// (no value yet), unticking writes 0, the box shows the stored choice at the next opening, and
// the watch follows it once the window has closed.
TEST_F(InProcessSettings, ServiceStopBoxWritesAndShowsItsCustomValue) {
  for (const bool tick : {false, true}) {
    Options();
    auto* settingsWindow = program->window.Settings();
    ASSERT_NE(settingsWindow, nullptr);
    HWND options = settingsWindow->Page(settings::PageId::Options);
    EXPECT_EQ(IsDlgButtonChecked(options, settings::kNotifyServiceStop),
              tick ? static_cast<UINT>(BST_UNCHECKED) : static_cast<UINT>(BST_CHECKED));
    CheckDlgButton(options, settings::kNotifyServiceStop, tick ? BST_CHECKED : BST_UNCHECKED);
    Click(settings::PageId::Options, settings::kNotifyServiceStop);
    EXPECT_EQ(StoredNumber(kAppearanceKey, L"NotifyServiceStop"), tick ? 1u : 0u);
    SendMessageW(settingsWindow->Handle(), WM_CLOSE, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

// "Auto Start Application On / Off": ticking registers a logon task that starts the program
// itself, unticking removes it, a scheduler that refuses leaves the box unticked with its reason.
// Wine's Task Scheduler has no logon triggers, so the window works against a scheduler in memory
// here; the system's is asked only what Wine answers (a task that is not there).
TEST_F(InProcessSettings, AutoStartBoxFollowsTheScheduler) {
  FakeTaskScheduler scheduler;
  program->window.SettingsScheduler = &scheduler;
  const struct {
    const char* what;
    bool tick, refuse;
    const char* message;
    bool task;
  } steps[] = {
      {"refused", true, true, "error: The Scheduled Task could not be created.\nAccess is denied.",
       false},
      {"on", true, false, "The Scheduled Task has been added.", true},
      {"off", false, false, "The Scheduled Task has been deleted.", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    scheduler.refuseRegistration = step.refuse;
    messages.clear();
    Options();
    auto* settingsWindow = program->window.Settings();
    ASSERT_NE(settingsWindow, nullptr);
    HWND options = settingsWindow->Page(settings::PageId::Options);
    CheckDlgButton(options, settings::SettingsWindow::kAutoStart,
                   step.tick ? BST_CHECKED : BST_UNCHECKED);
    Click(settings::PageId::Options, settings::SettingsWindow::kAutoStart);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(step.message, 0), 0u) << messages[0];
    EXPECT_EQ(scheduler.tasks.count("AutoStartZeffoSQ") > 0, step.task);
    if (step.task) {
      EXPECT_EQ(scheduler.tasks["AutoStartZeffoSQ"], folder.File("corvane.exe"));
    }
    EXPECT_EQ(IsDlgButtonChecked(options, settings::SettingsWindow::kAutoStart),
              step.task ? static_cast<UINT>(BST_CHECKED) : static_cast<UINT>(BST_UNCHECKED));
    SendMessageW(settingsWindow->Handle(), WM_CLOSE, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  auto system = platform::CreateSystemTaskScheduler();
  EXPECT_FALSE(system->Exists("CorvaneNoSuchTask"));
  EXPECT_NO_THROW(system->Delete("CorvaneNoSuchTask"));
}

// Without administrator rights a click waits for the elevated copy of the program while the
// window's messages are served (the system's prompt is up meanwhile). A close the user asks for
// then must not take the window away under the click: it comes once the outcome has been shown.
TEST_F(InProcessSettings, AutoStartWaitsForTheElevatedCopyWithoutLosingTheWindow) {
  FakeTaskScheduler scheduler;
  FakeElevation elevation;
  program->window.SettingsScheduler = &scheduler;
  program->window.SettingsElevation = &elevation;
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  HWND options = settingsWindow->Page(settings::PageId::Options);
  HWND box = GetDlgItem(options, settings::SettingsWindow::kAutoStart);
  bool boxEnabledDuringTheWait = true, windowKeptDuringTheWait = false;
  elevation.program = [&](const std::vector<std::string>& arguments) {
    boxEnabledDuringTheWait = IsWindowEnabled(box) != FALSE;
    SendMessageW(program->window.Settings()->Handle(), WM_CLOSE, 0, 0);
    // What the wait for the elevated copy does: serve the thread's messages.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    windowKeptDuringTheWait = program->window.Settings() == settingsWindow;
    return autostart::RunAutoStartSwitch(arguments, scheduler, folder.File("corvane.exe"));
  };
  CheckDlgButton(options, settings::SettingsWindow::kAutoStart, BST_CHECKED);
  Click(settings::PageId::Options, settings::SettingsWindow::kAutoStart);
  EXPECT_FALSE(boxEnabledDuringTheWait);
  ASSERT_TRUE(windowKeptDuringTheWait);
  EXPECT_EQ(elevation.runs,
            std::vector<std::string>{folder.File("corvane.exe") + "|-autostart-register"});
  EXPECT_EQ(scheduler.tasks.count("AutoStartZeffoSQ"), 1u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("The Scheduled Task has been added.", 0), 0u) << messages[0];
  EXPECT_EQ(IsDlgButtonChecked(options, settings::SettingsWindow::kAutoStart),
            static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(IsWindowEnabled(box));
  // The close asked for during the wait.
  EXPECT_TRUE(WaitUntil([&] { return program->window.Settings() == nullptr; }));
}

// The Update page against a local update page: no address configured, a plain http address
// refused unasked, a newer version downloaded and verified, one whose file does not match its
// checksum, a cancelled folder choice that saves nothing, and a page that never answers while the
// window goes on answering.
TEST_F(InProcessSettings, UpdatePageChecksDownloadsAndVerifies) {
  const std::string file(300000, 'z');
  std::string checksum = update::Sha256Hex(file);
  std::string offered = "9.0";
  const auto page = [&] {
    return "<html>\n<META NAME=\"qlProduct\" CONTENT=\"Corvane\">\n<META NAME=\"qlVersion\" "
           "CONTENT=\"" +
           offered +
           "\">\n<META NAME=\"qlDownload\" CONTENT=\"files/setup.bin\">\n"
           "<META NAME=\"qlClientSideName\" CONTENT=\"corvane-setup.exe\">\n<META "
           "NAME=\"qlControl\" "
           "CONTENT=\"" +
           checksum + "\">\n</html>\n";
  };
  bool hang = false;
  LocalHttpServer server([&](const std::string& target) -> std::optional<std::string> {
    if (hang) return std::nullopt;
    if (target == "/page.html") return LocalHttpServer::Reply(200, page());
    if (target == "/files/setup.bin") return LocalHttpServer::Reply(200, file);
    return LocalHttpServer::Reply(404, "none");
  });
  const std::wstring updateKey = L"Software\\corvane64\\Update";
  RegDeleteTreeW(HKEY_CURRENT_USER, updateKey.c_str());
  std::vector<std::string> questions;
  dialogs.answer = [&](const ui::Question& question) -> std::optional<int> {
    questions.push_back(question.text);
    // Yes to all but the information page, unless the test reads it.
    if (question.text.rfind("Would you like to read", 0) != 0) return 0;
    if (!informationVisit) return 1;
    SetTimer(nullptr, 0, 50, &VisitInformationWindow);
    return 0;
  };
  const std::string downloads = folder.File("downloads");
  fs::create_directories(fs::path(w::Utf8ToWide(downloads)));
  std::vector<std::string> pickerStarts;
  std::optional<std::string> picked = downloads;
  dialogs.answerFolder = [&](const std::string& start) {
    pickerStarts.push_back(start);
    return picked;
  };
  program->window.OnUpdateHttpClient = [&] {
    return std::make_unique<ServedAsHttps>("https://updates.test", server.Url(""));
  };
  const auto verify = [&] {
    messages.clear();
    questions.clear();
    Options();
    auto* settingsWindow = program->window.Settings();
    EXPECT_NE(settingsWindow, nullptr);
    if (!settingsWindow) return;
    Click(settings::PageId::Update, settings::UpdatePage::kVerify);
    WaitUntil(
        [&] {
          MSG message;
          while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
          return !settingsWindow->Update()->Busy();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(20));
    SendMessageW(settingsWindow->Handle(), WM_CLOSE, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  };
  verify();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("No update address is configured.", 0), 0u) << messages[0];

  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, updateKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr);
  const auto setPageUrl = [&](const std::string& address) {
    const std::wstring url = w::Utf8ToWide(address);
    RegSetValueExW(key, L"PageUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()),
                   static_cast<DWORD>((url.size() + 1) * sizeof(wchar_t)));
  };
  // Plain http: stopped before anything is asked of the server.
  setPageUrl(server.Url("/page.html"));
  verify();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("error: Unable to download data from the web!\r\nThe update page "
                              "must be an https address;",
                              0),
            0u)
      << messages[0];
  EXPECT_TRUE(server.RequestHeads().empty());

  setPageUrl("https://updates.test/page.html");
  RegCloseKey(key);
  const std::string saved = downloads + "\\corvane-setup.exe";
  verify();
  ASSERT_EQ(pickerStarts.size(), 1u);
  EXPECT_NE(pickerStarts[0], folder.File("")) << "the picker starts in the program's folder";
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(messages, (std::vector<std::string>{"Update will be downloaded to " + saved,
                                                "Update has been downloaded."}));
  std::ifstream in(fs::path(w::Utf8ToWide(saved)), std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_TRUE(got == file) << got.size() << " bytes";

  checksum = std::string(64, 'a');
  verify();  // the file exists: the overwrite question is answered yes
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].rfind("error: Unable to download data from the web!\r\nThe downloaded file "
                              "does not match",
                              0),
            0u)
      << messages[1];
  EXPECT_EQ(questions.back().rfind("File " + saved + " already exists.", 0), 0u);

  // A cancelled folder choice ends the download; nothing goes to the program's folder instead.
  checksum = update::Sha256Hex(file);
  picked.reset();
  verify();
  EXPECT_EQ(messages, std::vector<std::string>{"The download action has been aborted!"});
  EXPECT_FALSE(fs::exists(fs::path(w::Utf8ToWide(folder.File("corvane-setup.exe")))));

  // The information window shows the page above OK and Cancel, modal to the settings window.
  // Cancel ends the update before anything is chosen or saved; OK goes on to the download.
  picked = downloads;
  for (const int press : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(press == IDOK ? "OK" : "Cancel");
    InformationVisit visit;
    visit.press = press;
    informationVisit = &visit;
    const std::size_t pickerRuns = pickerStarts.size();
    verify();
    informationVisit = nullptr;
    ASSERT_TRUE(visit.seen);
    EXPECT_EQ(visit.caption, L"What's New in Corvane 9.0");
    EXPECT_EQ(visit.client.cx, MulDiv(733, static_cast<int>(visit.dpi), 96));
    EXPECT_EQ(visit.client.cy, MulDiv(414, static_cast<int>(visit.dpi), 96));
    EXPECT_TRUE(visit.ownerDisabled);
    EXPECT_EQ(FindWindowW(presentation::kUpdateInfoWindowClass, nullptr), nullptr);
    if (press == IDCANCEL) {
      EXPECT_TRUE(messages.empty()) << messages.front();
      EXPECT_EQ(pickerStarts.size(), pickerRuns);
    } else {
      EXPECT_EQ(messages, (std::vector<std::string>{"Update will be downloaded to " + saved,
                                                    "Update has been downloaded."}));
    }
  }

  offered = "";  // a page without a version
  verify();
  EXPECT_EQ(messages, std::vector<std::string>{"error: Unable to download data from the web!"});

  hang = true;
  messages.clear();
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  Click(settings::PageId::Update, settings::UpdatePage::kVerify);
  EXPECT_TRUE(settingsWindow->Update()->Busy());
  DWORD_PTR ignored = 0;
  EXPECT_NE(
      SendMessageTimeoutW(settingsWindow->Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored),
      0u);
  SendMessageW(settingsWindow->Handle(), WM_CLOSE, 0, 0);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(program->window.Settings(), nullptr);

  // The start-up check reads the same https page and shows one box for the newer version.
  hang = false;
  offered = "99.1";
  std::vector<std::string> boxes;
  program->window.OnInformationBox = [&](const std::string& text) { boxes.push_back(text); };
  program->window.StartUpdateCheck("https://updates.test/page.html");
  WaitUntil(
      [&] {
        MSG pending;
        while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
        return !boxes.empty();
      },
      std::chrono::seconds(30), std::chrono::milliseconds(20));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("New Update Available:\r\n", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("\r\nNew Version: 99.1."), std::string::npos) << boxes[0];
  RegDeleteTreeW(HKEY_CURRENT_USER, updateKey.c_str());
}

// A click on a web address of the licence or "Apps" text opens it; a click elsewhere does not.
TEST_F(InProcessSettings, LinksOfTheLicenceAndAppsTextsOpenWhenClicked) {
  {
    IniFile ini(folder.File("corvane.ini"));
    ini.WriteString("AboutText", "Docs at https://example.org/corvane/docs today", "");
    ini.Save();
  }
  std::vector<std::wstring> opened;
  program->window.OnSettingsLink = [&](const std::wstring& address) { opened.push_back(address); };
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  struct Case {
    settings::PageId page;
    int edit;
    const wchar_t* address;
  } cases[] = {
      {settings::PageId::License, settings::SettingsWindow::kLicenceText,
       L"https://www.gnu.org/licenses/"},
      {settings::PageId::Apps, settings::SettingsWindow::kAppsText,
       L"https://example.org/corvane/docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(w::WideToUtf8(c.address));
    settingsWindow->ShowPage(c.page);
    HWND edit = GetDlgItem(settingsWindow->Page(c.page), c.edit);
    ASSERT_NE(edit, nullptr);
    // Character positions as the rich edit counts them (a line end is one character there).
    FINDTEXTW find{{0, -1}, c.address};
    const auto found = SendMessageW(edit, EM_FINDTEXTW, FR_DOWN, reinterpret_cast<LPARAM>(&find));
    ASSERT_GE(found, 0);
    const auto at = static_cast<std::size_t>(found);
    const auto click = [&](std::size_t character) {
      SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(character), static_cast<LPARAM>(character));
      SendMessageW(edit, EM_SCROLLCARET, 0, 0);
      const LRESULT point = SendMessageW(edit, EM_POSFROMCHAR, character, 0);
      const LPARAM where = MAKELPARAM(LOWORD(point) + 2, HIWORD(point) + 4);
      SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, where);
      SendMessageW(edit, WM_LBUTTONUP, 0, where);
    };
    opened.clear();
    click(at > 4 ? at - 4 : at + std::wcslen(c.address) + 2);  // plain text before or after
    EXPECT_TRUE(opened.empty());
    click(at + 3);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(c.address, 0), 0u) << w::WideToUtf8(opened[0]);
  }
}

// The window is modeless: its keys come through the thread's one pre-translate step, which every
// loop of the program runs, and it opens with the focus on its tabs, not on a control of a page
// that was made hidden.
TEST_F(InProcessSettings, KeysComeThroughTheMessageLoopAndTheFocusOpensOnTheTabs) {
  Options();
  auto* settingsWindow = program->window.Settings();
  ASSERT_NE(settingsWindow, nullptr);
  EXPECT_EQ(GetFocus(), settingsWindow->Tabs());
  const HWND about = settingsWindow->Page(settings::PageId::About);
  MSG tab{};
  tab.hwnd = settingsWindow->Tabs();
  tab.message = WM_KEYDOWN;
  tab.wParam = VK_TAB;
  tab.lParam = 1;
  EXPECT_TRUE(ui::MessageLoop::PreTranslate(tab)) << "the loop did not give the window its Tab";
  EXPECT_TRUE(IsChild(about, GetFocus())) << "Tab did not move into the page shown";
  tab.message = WM_KEYUP;
  tab.lParam = static_cast<LPARAM>(0xC0000001);
  ui::MessageLoop::PreTranslate(tab);
}

TEST(InProcessMainWindow, TrayIconAndServiceSubmenuFollowTheService) {
  TestService service;
  TempFolder folder;
  WriteStrip(folder.File("strip.bmp"),
             {RGB(0, 200, 0), RGB(200, 200, 0), RGB(200, 0, 0), RGB(0, 0, 200)});
  Program program(folder, Config(UniqueId(), "ImageList=" + folder.File("strip.bmp") +
                                                 "\nServiceCheckInterval=60\n"
                                                 "TrayIconAllRunning=0\nTrayIconSomeRunning=1\n"
                                                 "TrayIconNoneRunning=2\nServiceGlyphRunning=0\n"
                                                 "ServiceGlyphStopped=2\n") +
                              "[Services]\nName: " + service.Name() +
                              "\n[Menu.Right]\nType: servicesubmenu; Service: " + service.Name() +
                              "; SubMenu: Svc.Menu\n[Svc.Menu]\nType: item; Caption: Stop; "
                              "Action: service; Service: " +
                              service.Name() + "; ServiceAction: stop\n");
  ASSERT_TRUE(program.errors.empty()) << program.errors.front();
  auto& window = program.window;
  auto& menu = program.form->Model().rightMenu;
  EXPECT_EQ(window.TrayImageIndex(), 2);
  EXPECT_EQ(window.TrayTip(), L"None of 1 service(s) running");

  auto scm = platform::CreateSystemServiceControlManager();
  auto handle = scm->OpenService(service.Name(), platform::service_access::kAll);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::uint32_t state;
    int image;
    const wchar_t* tip;
    bool stopEnabled;
  };
  const Case cases[] = {
      {"started", [&] { handle->Start(); }, platform::service_state::kRunning, 0,
       L"All services running", true},
      {"stopped", [&] { handle->Control(platform::service_control::kStop); },
       platform::service_state::kStopped, 2, L"None of 1 service(s) running", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_EQ(WaitForState(*handle, c.state).currentState, c.state);
    program.form->CheckServicesTimerTimer();
    EXPECT_EQ(window.TrayImageIndex(), c.image);
    EXPECT_EQ(window.TrayTip(), c.tip);
    EXPECT_NE(window.TrayIconHandle(), nullptr);

    program.form->LeftRightClickPopupPopup(menu);
    auto built = window.BuildMenu(menu, TrayMouseButton::Right);
    const std::vector<MenuRow> expected = {{service.DisplayName(), false, false, true, 1}};
    EXPECT_EQ(Rows(*built, built->Handle()), expected);
    EXPECT_EQ(Rows(*built, GetSubMenu(built->Handle(), 0)).at(0).grayed, !c.stopEnabled);
  }
}

// A stop from outside (as "sc stop" gives it) with a timer far off: the system's notification
// brings the new picture within a moment and one balloon with the service's display name; a stop
// by the program's own menu item changes the picture as quickly and is not told.
TEST(InProcessMainWindow, AStopFromOutsideIsSeenAtOnceAndToldOnceAndOurOwnIsNot) {
  TestService service;
  TempFolder folder;
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\corvane64\\Custom", L"NotifyServiceStop");
  WriteStrip(folder.File("strip.bmp"), {RGB(0, 200, 0), RGB(200, 200, 0), RGB(200, 0, 0)});
  Program program(folder, Config(UniqueId(), "ImageList=" + folder.File("strip.bmp") +
                                                 "\nServiceCheckInterval=600\n"
                                                 "TrayIconAllRunning=0\nTrayIconSomeRunning=1\n"
                                                 "TrayIconNoneRunning=2\n") +
                              "[Services]\nName: " + service.Name() +
                              "\n[Menu.Right]\nType: item; Caption: Stop; Action: service; "
                              "Service: " +
                              service.Name() +
                              "; ServiceAction: stop; Flags: waituntilterminated\n");
  ASSERT_TRUE(program.errors.empty()) << program.errors.front();
  auto& window = program.window;
  EXPECT_EQ(window.TrayImageIndex(), 2);
  auto scm = platform::CreateSystemServiceControlManager();
  auto handle = scm->OpenService(service.Name(), platform::service_access::kAll);
  const auto within = std::chrono::seconds(5);  // the timer's pass is ten minutes away

  handle->Start();
  ASSERT_TRUE(WaitUntil([&] { return window.TrayImageIndex() == 0; }, within))
      << "the start was not seen";
  const auto stopped = std::chrono::steady_clock::now();
  handle->Control(platform::service_control::kStop);
  ASSERT_TRUE(WaitUntil([&] { return window.TrayImageIndex() == 2; }, within))
      << "the stop was not seen";
  const auto seenAfter = std::chrono::steady_clock::now() - stopped;
  EXPECT_TRUE(WaitUntil([&] { return window.NoticeCount() == 1; }, within));
  EXPECT_EQ(window.NoticeTitle(), service.DisplayName() + " stopped");
  EXPECT_FALSE(window.NoticeText().empty());
  EXPECT_EQ(window.NoticeLog(), "");
  std::cout << "stop to new picture: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(seenAfter).count() << " ms\n";
  // The balloon as the notification area draws it, to look at (service-notice.bmp).
  WaitUntil([] { return false; }, std::chrono::milliseconds(3000));
  SaveScreen(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
             L"service-notice.bmp");

  handle->Start();
  ASSERT_TRUE(WaitUntil([&] { return window.TrayImageIndex() == 0; }, within));
  program.form->SelectMenuItem(*program.form->Model().rightMenu.Items().at(0));
  EXPECT_TRUE(program.errors.empty()) << program.errors.front();
  EXPECT_TRUE(WaitUntil([&] { return window.TrayImageIndex() == 2; }, within));
  WaitUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(window.NoticeCount(), 1) << "our own stop was told";
}

// A TrayIcon file of an earlier load stayed in front of the TrayIcon...Running pictures after a
// reload switched to them: the icon kept the file's picture until a restart.
TEST(InProcessMainWindow, AReloadFromATrayIconFileToTheIndexesShowsTheIndexedPicture) {
  TempFolder folder;
  WriteStrip(folder.File("strip.bmp"), {RGB(0, 200, 0), RGB(200, 200, 0), RGB(200, 0, 0)});
  WriteIcon(folder.File("fixed.ico"), RGB(0, 0, 200));
  const std::string id = UniqueId();
  const std::string strip = "ImageList=" + folder.File("strip.bmp") + "\nServiceCheckInterval=60\n";
  Program program(folder, Config(id, strip + "TrayIcon=" + folder.File("fixed.ico") + "\n"));
  ASSERT_TRUE(program.errors.empty()) << program.errors.front();
  auto& window = program.window;
  EXPECT_EQ(IconCentre(window.TrayIconHandle()), RGB(0, 0, 200));

  folder.Write("script.ini", Config(id, strip + "TrayIconAllRunning=0\nTrayIconSomeRunning=1\n"
                                                "TrayIconNoneRunning=2\n"));
  program.form->ReadConfig();
  ASSERT_TRUE(program.errors.empty()) << program.errors.front();
  EXPECT_EQ(window.TrayImageIndex(), 2);  // no services: none running
  EXPECT_EQ(IconCentre(window.TrayIconHandle()), RGB(200, 0, 0));

  // And back: the file shows again, whatever index the last load chose.
  folder.Write("script.ini", Config(id, strip + "TrayIcon=" + folder.File("fixed.ico") + "\n"));
  program.form->ReadConfig();
  ASSERT_TRUE(program.errors.empty()) << program.errors.front();
  EXPECT_EQ(IconCentre(window.TrayIconHandle()), RGB(0, 0, 200));
}

TEST(InProcessScreens, SplashCloseShowsTheStatusOfTheServices) {
  TestService service;
  TempFolder folder;
  Program program(folder, Config(UniqueId()) + "[Services]\nName: " + service.Name() +
                              "\nName: CorvaneNoSuchService_InProc\n");
  shell::TSplashScreen splash(GetModuleHandleW(nullptr));
  splash.SetAnimationVisible(true);
  splash.Show();
  IniFile programIni(folder.File("corvane.ini"));
  splash.Close(*program.form, ReadSplashCloseTexts(programIni), std::chrono::milliseconds(0));
  EXPECT_FALSE(splash.AnimationVisible());
  using L = shell::SplashLabel;
  EXPECT_EQ(splash.LabelText(L::Label1), L"Services Started");
  EXPECT_EQ(splash.LabelText(L::Label2), L"None of 2 service(s) running");
  EXPECT_EQ(splash.LabelText(L::Label3), L"Ready !");
  EXPECT_EQ(splash.LabelText(L::Label4),
            w::Utf8ToWide("[" + service.Name() + " On] [CorvaneNoSuchService_InProc Off] "));
  EXPECT_EQ(splash.LabelText(L::Label5), L"");
  // Its last look (the service's name in it is new each run).
  if (IsWindowVisible(splash.Handle())) Shoot(splash.Handle(), "splash-services");
}

TEST(InProcessScreens, ReloadWithWaitScreenReadsTheScriptAgain) {
  TempFolder folder;
  Program program(folder, Config(UniqueId(), "ServiceCheckInterval=60\n"));
  folder.Write("script.ini", Config(program.form->ID(), "ServiceCheckInterval=60\n") +
                                 "[Messages]\nNoneRunningHint=Reloaded\n");
  shell::ReloadWithWaitScreen(*program.form, "Update settings !", true);
  EXPECT_EQ(program.window.TrayTip(), L"Reloaded");
  EXPECT_EQ(FindWindowW(L"CorvaneBusyWindow", nullptr), nullptr) << "the wait screen stayed";
}

}  // namespace
}  // namespace corvane::testing
