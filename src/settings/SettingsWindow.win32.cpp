#include "settings/SettingsWindow.win32.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "certificates/CertificateEngine.h"
#include "certificates/PfxImport.h"
#include "certificates/RootTrust.h"
#include "platform/CertificateStore.h"
#include "platform/SecretProtector.h"
#include "platform/Shell.h"
#include "platform/win32/ComOwners.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/SystemDialogs.win32.h"
#include "scheduler/TaskBrowser.h"
#include "scheduler/editors/TaskEditors.win32.h"
#include "settings/TextPage.win32.h"
#include "ui/Controls.win32.h"
#include "ui/Form.win32.h"
#include "ui/PageScroll.win32.h"
#include "update/UpdateSettings.h"

namespace corvane::settings {

using platform::RegistryHive;
using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

namespace {

// The frame's size in dialog units of the 8-point Tahoma the window uses, until it takes its
// client area in pixels at 96 DPI (scaled to the monitor's); the tabs' size in those pixels too.
constexpr short kFrameWidth = 576, kFrameHeight = 292;
constexpr int kClientWidth = 864, kClientHeight = 440;
constexpr int kTabWidth = 139, kTabHeight = 30, kTabIcon = 16;
// The tab control's margins in the client area: 4 pixels left, 5 on top (and the same opposite).
constexpr int kMarginX = 4, kMarginY = 5;
constexpr DWORD kFrameStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER | DS_MODALFRAME;
// Stay-on-top while it is made and first shown, so that it does not open behind the window the
// user called it from; a normal window from then on.
constexpr DWORD kFrameExStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW | WS_EX_TOPMOST;
// Posted after the dialog moved the focus with the keyboard: its page shows the control.
constexpr UINT kFollowFocus = WM_APP + 40;
constexpr int kTabsId = 100;

constexpr COLORREF kMoneyGreen = RGB(0xC0, 0xDC, 0xC0);
constexpr COLORREF kSilver = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kSkyBlue = RGB(0xA6, 0xCA, 0xF0);

constexpr COLORREF kButtonFace = 0xFFFFFFFF;  // the system's, as it is when the window opens
COLORREF ColourOf(COLORREF colour) {
  return colour == kButtonFace ? GetSysColor(COLOR_BTNFACE) : colour;
}

// Page layouts without bindings of their own.
using Bindings = CustomPage::Bindings;
template <void (*build)(ui::Form&)>
Bindings Plain(ui::Form& form, PageId, const wchar_t*, WORD&) {
  build(form);
  return {};
}

class SystemMouseButtons : public MouseButtons {
 public:
  bool Swapped() const override { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }
  void SetSwapped(bool swapped) override { SwapMouseButton(swapped ? TRUE : FALSE); }
};

scheduler::RegisterTaskFunction RegisterThrough(platform::TaskScheduler& tasks) {
  return [&tasks](const scheduler::TaskDefinition& definition, const std::string& path,
                  const scheduler::RegistrationAccount& account) {
    scheduler::RegisterTaskAtPath(tasks, path, definition, account.password.value_or(""));
  };
}

std::filesystem::path LocalAppDataFolder() {
  platform::win32::unique_cotaskmem<wchar_t> path;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, path.put()))) return {};
  return std::filesystem::path(path.get());
}

}  // namespace

struct SettingsWindow::PageEntry {
  const wchar_t* caption;  // the tab's, and the appearance table's name for a look page
  COLORREF colour;         // the page's and its tab icon's; kButtonFace: the system's
  // Lays the page out; a look page's controls take their ids on from `nextId` (unique in the
  // window) and come back as its bindings.
  Bindings (*build)(ui::Form& form, PageId id, const wchar_t* caption, WORD& nextId);
  std::unique_ptr<SettingsPage> (SettingsWindow::*make)(PageId id, Bindings bindings);
};

const std::array<SettingsWindow::PageEntry, kPageCount>& SettingsWindow::PageTable() {
  const auto text = [](ui::Form& form, PageId id, const wchar_t*, WORD&) {
    TextPage::Build(form, id);
    return Bindings{};
  };
  const auto custom = [](ui::Form& form, PageId id, const wchar_t* caption, WORD& nextId) {
    return CustomPage::Build(form, AppearancePage(WideToUtf8(caption)), id, nextId);
  };
  // In the order of PageId.
  static const std::array<PageEntry, kPageCount> table{{
      {L"Corvane", kMoneyGreen, &Plain<&AboutPage::Build>, &SettingsWindow::MakeAboutPage},
      {L"What's New", 0x53BBF9, text, &SettingsWindow::MakeTextPage},
      {L"License", kSilver, text, &SettingsWindow::MakeTextPage},
      {L"Update", kMoneyGreen, &Plain<&UpdatePage::Build>, &SettingsWindow::MakeUpdatePage},
      {L"Apps", kSkyBlue, text, &SettingsWindow::MakeTextPage},
      {L"Options", 0x4BB4C8,
       [](ui::Form& form, PageId, const wchar_t* caption, WORD& nextId) {
         return OptionsPage::Build(form, AppearancePage(WideToUtf8(caption)), nextId);
       },
       &SettingsWindow::MakeOptionsPage},
      {L"Custom Items", 0x328C96, custom, &SettingsWindow::MakeCustomPage},
      {L"Custom Separator", 0x32828C, custom, &SettingsWindow::MakeCustomPage},
      {L"Custom Bar", 0x5096A0, custom, &SettingsWindow::MakeCustomPage},
      {L"Scheduler", kMoneyGreen, &Plain<&SchedulerPage::Build>,
       &SettingsWindow::MakeSchedulerPage},
      {L"Self Signed", kButtonFace, &Plain<&SelfCertPage::Build>,
       &SettingsWindow::MakeSelfCertPage},
      {L"Let's Encrypt", kButtonFace,
       [](ui::Form& form, PageId, const wchar_t*, WORD&) {
         AcmePage::Build(form, kVerifyOpenSsl);
         return Bindings{};
       },
       &SettingsWindow::MakeAcmePage},
  }};
  return table;
}

std::unique_ptr<MouseButtons> CreateSystemMouseButtons() {
  return std::make_unique<SystemMouseButtons>();
}

SettingsWindow::SettingsWindow(HINSTANCE, HWND owner, SettingsWindowArgs args)
    : args_(std::move(args)) {
  if (!args_.dialogs) ownDialogs_ = presentation::CreateSystemDialogs();
  dialogs_ = args_.dialogs ? args_.dialogs : ownDialogs_.get();
  // The common controls of the pages, registered before any template names them.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES |
                                                     ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                                     ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  custom_.registry = args_.registry;
  custom_.appearanceKey = args_.appearanceKey;
  custom_.reload = args_.reload;
  custom_.mouseButtons = args_.mouseButtons;
  custom_.mouseSwitch = args_.mouseSwitch;
  if (args_.registry) LoadDialogCopies(*args_.registry, args_.appearanceKey, custom_.copies);
  // A reversal the program made is undone as the window opens; the user's own setting stays.
  if (args_.mouseSwitch && args_.mouseButtons)
    args_.mouseSwitch->UndoOwnReversal(*args_.mouseButtons);

  ui::Form frame(kFrameWidth, kFrameHeight, kTitle, kFrameStyle, kFrameExStyle);
  frame.Control(WC_TABCONTROLW, kTabsId, 4, 4, kFrameWidth - 8, kFrameHeight - 8,
                WS_TABSTOP | TCS_MULTILINE | TCS_RAGGEDRIGHT | TCS_BUTTONS | TCS_FIXEDWIDTH);
  Create(owner, frame, *dialogs_);
  tabs_ = Item(kTabsId);
  TabCtrl_SetItemSize(tabs_, ui::ScaledFor(Handle(), kTabWidth),
                      ui::ScaledFor(Handle(), kTabHeight));
  MakeTabIcons();
  TabCtrl_SetImageList(tabs_, tabIcons_.get());
  for (std::size_t i = 0; i < kPageCount; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    std::wstring caption = PageTable()[i].caption;
    item.pszText = caption.data();
    item.iImage = static_cast<int>(i);
    TabCtrl_InsertItem(tabs_, static_cast<int>(i), &item);
  }
  CreatePages();
  SizeClientTo(ui::ScaledFor(Handle(), kClientWidth), ui::ScaledFor(Handle(), kClientHeight));
  RestorePlacement();
  FitToWorkArea();
  Layout();
  ShowPage(PageId::About);
  ShowWindow(Handle(), SW_SHOW);
  SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void SettingsWindow::MakeTabIcons() {
  // Each tab's icon is a small tile of its page's colour, so the tab and its page go together.
  const int size = ui::ScaledFor(Handle(), kTabIcon);
  tabIcons_.reset(ImageList_Create(size, size, ILC_COLOR32, static_cast<int>(kPageCount), 0));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  for (std::size_t i = 0; i < kPageCount; ++i) {
    void* bits = nullptr;
    platform::win32::unique_hbitmap tile(
        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!tile || !bits) continue;
    const COLORREF colour = ColourOf(PageTable()[i].colour);
    auto* pixel = static_cast<std::uint32_t*>(bits);
    const int last = size - 1;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const bool corner = (x == 0 || x == last) && (y == 0 || y == last);
        const bool edge = x == 0 || y == 0 || x == last || y == last;
        const COLORREF c = edge ? RGB(0x40, 0x40, 0x40) : colour;
        // Premultiplied BGRA; the corners stay clear, for a rounded look.
        pixel[y * size + x] =
            corner ? 0u : 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      }
    ImageList_Add(tabIcons_.get(), tile.get(), nullptr);
  }
}

void SettingsWindow::SizeClientTo(int width, int height) {
  // The frame's own borders and caption, as the window has them, around the wanted client area.
  RECT frame{}, client{};
  GetWindowRect(Handle(), &frame);
  GetClientRect(Handle(), &client);
  SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left + width - client.right,
               frame.bottom - frame.top + height - client.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SettingsWindow::FitToWorkArea() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  RECT frame{};
  GetWindowRect(Handle(), &frame);
  // A window wholly on the screen stays where it was put (where it last closed).
  if (frame.left >= work.left && frame.top >= work.top && frame.right <= work.right &&
      frame.bottom <= work.bottom)
    return;
  const int width = std::min(frame.right - frame.left, work.right - work.left);
  const int height = std::min(frame.bottom - frame.top, work.bottom - work.top);
  // Centred on the work area: a window larger than the screen would hide its caption.
  SetWindowPos(Handle(), nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void SettingsWindow::Layout() {
  RECT client{};
  GetClientRect(Handle(), &client);
  const int mx = ui::ScaledFor(Handle(), kMarginX), my = ui::ScaledFor(Handle(), kMarginY);
  SetWindowPos(tabs_, nullptr, mx, my, std::max(0L, client.right - 2 * mx),
               std::max(0L, client.bottom - 2 * my), SWP_NOZORDER | SWP_NOACTIVATE);
  RECT area{};
  GetClientRect(tabs_, &area);
  TabCtrl_AdjustRect(tabs_, FALSE, &area);
  MapWindowPoints(tabs_, Handle(), reinterpret_cast<POINT*>(&area), 2);
  for (std::size_t i = 0; i < kPageCount; ++i)
    if (pages_[i]) ui::PlaceScrollingPage(pages_[i]->Handle(), area, pageSizes_[i]);
}

SettingsWindow::~SettingsWindow() {
  // The windows go before the page objects: a page's fonts and brushes outlive the controls that
  // use them, and its jobs are cut when the page object goes.
  Destroy();
}

void SettingsWindow::CreatePages() {
  // The look pages' control ids are unique in the window.
  WORD nextId = 1000;
  for (std::size_t i = 0; i < kPageCount; ++i) {
    const auto id = static_cast<PageId>(i);
    const PageEntry& entry = PageTable()[i];
    ui::Form form = ui::Form::ChildPage(kPageWidth, kPageHeight);
    Bindings bindings = entry.build(form, id, entry.caption, nextId);
    pageBrushes_[i].reset(CreateSolidBrush(ColourOf(entry.colour)));
    pages_[i] = (this->*entry.make)(id, std::move(bindings));
    pages_[i]->Create(Handle(), form, *dialogs_, pageBrushes_[i].get());
    // The page's laid-out size is what it scrolls over where the window gives it less room.
    RECT laidOut{};
    GetClientRect(pages_[i]->Handle(), &laidOut);
    pageSizes_[i] = SIZE{laidOut.right, laidOut.bottom};
  }
  for (CustomPage* page : custom_.pages) page->Refresh();
}

std::unique_ptr<SettingsPage> SettingsWindow::MakeAboutPage(PageId, Bindings) {
  AboutPageArgs about;
  about.fileVersion = args_.fileVersion;
  about.productVersion = args_.productVersion;
  about.windowsVersionText = args_.windowsVersionText;
  about.programIniPath = args_.programIniPath;
  about.proverbSeed = args_.proverbSeed;
  about.hints = &hints_;
  return std::make_unique<AboutPage>(std::move(about));
}

std::unique_ptr<SettingsPage> SettingsWindow::MakeTextPage(PageId id, Bindings) {
  TextPageArgs text;
  text.programFolder = args_.programFolder;
  text.programIniPath = args_.programIniPath;
  text.openLink = args_.openLink;
  return std::make_unique<TextPage>(id, std::move(text));
}

std::unique_ptr<SettingsPage> SettingsWindow::MakeOptionsPage(PageId, Bindings bindings) {
  OptionsPageArgs options;
  options.settingsKey = args_.settingsKey;
  options.exeBaseName = args_.exeBaseName;
  options.programFolder = args_.programFolder;
  options.programPath = args_.programPath;
  options.startRegistryEditor = args_.startRegistryEditor;
  options.scheduler = args_.scheduler;
  options.elevation = args_.elevation;
  return std::make_unique<OptionsPage>(custom_, std::move(bindings), &hints_, std::move(options));
}

std::unique_ptr<SettingsPage> SettingsWindow::MakeCustomPage(PageId id, Bindings bindings) {
  return std::make_unique<CustomPage>(id, custom_, std::move(bindings), &hints_);
}

std::unique_ptr<SettingsPage> SettingsWindow::MakeUpdatePage(PageId, Bindings) {
  UpdatePageHooks update;
  if (args_.registry) {
    update.pageUrl = update::UpdatePageUrl(*args_.registry, args_.settingsKey);
    update.trustedRoots = update::UpdateTrustedRoots(*args_.registry, args_.settingsKey);
  }
  update.installedVersion = args_.fileVersion;
  update.http = args_.updateHttp;
  return std::make_unique<UpdatePage>(std::move(update));
}

std::unique_ptr<SettingsPage> SettingsWindow::MakeSelfCertPage(PageId, Bindings) {
  SelfCertPageHooks cert;
  cert.registry = args_.registry;
  cert.keyPath = args_.selfCertKey;
  cert.programFolder = PathFromUtf8(args_.programPath).parent_path();
  if (About()->HasNetwork()) cert.webIpChoices = certificates::WebIpChoices(About()->Snapshot());
  cert.importPfx = args_.importPfx;
  if (!cert.importPfx)
    cert.importPfx = [](const std::string& file, const std::string& password) {
      const auto store = platform::CreateSystemCertificateStore();
      return certificates::PfxImportText(certificates::ImportPfx(*store, file, password));
    };
  cert.trustCa = args_.trustCa;
  if (!cert.trustCa)
    cert.trustCa = [](const std::string& file, const std::string& password, bool trust) {
      const auto store = platform::CreateSystemCertificateStore();
      return certificates::TrustText(*store, PathFromUtf8(file), password, trust);
    };
  cert.openConsole = args_.openConsole;
  if (!cert.openConsole)
    cert.openConsole = [](const std::wstring& console) {
      const auto shell = platform::CreateSystemShell();
      return platform::OpenWithShell(*shell, WideToUtf8(console));
    };
  cert.protect = args_.protectSecret;
  if (!cert.protect)
    cert.protect = [](std::string_view secret) {
      return platform::CreateUserSecretProtector()->Protect(secret);
    };
  cert.attachHint = [this](HWND control, const std::string& hint) {
    hints_.AttachTo(control, hint);
  };
  return std::make_unique<SelfCertPage>(std::move(cert));
}

std::unique_ptr<SettingsPage> SettingsWindow::MakeAcmePage(PageId, Bindings) {
  AcmePageHooks acme;
  acme.registry = args_.registry;
  acme.settingsKey = args_.settingsKey;
  acme.keyFolder = certificates::acme::AcmeKeyFolder(LocalAppDataFolder());
  acme.dnsDialog = [this](const std::string& domain, const std::string& digest) {
    return ShowDnsChallengeDialog(Handle(), domain, digest, {}, &Dialogs());
  };
  acme.attachHint = [this](HWND control, const std::string& hint) {
    hints_.AttachTo(control, hint);
  };
  acme.backend = SystemAcmeBackend();
  if (args_.adjustAcme) args_.adjustAcme(acme);
  return std::make_unique<AcmePage>(std::move(acme));
}

std::unique_ptr<SettingsPage> SettingsWindow::MakeSchedulerPage(PageId, Bindings) {
  SchedulerPageHooks tasks;
  tasks.scheduler = args_.scheduler;
  tasks.newTask = args_.newTask;
  if (!tasks.newTask)
    tasks.newTask = [this](platform::TaskScheduler& scheduler, const std::string& folder) {
      return scheduler::RunNewTaskWizard(Handle(), *dialogs_, folder, args_.programPath,
                                         RegisterThrough(scheduler),
                                         [&scheduler](const std::string& path) {
                                           return scheduler::TaskExistsAtPath(scheduler, path);
                                         });
    };
  tasks.editTask = args_.editTask;
  if (!tasks.editTask)
    tasks.editTask = [this](platform::TaskScheduler& scheduler, const std::string& folder,
                            const std::string& name) {
      scheduler::TaskDefinition task = scheduler::GetTaskDefinition(scheduler, folder, name);
      return scheduler::EditTaskProperties(
          Handle(), *dialogs_, task, scheduler::ChildFolderPath(folder, name),
          scheduler.ConnectedComputer(), RegisterThrough(scheduler));
    };
  tasks.openConsole = args_.openConsole;
  if (!tasks.openConsole)
    tasks.openConsole = [](const std::wstring& console) {
      const auto shell = platform::CreateSystemShell();
      return platform::OpenWithShell(*shell, WideToUtf8(console));
    };
  return std::make_unique<SchedulerPage>(std::move(tasks));
}

int SettingsWindow::ControlId(PageId page, std::string_view caption, bool left,
                              std::uint32_t code) const {
  for (const CustomPage* custom : custom_.pages)
    if (custom->Handle() == Page(page)) return custom->ControlId(caption, left, code);
  return 0;
}

int SettingsWindow::CommandId(PageCommand command) const {
  for (std::size_t i = 0; i < kPageCount; ++i) {
    for (const CustomPage* custom : custom_.pages)
      if (custom->Handle() == Page(static_cast<PageId>(i)))
        if (const int id = custom->CommandId(command)) return id;
  }
  return 0;
}

void SettingsWindow::ShowPage(PageId page) {
  const auto index = static_cast<std::size_t>(page);
  if (index >= kPageCount) return;
  TabCtrl_SetCurSel(tabs_, static_cast<int>(index));
  // A hint belongs to a control of the page that goes.
  hints_.Hide();
  for (std::size_t i = 0; i < kPageCount; ++i)
    ShowWindow(Page(static_cast<PageId>(i)), i == index ? SW_SHOW : SW_HIDE);
}

void SettingsWindow::Message(const std::string& text, bool error) {
  dialogs_->Tell(Handle(), text, error);
}

std::optional<INT_PTR> SettingsWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != tabs_ || header.code != TCN_SELCHANGE) return std::nullopt;
  ShowPage(static_cast<PageId>(TabCtrl_GetCurSel(tabs_)));
  return 0;
}

void SettingsWindow::OnClose() {
  if (auto* options = PageObject<OptionsPage>(PageId::Options); options && options->HoldsClose())
    return;
  Close();
}

INT_PTR SettingsWindow::OnMessage(UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_GRADIENTINACTIVECAPTION));
    case WM_NEXTDLGCTL:
      // The dialog moves the focus itself; its page then scrolls to the control.
      PostMessageW(Handle(), kFollowFocus, 0, 0);
      return FALSE;
    case kFollowFocus:
      if (const HWND focus = GetFocus())
        for (const auto& page : pages_)
          if (page && IsChild(page->Handle(), focus)) {
            HWND control = focus;
            while (GetParent(control) != page->Handle()) control = GetParent(control);
            ui::ScrollIntoView(page->Handle(), control);
          }
      return TRUE;
    default:
      return FALSE;
  }
}

// What the frame's handler throws is shown in the window's own words.
void SettingsWindow::OnHandlerError(const std::exception& error) noexcept {
  try {
    Message(error.what(), true);
  } catch (const std::exception&) {
    ui::Dialog::OnHandlerError(error);
  }
}

void SettingsWindow::RestorePlacement() {
  if (!args_.registry) return;
  // Sizes are kept in pixels at 96 DPI (as their default is), so they mean the same window on
  // every monitor; positions are the screen's.
  const auto scaled = [this](std::uint32_t pixels) {
    return ui::ScaledFor(Handle(), static_cast<int>(pixels));
  };
  const auto place = [this](const RECT& frame) {
    SetWindowPos(Handle(), nullptr, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // First where the window was when it last closed (the form placement store, only when its
  // key exists)...
  try {
    if (auto key = args_.registry->OpenKey(RegistryHive::CurrentUser, kFormPlacementKey, false)) {
      const auto left = key->ReadDWord("Left"), top = key->ReadDWord("Top");
      const auto width = key->ReadDWord("Width"), height = key->ReadDWord("Height");
      if (left && top && width && height && *width >= 200 && *height >= 150 && *width <= 32767 &&
          *height <= 32767) {
        // Stored as DWORDs: a window left of or above the primary monitor has negative values.
        RECT frame{static_cast<std::int32_t>(*left), static_cast<std::int32_t>(*top), 0, 0};
        frame.right = frame.left + scaled(*width);
        frame.bottom = frame.top + scaled(*height);
        if (!MonitorFromRect(&frame, MONITOR_DEFAULTTONULL)) {
          // Off every monitor (one unplugged since, or a smaller screen): inside the nearest
          // one's work area instead.
          MONITORINFO monitor{};
          monitor.cbSize = sizeof monitor;
          GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor);
          const RECT& area = monitor.rcWork;
          const int w = std::min<int>(frame.right - frame.left, area.right - area.left);
          const int h = std::min<int>(frame.bottom - frame.top, area.bottom - area.top);
          const int x = std::clamp<int>(frame.left, area.left, area.right - w);
          const int y = std::clamp<int>(frame.top, area.top, area.bottom - h);
          frame = RECT{x, y, x + w, y + h};
        }
        place(frame);
      }
    }
  } catch (const std::exception&) {
    // A placement that cannot be read leaves the window where the system put it.
  }
  // ...then the certificate settings' size, centred on the monitor's work area, which wins when
  // it is there. FitToWorkArea keeps either on the screen.
  try {
    auto key = args_.registry->OpenKey(RegistryHive::CurrentUser, args_.selfCertKey, false);
    if (!key) return;
    const auto width = key->ReadDWord("Width"), height = key->ReadDWord("Height");
    if (!width || !height || *width < 200 || *height < 150) return;
    const int w = scaled(*width), h = scaled(*height);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const int x = work.left + (work.right - work.left - w) / 2;
    const int y = work.top + (work.bottom - work.top - h) / 2;
    place(RECT{x, y, x + w, y + h});
  } catch (const std::exception&) {
    // A size that cannot be read leaves the window at its design size.
  }
}

void SettingsWindow::StorePlacement() {
  if (!args_.registry) return;
  RECT frame{};
  GetWindowRect(Handle(), &frame);
  const int dpi = static_cast<int>(GetDpiForWindow(Handle()));
  const auto at96 = [dpi](long pixels) {
    return static_cast<std::uint32_t>(MulDiv(static_cast<int>(pixels), 96, dpi ? dpi : 96));
  };
  const auto store = [&](const std::string& path) {
    try {
      auto key = args_.registry->CreateKey(RegistryHive::CurrentUser, path);
      if (!key) return;
      key->WriteDWord("Left", static_cast<std::uint32_t>(frame.left));
      key->WriteDWord("Top", static_cast<std::uint32_t>(frame.top));
      key->WriteDWord("Width", at96(frame.right - frame.left));
      key->WriteDWord("Height", at96(frame.bottom - frame.top));
    } catch (const std::exception&) {
      // The placement is a convenience: a refused write loses only the window's size.
    }
  };
  store(args_.selfCertKey);
  store(kFormPlacementKey);
}

void SettingsWindow::Close() {
  for (auto& page : pages_)
    if (page) page->Closing();
  StorePlacement();
  // Hidden now, destroyed by the owner once this message has returned: the window is not torn
  // down from inside its own dialog procedure.
  ShowWindow(Handle(), SW_HIDE);
  if (args_.closed) args_.closed();
}

}  // namespace corvane::settings
