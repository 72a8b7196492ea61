#include "settings/SettingsWindow.win32.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "autostart/AutoStart.h"
#include "autostart/RegistryEditor.win32.h"
#include "autostart/RegistryExport.h"
#include "autostart/SettingsBackup.h"
#include "certificates/CertificateEngine.h"
#include "certificates/PfxImport.h"
#include "core/AsciiText.h"
#include "core/BackgroundJobs.h"
#include "core/IniFile.h"
#include "core/TextFile.h"
#include "platform/CertificateStore.h"
#include "platform/Clipboard.h"
#include "platform/SecretProtector.h"
#include "platform/Shell.h"
#include "platform/win32/ComOwners.win32.h"
#include "platform/win32/RichEdit.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/PromptDialog.win32.h"
#include "scheduler/TaskBrowser.h"
#include "scheduler/TaskEditors.win32.h"
#include "settings/AboutPages.h"
#include "ui/DialogTemplate.win32.h"
#include "settings/NetworkDialog.win32.h"
#include "settings/NetworkText.h"
#include "ui/FileDialogs.win32.h"
#include "ui/WindowProcedure.win32.h"
#include "update/UpdateSettings.h"

namespace corvane::settings {

using platform::RegistryHive;
using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

namespace {

// Sizes in dialog units of the 8-point Tahoma the window uses.
constexpr short kFrameWidth = 576, kFrameHeight = 292;
constexpr short kPageWidth = 566, kPageHeight = 236;
constexpr short kHalfWidth = 272, kColumnWidth = 126;
constexpr short kFlowTop = 14, kFlowBottom = 200;

// Posted to the window by the threads of the external IP lookup and the network notices.
constexpr UINT kIpArrived = WM_APP + 10;
constexpr UINT kNetworkChanged = WM_APP + 11;
constexpr UINT_PTR kTrafficTimer = 1;

constexpr COLORREF kMoneyGreen = RGB(0xC0, 0xDC, 0xC0);
constexpr COLORREF kSilver = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kSkyBlue = RGB(0xA6, 0xCA, 0xF0);

struct PageInfo {
  const wchar_t* caption;
  COLORREF colour;  // 0xFFFFFFFF: the button face
};
const PageInfo kPageInfo[] = {
    {L"Corvane", kMoneyGreen},    {L"What's New", 0x53BBF9},
    {L"License", kSilver},        {L"Update", kMoneyGreen},
    {L"Apps", kSkyBlue},          {L"Options", 0x4BB4C8},
    {L"Custom Items", 0x328C96},  {L"Custom Separator", 0x32828C},
    {L"Custom Bar", 0x5096A0},    {L"Scheduler", kMoneyGreen},
    {L"Self Signed", 0xFFFFFFFF}, {L"Let's Encrypt", 0xFFFFFFFF},
};

std::wstring Wide(std::string_view text) { return Utf8ToWide(text); }

void Box(HWND owner, const std::string& text, bool error) {
  MessageBoxW(owner, Utf8ToWide(text).c_str(), L"Corvane",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

// Where each page's commands stand and what they read.
struct PageCommands {
  const wchar_t* page;
  PageCommand reset, save;
  bool hasReset;
};
const PageCommands kCommands[] = {
    {L"Custom Items", PageCommand::ResetCustom, PageCommand::SaveCustom, true},
    {L"Custom Separator", PageCommand::ResetCustom, PageCommand::SaveCustom, true},
    {L"Options", PageCommand::SaveOptions, PageCommand::SaveOptions, false},
    {L"Custom Bar", PageCommand::ResetCustomBar, PageCommand::SaveCustomBar, true},
};

const wchar_t* CommandCaption(PageCommand command) {
  switch (command) {
    case PageCommand::SaveCustom:
      return L"Save Custom";
    case PageCommand::ResetCustom:
      return L"Reset Custom";
    case PageCommand::SaveOptions:
      return L"Save Options";
    case PageCommand::SaveCustomBar:
      return L"Save Custom Bar";
    case PageCommand::ResetCustomBar:
      return L"Reset Custom Bar";
  }
  return L"";
}

class SystemMouseButtons : public MouseButtons {
 public:
  bool Swapped() const override { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }
  void SetSwapped(bool swapped) override { SwapMouseButton(swapped ? TRUE : FALSE); }
};

// A green disc at the list's small-icon size, for the row that carries the default route.
HIMAGELIST RouteMarkerImages(HWND list) {
  using namespace platform::win32;
  const int size = MulDiv(16, static_cast<int>(GetDpiForWindow(list)), 96);
  unique_himagelist images(ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 1, 0));
  if (!images) return nullptr;
  WindowDc screen(nullptr);
  unique_hdc dc(CreateCompatibleDC(screen.get()));
  unique_hbitmap picture(CreateCompatibleBitmap(screen.get(), size, size));
  if (!dc || !picture) return nullptr;
  constexpr COLORREF kTransparent = RGB(255, 0, 255);
  {
    SelectGuard selected(dc.get(), picture.get());
    unique_hbrush back(CreateSolidBrush(kTransparent));
    unique_hbrush fill(CreateSolidBrush(RGB(0, 160, 60)));
    const RECT all{0, 0, size, size};
    FillRect(dc.get(), &all, back.get());
    SelectGuard brush(dc.get(), fill.get());
    SelectGuard pen(dc.get(), GetStockObject(NULL_PEN));
    const int inset = size / 5;
    Ellipse(dc.get(), inset, inset, size - inset + 1, size - inset + 1);
  }
  if (ImageList_AddMasked(images.get(), picture.get(), kTransparent) < 0) return nullptr;
  return images.release();
}

}  // namespace

std::unique_ptr<MouseButtons> CreateSystemMouseButtons() {
  return std::make_unique<SystemMouseButtons>();
}

const std::vector<std::wstring>& SettingsWindow::PageCaptions() {
  static const std::vector<std::wstring> captions = [] {
    std::vector<std::wstring> all;
    for (const PageInfo& info : kPageInfo) all.emplace_back(info.caption);
    return all;
  }();
  return captions;
}

SettingsWindow::SettingsWindow(HINSTANCE instance, HWND owner, SettingsHooks hooks)
    : hooks_(std::move(hooks)) {
  // The common controls of the pages, registered before any template names them.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES |
                                                     ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                                     ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (hooks_.registry) LoadDialogCopies(*hooks_.registry, hooks_.appearanceKey, copies_);
  // A reversal the program made is undone as the window opens; the user's own setting stays.
  if (hooks_.mouseSwitch && hooks_.mouseButtons)
    hooks_.mouseSwitch->UndoOwnReversal(*hooks_.mouseButtons);

  DialogTemplate frame(
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER | DS_MODALFRAME,
      WS_EX_CONTROLPARENT | WS_EX_APPWINDOW, kFrameWidth, kFrameHeight, kTitle);
  frame.Add(WC_TABCONTROLW, L"", 100, 4, 4, kFrameWidth - 8, kFrameHeight - 8,
            WS_VISIBLE | WS_TABSTOP | TCS_MULTILINE | WS_CLIPSIBLINGS);
  window_ = CreateDialogIndirectParamW(instance, frame.Get(), owner,
                                       &ui::DialogProcedure<&SettingsWindow::OnFrameMessage>,
                                       reinterpret_cast<LPARAM>(this));
  platform::win32::ThrowLastErrorIfNull(window_);
  tabs_ = GetDlgItem(window_, 100);
  for (std::size_t i = 0; i < PageCaptions().size(); ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    std::wstring caption = PageCaptions()[i];
    item.pszText = caption.data();
    TabCtrl_InsertItem(tabs_, static_cast<int>(i), &item);
  }
  CreatePages(instance);
  FillAboutPages();
  AttachHints();
  DisplayData();
  Refresh();
  RestorePlacement();
  CreateUpdatePage();
  CreateSelfCertPage(instance);
  CreateAcmePage();
  CreateSchedulerPage();
  if (HWND options = Page(L"Options"); options && hooks_.registry)
    CheckDlgButton(options, kAutoStart,
                   autostart::AutoStartAtOpen(AutoStartSeams()) ? BST_CHECKED : BST_UNCHECKED);
  if (HWND options = Page(L"Options"); options && hooks_.registry)
    CheckDlgButton(
        options, kNotifyUpdates,
        update::GetCheckUpdate(*hooks_.registry, hooks_.settingsKey) ? BST_CHECKED : BST_UNCHECKED);
  ShowPage(0);
  ShowWindow(window_, SW_SHOW);
}

namespace {

// The scheduler's boxes: caption "Scheduler", title "Information", the text below.
void SchedulerBox(HWND owner, const std::string& text, bool error) {
  const std::wstring content = Utf8ToWide(text);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.pszWindowTitle = L"Scheduler";
  config.pszMainInstruction = L"Information";
  config.pszContent = content.c_str();
  config.pszMainIcon = error ? TD_ERROR_ICON : TD_INFORMATION_ICON;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  if (FAILED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr))) Box(owner, text, error);
}

autostart::Choice AskAbout32BitTask(HWND owner, const std::string& text) {
  const std::wstring content = Utf8ToWide(text);
  const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"Create"}, {IDNO, L"Keep"}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = L"Scheduler";
  config.pszMainInstruction = L"Information";
  config.pszContent = content.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pButtons = buttons;
  config.cButtons = 2;
  int chosen = 0;
  if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr)))
    chosen = MessageBoxW(owner, content.c_str(), L"Scheduler", MB_YESNOCANCEL | MB_ICONWARNING);
  return chosen == IDYES  ? autostart::Choice::Create
         : chosen == IDNO ? autostart::Choice::Keep
                          : autostart::Choice::Closed;
}

scheduler::RegisterTaskFunction RegisterThrough(platform::TaskScheduler& tasks) {
  return [&tasks](const scheduler::TaskDefinition& definition, const std::string& path,
                  const scheduler::RegistrationAccount& account) {
    scheduler::RegisterTaskAtPath(tasks, path, definition, account.password.value_or(""));
  };
}

}  // namespace

autostart::AutoStartSeams SettingsWindow::AutoStartSeams() {
  if (!scheduler_) scheduler_ = hooks_.scheduler ? nullptr : platform::CreateSystemTaskScheduler();
  autostart::AutoStartSeams seams;
  seams.registry = hooks_.registry;
  seams.customKey = hooks_.appearanceKey;
  seams.scheduler = hooks_.scheduler ? hooks_.scheduler : scheduler_.get();
  seams.program = hooks_.programPath;
  // A scheduler of the caller's own is asked directly; the system's needs an elevated token.
  if (!hooks_.elevation && !hooks_.scheduler && !elevation_)
    elevation_ = platform::CreateSystemElevation(window_);
  seams.elevation = hooks_.elevation ? hooks_.elevation : elevation_.get();
  seams.message = [this](const std::string& text, bool error) {
    if (hooks_.message) {
      hooks_.message(text, error);
      return;
    }
    SchedulerBox(window_, text, error);
  };
  seams.ask32 = hooks_.ask32;
  if (!seams.ask32)
    seams.ask32 = [this](const std::string& text) { return AskAbout32BitTask(window_, text); };
  return seams;
}

// Without elevation the click waits for an elevated copy of the program (and the user's answer
// to the system's prompt) while the window's messages are served: the box stays disabled and a
// close waits until the outcome has been shown.
void SettingsWindow::AutoStartClick(HWND page) {
  HWND box = GetDlgItem(page, kAutoStart);
  autoStartBusy_ = true;
  EnableWindow(box, FALSE);
  struct Done {
    SettingsWindow& window;
    HWND box;
    ~Done() {
      window.autoStartBusy_ = false;
      EnableWindow(box, TRUE);
      if (window.closeAfterAutoStart_ && window.window_) {
        window.closeAfterAutoStart_ = false;
        PostMessageW(window.window_, WM_CLOSE, 0, 0);
      }
    }
  } done{*this, box};
  const bool ticked = autostart::AutoStartClicked(
      AutoStartSeams(), IsDlgButtonChecked(page, kAutoStart) == BST_CHECKED);
  CheckDlgButton(page, kAutoStart, ticked ? BST_CHECKED : BST_UNCHECKED);
}

void SettingsWindow::CreateUpdatePage() {
  HWND page = Page(L"Update");
  if (!page) return;
  UpdatePageHooks update;
  if (hooks_.registry) update.pageUrl = update::UpdatePageUrl(*hooks_.registry, hooks_.settingsKey);
  update.installedVersion = hooks_.fileVersion;
  update.http = hooks_.updateHttp;
  update.message = [this](const std::string& text, bool error) { Message(text, error); };
  update.ask = hooks_.ask;
  if (!update.ask)
    update.ask = [this](const std::string& text, bool warning) {
      return MessageBoxW(window_, Utf8ToWide(text).c_str(), L"Corvane",
                         MB_YESNO | (warning ? MB_ICONWARNING : MB_ICONQUESTION)) == IDYES;
    };
  update.chooseFolder = hooks_.chooseFolder;
  if (!update.chooseFolder)
    update.chooseFolder = [this](const std::string& start) {
      return ui::ChooseFolder(window_, start);
    };
  updatePage_ = std::make_unique<UpdatePage>(page, std::move(update));
}

void SettingsWindow::CreateSelfCertPage(HINSTANCE instance) {
  HWND page = Page(L"Self Signed");
  if (!page) return;
  SelfCertPageHooks cert;
  cert.registry = hooks_.registry;
  cert.keyPath = hooks_.selfCertKey;
  cert.programFolder = PathFromUtf8(hooks_.programPath).parent_path();
  if (network_) cert.webIpChoices = certificates::WebIpChoices(snapshot_);
  cert.message = [this](const std::string& text, bool error) { Message(text, error); };
  cert.askPassword = hooks_.askPassword;
  if (!cert.askPassword)
    cert.askPassword = [this](const std::string& caption) {
      PromptRequest request;
      request.caption = caption;
      request.masked = true;
      return presentation::ShowPromptDialog(window_, request, presentation::PromptStyle{});
    };
  cert.chooseFile = hooks_.chooseCertFile;
  if (!cert.chooseFile)
    cert.chooseFile = [this](const std::string& folder, const std::wstring& filter) {
      ui::FileRequest request;
      request.owner = window_;
      request.title = L"Select Certificate File";
      request.filter = filter;
      request.folder = folder;
      return ui::ChooseFile(request);
    };
  cert.importPfx = hooks_.importPfx;
  if (!cert.importPfx)
    cert.importPfx = [](const std::string& file, const std::string& password, bool& error) {
      const auto store = platform::CreateSystemCertificateStore();
      return certificates::PfxImportText(certificates::ImportPfx(*store, file, password), error);
    };
  cert.openConsole = hooks_.openConsole;
  if (!cert.openConsole)
    cert.openConsole = [](const std::wstring& console) {
      const auto shell = platform::CreateSystemShell();
      return platform::OpenWithShell(*shell, WideToUtf8(console));
    };
  cert.protect = hooks_.protectSecret;
  if (!cert.protect)
    cert.protect = [](std::string_view secret) {
      return platform::CreateUserSecretProtector()->Protect(secret);
    };
  cert.attachHint = [this](HWND control, const std::string& hint) {
    hints_.AttachTo(control, hint);
  };
  selfCertPage_ = std::make_unique<SelfCertPage>(page, instance, std::move(cert));
}

static std::filesystem::path LocalAppDataFolder() {
  platform::win32::unique_cotaskmem<wchar_t> path;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, path.put()))) return {};
  return std::filesystem::path(path.get());
}

void SettingsWindow::CreateAcmePage() {
  HWND page = Page(L"Let's Encrypt");
  if (!page) return;
  AcmePageHooks acme;
  acme.registry = hooks_.registry;
  acme.settingsKey = hooks_.settingsKey;
  acme.keyFolder = certificates::acme::AcmeKeyFolder(LocalAppDataFolder());
  acme.message = [this](const std::string& text, bool error) {
    if (hooks_.message) {
      hooks_.message(text, error);
      return;
    }
    MessageBoxW(window_, Utf8ToWide(text).c_str(), L"Corvane",
                MB_OK | (error ? MB_ICONWARNING : MB_ICONINFORMATION));
  };
  acme.ask = [this](const std::string& question) {
    return MessageBoxW(window_, Utf8ToWide(question).c_str(), L"Corvane",
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  acme.askPassword = [this](const std::string& caption, const std::string& prompt) {
    PromptRequest request;
    request.caption = caption;
    request.text = prompt;
    request.masked = true;
    return presentation::ShowPromptDialog(window_, request, presentation::PromptStyle{});
  };
  acme.chooseFile = [this](bool save, const std::wstring& title, const std::wstring& name,
                           const std::wstring& filter) {
    ui::FileRequest request;
    request.owner = window_;
    request.save = save;
    request.title = title;
    request.filter = filter;
    request.initialName = WideToUtf8(name);
    request.defaultExtension = L"CRT";
    return ui::ChooseFile(request);
  };
  acme.dnsDialog = [this](const std::string& domain, const std::string& digest) {
    return ShowDnsChallengeDialog(window_, domain, digest);
  };
  acme.attachHint = [this](HWND control, const std::string& hint) {
    hints_.AttachTo(control, hint);
  };
  acme.backend = SystemAcmeBackend();
  if (hooks_.adjustAcme) hooks_.adjustAcme(acme);
  acmePage_ = std::make_unique<AcmePage>(page, std::move(acme));
}

void SettingsWindow::CreateSchedulerPage() {
  HWND page = Page(L"Scheduler");
  if (!page) return;
  SchedulerPageHooks tasks;
  tasks.scheduler = hooks_.scheduler;
  tasks.newTask = hooks_.newTask;
  if (!tasks.newTask)
    tasks.newTask = [this](platform::TaskScheduler& scheduler, const std::string& folder) {
      return scheduler::RunNewTaskWizard(window_, folder, hooks_.programPath,
                                         RegisterThrough(scheduler),
                                         [&scheduler](const std::string& path) {
                                           return scheduler::TaskExistsAtPath(scheduler, path);
                                         });
    };
  tasks.editTask = hooks_.editTask;
  if (!tasks.editTask)
    tasks.editTask = [this](platform::TaskScheduler& scheduler, const std::string& folder,
                            const std::string& name) {
      scheduler::TaskDefinition task = scheduler::GetTaskDefinition(scheduler, folder, name);
      return scheduler::EditTaskProperties(window_, task, scheduler::ChildFolderPath(folder, name),
                                           RegisterThrough(scheduler));
    };
  tasks.confirm = hooks_.confirm;
  if (!tasks.confirm)
    tasks.confirm = [this](const std::string& text) {
      return MessageBoxW(window_, Utf8ToWide(text).c_str(), L"Corvane",
                         MB_YESNO | MB_ICONWARNING) == IDYES;
    };
  tasks.warn = [this](const std::string& title, const std::string& text) {
    if (hooks_.message) {
      hooks_.message(text, true);
      return;
    }
    MessageBoxW(window_, Utf8ToWide(text).c_str(), Utf8ToWide(title).c_str(),
                MB_OK | MB_ICONWARNING);
  };
  tasks.askText = hooks_.askText;
  if (!tasks.askText)
    tasks.askText = [this](const std::string& caption, const std::string& text,
                           const std::string& proposed) {
      PromptRequest request;
      request.caption = caption;
      request.text = text;
      request.defaultValue = proposed;
      return presentation::ShowPromptDialog(window_, request, presentation::PromptStyle{});
    };
  tasks.openConsole = hooks_.openConsole;
  if (!tasks.openConsole)
    tasks.openConsole = [](const std::wstring& console) {
      const auto shell = platform::CreateSystemShell();
      return platform::OpenWithShell(*shell, WideToUtf8(console));
    };
  schedulerPage_ = std::make_unique<SchedulerPage>(page, std::move(tasks));
}

SettingsWindow::~SettingsWindow() {
  // Nothing posts to the window any more once it is going.
  {
    std::lock_guard lock(ipState_->mutex);
    ipState_->target = nullptr;
  }
  networkWatch_.reset();
  // The windows go before the page objects: a page's fonts and brushes outlive the controls that
  // use them, and its jobs are cut when the page object goes.
  if (window_) DestroyWindow(window_);
  schedulerPage_.reset();
  acmePage_.reset();
  selfCertPage_.reset();
  updatePage_.reset();
  // A service that never answers can keep the lookup's request in the system's hands for long
  // (Wine's WinHTTP waits in a blocking receive before it lets a cancelled request go): the
  // lookup is ended on a thread of its own, never by the window that is closing.
  if (ipLookup_)
    RunInBackground(
        [lookup = std::shared_ptr<ExternalIpLookup>(std::move(ipLookup_)),
         http = std::shared_ptr<platform::HttpClient>(std::move(http_))](std::stop_token) mutable {
          lookup.reset();
          http.reset();
        });
}

void SettingsWindow::CreatePages(HINSTANCE instance) {
  RECT area{};
  GetClientRect(tabs_, &area);
  TabCtrl_AdjustRect(tabs_, FALSE, &area);
  MapWindowPoints(tabs_, window_, reinterpret_cast<POINT*>(&area), 2);
  for (std::size_t i = 0; i < PageCaptions().size(); ++i) {
    const std::wstring& caption = PageCaptions()[i];
    DialogTemplate layout(WS_CHILD | DS_CONTROL | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, kPageWidth,
                          kPageHeight, L"");
    const auto pages = AppearancePages();
    const auto found = std::find_if(pages.begin(), pages.end(), [&](const PageDefinition& p) {
      return Wide(p.caption) == caption;
    });
    if (found != pages.end()) {
      BuildAppearancePage(layout, *found, static_cast<int>(i));
      if (caption == L"Options") BuildOptionsExtras(layout, static_cast<int>(i));
    } else if (caption == L"Update") {
      UpdatePage::Build(layout);
    } else if (caption == L"Self Signed") {
      SelfCertPage::Build(layout);
    } else if (caption == L"Scheduler") {
      SchedulerPage::Build(layout);
    } else if (caption == L"Let's Encrypt") {
      AcmePage::Build(layout, kVerifyOpenSsl);
    } else if (i < 5) {
      BuildAboutPage(layout, caption);
    } else {
      layout.Add(DialogTemplate::kStatic, L"This page comes with a later version of Corvane.",
                 0xFFFF, 12, 12, 300, 10, WS_VISIBLE | SS_LEFT);
    }
    HWND page = CreateDialogIndirectParamW(instance, layout.Get(), window_,
                                           &ui::DialogProcedure<&SettingsWindow::OnPageMessage>,
                                           reinterpret_cast<LPARAM>(this));
    platform::win32::ThrowLastErrorIfNull(page);
    SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_HIDEWINDOW);
    pages_.push_back(page);
    const COLORREF colour =
        kPageInfo[i].colour == 0xFFFFFFFF ? GetSysColor(COLOR_BTNFACE) : kPageInfo[i].colour;
    pageColours_.push_back(colour);
    pageBrushes_.emplace_back(CreateSolidBrush(colour));
  }
  // Spin edits get their ranges once their windows exist.
  for (const auto& [id, binding] : bindings_) {
    if (binding.role != Role::Spin) continue;
    HWND spin = GetDlgItem(pages_[static_cast<std::size_t>(binding.page)], id + 1);
    const bool limited = binding.control->minimum != binding.control->maximum;
    SendMessageW(spin, UDM_SETRANGE32, limited ? binding.control->minimum : -10000,
                 limited ? binding.control->maximum : 10000);
    UDACCEL accel{0, static_cast<UINT>(binding.control->step)};
    SendMessageW(spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  }
}

WORD SettingsWindow::Bind(Binding binding) {
  const WORD id = nextId_;
  nextId_ = static_cast<WORD>(nextId_ + 2);  // a spin edit's arrows take the next id
  bindings_[id] = binding;
  return id;
}

void SettingsWindow::BuildAppearancePage(DialogTemplate& layout, const PageDefinition& page,
                                         int pageIndex) {
  for (const bool left : {true, false}) {
    const short x0 = left ? 4 : static_cast<short>(8 + kHalfWidth);
    layout.Add(DialogTemplate::kButton, left ? L"Left Menu" : L"Right Menu", 0xFFFF, x0, 2,
               kHalfWidth, kFlowBottom + 4, WS_VISIBLE | BS_GROUPBOX);
    short x = static_cast<short>(x0 + 6), y = kFlowTop;
    const auto room = [&](short height) {
      if (y + height <= kFlowBottom) return;
      x = static_cast<short>(x + kColumnWidth + 8);
      y = kFlowTop;
    };
    for (const PageControl& control : page.controls) {
      // A control of both menus (the menu style) stands once, in the left half.
      if (control.left == control.right && !left) continue;
      const std::wstring caption = Wide(control.caption);
      Binding binding{};
      binding.control = &control;
      binding.left = left;
      binding.page = pageIndex;
      switch (control.kind) {
        case ControlKind::ColourSwatch: {
          room(16);
          binding.role = Role::Swatch;
          const WORD id = Bind(binding);
          layout.Add(DialogTemplate::kButton, caption, id, x, y, kColumnWidth - 28, 14,
                     WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
          // The swatch beside it shows the colour; drawn by the page.
          layout.Add(DialogTemplate::kButton, L"", static_cast<WORD>(id + 1),
                     static_cast<short>(x + kColumnWidth - 24), y, 24, 14,
                     WS_VISIBLE | BS_OWNERDRAW | WS_DISABLED);
          y = static_cast<short>(y + 17);
          break;
        }
        case ControlKind::FontSwatch:
          room(16);
          binding.role = Role::Font;
          layout.Add(DialogTemplate::kButton, caption + L"...", Bind(binding), x, y, kColumnWidth,
                     14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
          y = static_cast<short>(y + 17);
          break;
        case ControlKind::Radio: {
          const auto count = static_cast<short>(control.choices.size());
          const bool wide = control.choices.front().label.size() > 20;
          const short perRow = wide ? 1 : 2;
          const short rows = static_cast<short>((count + perRow - 1) / perRow);
          const short width = wide ? static_cast<short>(kHalfWidth - 12) : kColumnWidth;
          const short height = static_cast<short>(12 + rows * 11 + 3);
          room(height);
          layout.Add(DialogTemplate::kButton, caption, 0xFFFF, x, y, width, height,
                     WS_VISIBLE | BS_GROUPBOX);
          for (short i = 0; i < count; ++i) {
            binding.role = Role::Radio;
            binding.code = control.choices[static_cast<std::size_t>(i)].code;
            const short cx = static_cast<short>(x + 6 + (i % perRow) * ((width - 8) / perRow));
            const short cy = static_cast<short>(y + 11 + (i / perRow) * 11);
            layout.Add(DialogTemplate::kButton,
                       Wide(control.choices[static_cast<std::size_t>(i)].label), Bind(binding), cx,
                       cy, static_cast<short>((width - 12) / perRow), 10,
                       WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0));
          }
          y = static_cast<short>(y + height + 3);
          break;
        }
        case ControlKind::Check:
          room(13);
          binding.role = Role::Check;
          layout.Add(DialogTemplate::kButton, caption, Bind(binding), x, y, kColumnWidth, 11,
                     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP);
          y = static_cast<short>(y + 14);
          break;
        case ControlKind::Spin: {
          room(16);
          binding.role = Role::Spin;
          layout.Add(DialogTemplate::kStatic, caption, 0xFFFF, x, static_cast<short>(y + 2), 80, 10,
                     WS_VISIBLE | SS_LEFT);
          const WORD id = Bind(binding);
          layout.Add(DialogTemplate::kEdit, L"", id, static_cast<short>(x + 82), y, 36, 13,
                     WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP);
          layout.Add(UPDOWN_CLASSW, L"", static_cast<WORD>(id + 1), 0, 0, 0, 0,
                     WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS |
                         UDS_NOTHOUSANDS);
          y = static_cast<short>(y + 17);
          break;
        }
        case ControlKind::Edit: {
          const bool picture = control.right.starts_with("Select");
          room(28);
          layout.Add(DialogTemplate::kStatic, caption, 0xFFFF, x, y, kColumnWidth, 10,
                     WS_VISIBLE | SS_LEFT);
          binding.role = Role::Edit;
          const short width = picture ? static_cast<short>(kColumnWidth - 20) : kColumnWidth;
          layout.Add(DialogTemplate::kEdit, L"", Bind(binding), x, static_cast<short>(y + 11),
                     width, 13, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP);
          if (picture) {
            binding.role = Role::Browse;
            layout.Add(DialogTemplate::kButton, L". . .", Bind(binding),
                       static_cast<short>(x + width + 2), static_cast<short>(y + 11), 18, 13,
                       WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
          }
          y = static_cast<short>(y + 28);
          break;
        }
      }
    }
  }
  // The page's commands below both halves.
  const std::wstring caption = Wide(page.caption);
  for (const PageCommands& commands : kCommands) {
    if (caption != commands.page) continue;
    short x = static_cast<short>(kPageWidth - 8 - 90);
    Binding binding{};
    binding.role = Role::Command;
    binding.page = pageIndex;
    binding.command = commands.save;
    layout.Add(DialogTemplate::kButton, CommandCaption(commands.save), Bind(binding), x,
               kFlowBottom + 12, 90, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | WS_GROUP);
    if (commands.hasReset) {
      // A reset throws away the look the user chose: it takes a double click, as it always has.
      binding.command = commands.reset;
      layout.Add(DialogTemplate::kButton,
                 std::wstring(CommandCaption(commands.reset)) + L" (double click)", Bind(binding),
                 static_cast<short>(x - 124), kFlowBottom + 12, 118, 16,
                 WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY);
    }
  }
}

void SettingsWindow::BuildOptionsExtras(DialogTemplate& layout, int pageIndex) {
  // The right half, under the right menu's hot keys.
  const short x = static_cast<short>(14 + kHalfWidth);  // inside the right half's frame
  short y = 60;
  layout.Add(DialogTemplate::kButton, L"Reverse Mouse Buttons", 0xFFFF, x, y, kHalfWidth - 12, 66,
             WS_VISIBLE | BS_GROUPBOX);
  layout.Add(DialogTemplate::kStatic,
             L"Warning: As soon as the box is \r\nticked the buttons are \r\nimmediately reversed.",
             0xFFFF, static_cast<short>(x + 6), static_cast<short>(y + 11), 150, 28,
             WS_VISIBLE | SS_LEFT);
  Binding binding{};
  binding.role = Role::MouseCheck;
  binding.page = pageIndex;
  const WORD check = Bind(binding);
  layout.Add(DialogTemplate::kButton, L"Reverse the mouse buttons", check,
             static_cast<short>(x + 6), static_cast<short>(y + 40), 150, 11,
             WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP);
  layout.Add(DialogTemplate::kStatic, L"Left - Right Buttons", static_cast<WORD>(check + 1),
             static_cast<short>(x + 6), static_cast<short>(y + 53), 150, 10, WS_VISIBLE | SS_LEFT);
  y = 134;
  layout.Add(DialogTemplate::kButton, L"Update Notifications", 0xFFFF, x, y, kHalfWidth - 12, 24,
             WS_VISIBLE | BS_GROUPBOX);
  layout.Add(DialogTemplate::kButton, L"Notify me when updates are available", kNotifyUpdates,
             static_cast<short>(x + 6), static_cast<short>(y + 11), 200, 10,
             WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
  y = 160;
  layout.Add(DialogTemplate::kButton, L"Auto Start Application", 0xFFFF, x, y, 126, 36,
             WS_VISIBLE | BS_GROUPBOX);
  layout.Add(DialogTemplate::kButton, L"Auto Start Application On / Off", kAutoStart,
             static_cast<short>(x + 6), static_cast<short>(y + 14), 116, 10,
             WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
  layout.Add(DialogTemplate::kButton, L"Backup Registry Application", 0xFFFF,
             static_cast<short>(x + 132), y, 128, 36, WS_VISIBLE | BS_GROUPBOX);
  layout.Add(DialogTemplate::kButton, L"Backup Registry", kBackupRegistry,
             static_cast<short>(x + 138), static_cast<short>(y + 12), 56, 16,
             WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
  layout.Add(DialogTemplate::kButton, L"Restore Backup", kRestoreBackup,
             static_cast<short>(x + 198), static_cast<short>(y + 12), 56, 16,
             WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
}

void SettingsWindow::BuildAboutPage(DialogTemplate& layout, const std::wstring& caption) {
  const DWORD text = WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                     ES_AUTOVSCROLL;
  const WORD textId = caption == L"What's New" ? kWhatsNewText
                      : caption == L"License"  ? kLicenceText
                      : caption == L"Apps"     ? kAppsText
                                               : 0;
  if (textId) {
    layout.Add(platform::win32::RichEditClass(), L"", textId, 6, 6, kPageWidth - 24,
               kPageHeight - 30, text);
  } else {
    layout.Add(DialogTemplate::kStatic, L"", kLogo, 8, 6, 24, 24, WS_VISIBLE | SS_ICON);
    layout.Add(DialogTemplate::kStatic, L"", kVersionLabel, 40, 6, 400, 12, WS_VISIBLE | SS_CENTER);
    layout.Add(DialogTemplate::kStatic, L"", kWindowsLabel, 40, 20, 400, 12,
               WS_VISIBLE | SS_CENTER);
    layout.Add(DialogTemplate::kStatic, L"External IP", 0xFFFF, 452, 6, 100, 10,
               WS_VISIBLE | SS_LEFT);
    layout.Add(DialogTemplate::kStatic, L"", kExternalIp, 452, 17, 100, 12,
               WS_VISIBLE | SS_LEFT | SS_NOTIFY | SS_SUNKEN);
    layout.Add(WC_LISTVIEWW, L"", kInterfaceList, 6, 36, kPageWidth - 24, kPageHeight - 66,
               WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                   LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS);
    layout.Add(DialogTemplate::kStatic, L"All things come to him who waits. ", kProverbLabel, 6,
               kPageHeight - 26, kPageWidth - 24, 12, WS_VISIBLE | SS_RIGHT);
  }
}

void SettingsWindow::AttachHints() {
  if (HWND page = Page(L"Corvane")) {
    hints_.AttachTo(GetDlgItem(page, kExternalIp), "Double-click to copy IP to clipboard");
    hints_.AttachTo(GetDlgItem(page, kInterfaceList),
                    "Double-click the interface to view all information.");
  }
  if (HWND page = Page(L"Custom Separator")) {
    const int height = ControlId(L"Custom Separator", "Separator Height", false);
    if (height)
      hints_.AttachTo(GetDlgItem(page, height),
                      "Select the height of the separator cells. Warning ! This applies to all "
                      "graphic modes.");
  }
}

void SettingsWindow::FillAboutPages() {
  const auto font = [](const wchar_t* face, int pixels, bool bold, bool italic) {
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH, face);
  };
  versionFont_.reset(font(L"MS Reference Sans Serif", 13, true, false));
  windowsFont_.reset(font(L"Tahoma", 13, true, false));
  proverbFont_.reset(font(L"Tahoma", 13, false, true));
  whatsNewFont_.reset(font(L"Verdana", 12, true, false));

  if (HWND page = Page(L"Corvane")) {
    SendDlgItemMessageW(page, kVersionLabel, WM_SETFONT,
                        reinterpret_cast<WPARAM>(versionFont_.get()), FALSE);
    SendDlgItemMessageW(page, kWindowsLabel, WM_SETFONT,
                        reinterpret_cast<WPARAM>(windowsFont_.get()), FALSE);
    SendDlgItemMessageW(page, kProverbLabel, WM_SETFONT,
                        reinterpret_cast<WPARAM>(proverbFont_.get()), FALSE);
    SetDlgItemTextW(page, kVersionLabel,
                    Utf8ToWide(ReleaseVersionText(hooks_.fileVersion)).c_str());
    SetDlgItemTextW(page, kWindowsLabel, Utf8ToWide(hooks_.windowsVersionText).c_str());
    SetDlgItemTextW(page, kProverbLabel,
                    Utf8ToWide(std::string(ProverbFor(hooks_.proverbSeed)) + " ").c_str());
    SetDlgItemTextW(page, kExternalIp, L"Service IP not available");
    // The program's own icon (shared, not ours to destroy).
    if (HICON logo = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)))
      SendDlgItemMessageW(page, kLogo, STM_SETICON, reinterpret_cast<WPARAM>(logo), 0);
    HWND list = GetDlgItem(page, kInterfaceList);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    struct Column {
      const wchar_t* title;
      int width;
      bool right;
    };
    const Column columns[] = {
        {L"Interface", 300, false},   {L"Download", 75, true},     {L"Upload", 75, true},
        {L"IPv4", 100, false},        {L"IPv6", 100, false},       {L"Mask", 100, false},
        {L"MAC Address", 120, false}, {L"Type", 150, false},       {L"Operational", 100, false},
        {L"Admin", 60, false},        {L"Speed [Mbps]", 80, true}, {L"MTU [B]", 60, true},
    };
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      column.pszText = const_cast<wchar_t*>(columns[i].title);
      column.cx = columns[i].width;
      column.fmt = columns[i].right ? LVCFMT_RIGHT : LVCFMT_LEFT;
      ListView_InsertColumn(list, i, &column);
    }
    routeMarker_.reset(RouteMarkerImages(list));
    if (routeMarker_) ListView_SetImageList(list, routeMarker_.get(), LVSIL_SMALL);
    LOGFONTW bold{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)), sizeof bold, &bold);
    bold.lfWeight = FW_BOLD;
    boldListFont_.reset(CreateFontIndirectW(&bold));
    try {
      network_ = platform::CreateSystemNetworkInfo();
      HWND frame = window_;
      networkWatch_ =
          network_->WatchChanges([frame] { PostMessageW(frame, kNetworkChanged, 0, 0); });
    } catch (const std::exception&) {
      // Without network information the list stays empty.
    }
    SetTimer(page, kTrafficTimer, 1000, nullptr);
    // The external address is asked in the background; the page shows it when it comes.
    std::string url;
    try {
      if (!hooks_.programIniPath.empty())
        url = ExternalIpServiceUrl(IniFile(hooks_.programIniPath));
    } catch (const std::exception&) {
    }
    http_ = platform::CreateSystemHttpClient();
    ipState_->target = window_;
    ipLookup_ = std::make_unique<ExternalIpLookup>(
        *http_, url, [state = ipState_](const std::string& text) {
          std::lock_guard lock(state->mutex);
          state->text = text;
          if (state->target) PostMessageW(state->target, kIpArrived, 0, 0);
        });
  }
  if (HWND page = Page(L"What's New")) {
    SendDlgItemMessageW(page, kWhatsNewText, WM_SETFONT,
                        reinterpret_cast<WPARAM>(whatsNewFont_.get()), FALSE);
    SendDlgItemMessageW(page, kWhatsNewText, EM_SETBKGNDCOLOR, 0, kSkyBlue);
    SetDlgItemTextW(page, kWhatsNewText, Utf8ToWide(WhatsNewText(hooks_.programFolder)).c_str());
  }
  if (HWND page = Page(L"License")) {
    platform::win32::EnableLinks(GetDlgItem(page, kLicenceText));
    SetDlgItemTextW(page, kLicenceText, Utf8ToWide(LicenceText()).c_str());
  }
  if (HWND page = Page(L"Apps")) platform::win32::EnableLinks(GetDlgItem(page, kAppsText));
  if (HWND page = Page(L"Apps"); page && !hooks_.programIniPath.empty()) {
    try {
      IniFile ini(hooks_.programIniPath);
      const std::string text = AppsText(ini, [&ini] { ini.Save(); });
      SetDlgItemTextW(page, kAppsText, Utf8ToWide(text).c_str());
    } catch (const std::exception& e) {
      // The page is information only: a file that cannot be written shows what was read.
      SetDlgItemTextW(page, kAppsText, Utf8ToWide(e.what()).c_str());
    }
  }
}

void SettingsWindow::DisplayData() {
  HWND page = Page(L"Corvane");
  if (!page) return;
  HWND list = GetDlgItem(page, kInterfaceList);
  snapshot_ = {};
  if (network_) {
    try {
      snapshot_ = network_->Adapters();
    } catch (const std::exception&) {
      // Network information unavailable: the list stays empty.
    }
  }
  const std::vector<InterfaceListRow> rows = InterfaceListRows(snapshot_);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  boldRows_.clear();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    std::wstring caption = Utf8ToWide(rows[row].cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = static_cast<int>(row);
    item.pszText = caption.data();
    item.iImage = rows[row].defaultRoute ? 0 : I_IMAGENONE;
    const int at = ListView_InsertItem(list, &item);
    for (std::size_t cell = 1; cell < rows[row].cells.size(); ++cell) {
      std::wstring text = Utf8ToWide(rows[row].cells[cell]);
      ListView_SetItemText(list, at, static_cast<int>(cell), text.data());
    }
    boldRows_.push_back(rows[row].defaultRoute);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  RefreshTraffic();
}

void SettingsWindow::RefreshTraffic() {
  HWND page = Page(L"Corvane");
  if (!page || !network_) return;
  HWND list = GetDlgItem(page, kInterfaceList);
  wchar_t separator[8] = L".";
  GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  const std::string decimal = WideToUtf8(separator);
  for (std::size_t row = 0; row < snapshot_.adapters.size(); ++row) {
    const platform::NetworkAdapter& adapter = snapshot_.adapters[row];
    platform::TrafficCounters counters;
    if (adapter.operStatus == platform::OperStatus::Up) {
      if (auto now = network_->Traffic(adapter.luid)) counters = *now;
    }
    const TrafficCells cells = TrafficCellTexts(adapter.operStatus, counters, decimal);
    std::wstring download = Utf8ToWide(cells.download), upload = Utf8ToWide(cells.upload);
    ListView_SetItemText(list, static_cast<int>(row), static_cast<int>(kDownloadColumn),
                         download.data());
    ListView_SetItemText(list, static_cast<int>(row), static_cast<int>(kUploadColumn),
                         upload.data());
  }
}

BOOL SettingsWindow::OpenLink(const ENLINK& notice) {
  const std::wstring address = platform::win32::ClickedLink(notice);
  if (address.empty()) return FALSE;
  if (hooks_.openLink)
    hooks_.openLink(address);
  else
    ShellExecuteW(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return TRUE;
}

void SettingsWindow::BackupOrRestore(bool backup) {
  if (!hooks_.registry) return;
  autostart::BackupSeams seams;
  seams.registry = hooks_.registry;
  seams.settingsKey = hooks_.settingsKey;
  seams.folder = hooks_.programFolder + "BckReg";
  SYSTEMTIME now{};
  GetLocalTime(&now);
  seams.defaultName = autostart::DefaultBackupName(hooks_.exeBaseName, now.wYear, now.wMonth,
                                                   now.wDay, now.wHour, now.wMinute, now.wSecond);
  const auto choose = hooks_.chooseFile
                          ? hooks_.chooseFile
                          : [this](bool save, const std::string& folder, const std::string& name) {
                              // The save title is the one users have always seen, spelling
                              // included.
                              ui::FileRequest request;
                              request.owner = window_;
                              request.save = save;
                              request.title =
                                  save ? L"Save Backup Resistry" : L"Restore Backup Registry";
                              request.filter = L"Registry files (*.reg)|*.REG";
                              request.initialName = name;
                              request.folder = folder;
                              request.defaultExtension = L"reg";
                              return ui::ChooseFile(request);
                            };
  seams.chooseSaveFile = [&](const std::string& folder, const std::string& name) {
    return choose(true, folder, name);
  };
  seams.chooseOpenFile = [&](const std::string& folder) { return choose(false, folder, {}); };
  seams.startRegistryEditor =
      hooks_.startRegistryEditor ? hooks_.startRegistryEditor : [this](const std::string& file) {
        autostart::StartRegistryEditor(window_, file);
      };
  const autostart::BackupOutcome outcome =
      backup ? autostart::BackupSettings(seams) : autostart::RestoreSettings(seams);
  if (!outcome.text.empty()) Message(outcome.text, outcome.error);
  if (outcome.closeDialog) PostMessageW(window_, WM_CLOSE, 0, 0);
}

void SettingsWindow::CopyExternalIp() {
  const std::string text = ExternalIpShown();
  // Only an address is worth the clipboard; the "not available" text is not one.
  if (!IsIpAddressText(text)) {
    Message("There is no external IP address to copy.", false);
    return;
  }
  auto clipboard = platform::CreateSystemClipboard();
  if (!clipboard->SetText(text)) {
    Message("The IP address could not be copied to the clipboard.", true);
    return;
  }
  Message("Copy Ip in the Clipboard", false);
}

void SettingsWindow::ShowInterface(int row) {
  if (row < 0 || !network_) return;
  ShowNetworkDialog(window_, *network_, static_cast<std::size_t>(row),
                    [this](const std::string& text, bool error) { Message(text, error); });
}

int SettingsWindow::InterfaceRows() const {
  HWND page = Page(L"Corvane");
  return page ? ListView_GetItemCount(GetDlgItem(page, kInterfaceList)) : 0;
}

std::string SettingsWindow::ExternalIpShown() const {
  std::lock_guard lock(ipState_->mutex);
  return ipState_->text;
}

std::string SettingsWindow::NameOf(const Binding& binding) const {
  return std::string(binding.left ? binding.control->left : binding.control->right);
}

void SettingsWindow::Refresh() {
  refreshing_ = true;
  for (const auto& [id, binding] : bindings_) {
    HWND page = pages_[static_cast<std::size_t>(binding.page)];
    switch (binding.role) {
      case Role::Swatch:
        InvalidateRect(GetDlgItem(page, id + 1), nullptr, TRUE);
        break;
      case Role::Radio:
        CheckDlgButton(
            page, id,
            copies_.Number(NameOf(binding)) == binding.code ? BST_CHECKED : BST_UNCHECKED);
        break;
      case Role::Check:
        CheckDlgButton(page, id, copies_.Number(NameOf(binding)) ? BST_CHECKED : BST_UNCHECKED);
        break;
      case Role::Spin:
        SetDlgItemInt(page, id, static_cast<UINT>(copies_.Number(NameOf(binding))), TRUE);
        break;
      case Role::Edit:
        SetDlgItemTextW(page, id, Utf8ToWide(copies_.Text(NameOf(binding))).c_str());
        break;
      case Role::MouseCheck:
        if (hooks_.mouseSwitch) {
          CheckDlgButton(page, id, hooks_.mouseSwitch->Reversed() ? BST_CHECKED : BST_UNCHECKED);
          SetDlgItemTextW(page, id + 1, Utf8ToWide(hooks_.mouseSwitch->Label()).c_str());
        }
        break;
      default:
        break;
    }
  }
  refreshing_ = false;
}

int SettingsWindow::ControlId(const std::wstring& page, std::string_view caption, bool left,
                              std::uint32_t code, bool commandButton) const {
  for (const auto& [id, binding] : bindings_) {
    if (PageCaptions()[static_cast<std::size_t>(binding.page)] != page) continue;
    if (commandButton) continue;
    if (!binding.control || binding.control->caption != caption) continue;
    const bool shared = binding.control->left == binding.control->right;
    if (!shared && binding.left != left) continue;
    if (binding.role == Role::Radio && binding.code != code) continue;
    if (binding.role == Role::Browse) continue;
    return id;
  }
  return 0;
}

int SettingsWindow::CommandId(PageCommand command) const {
  for (const auto& [id, binding] : bindings_)
    if (binding.role == Role::Command && binding.command == command) return id;
  return 0;
}

HWND SettingsWindow::Page(const std::wstring& caption) const {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (PageCaptions()[i] == caption) return pages_[i];
  return nullptr;
}

void SettingsWindow::ShowPage(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= pages_.size()) return;
  TabCtrl_SetCurSel(tabs_, index);
  for (std::size_t i = 0; i < pages_.size(); ++i)
    ShowWindow(pages_[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

void SettingsWindow::Message(const std::string& text, bool error) {
  if (hooks_.message)
    hooks_.message(text, error);
  else
    Box(window_, text, error);
}

void SettingsWindow::RunCommand(PageCommand command) {
  if (!hooks_.registry) return;
  const CommandResult result =
      RunPageCommand(*hooks_.registry, hooks_.appearanceKey, command, copies_);
  if (!result.succeeded) {
    Message(result.message, true);
    return;
  }
  Refresh();
  if (hooks_.reload) hooks_.reload(result.waitText);
  Message(result.message, false);
}

void SettingsWindow::ChooseColour(HWND page, const Binding& binding) {
  const std::string integerName(binding.left ? binding.control->leftInteger
                                             : binding.control->rightInteger);
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = window_;
  choose.rgbResult = static_cast<COLORREF>(copies_.Number(integerName) & 0x00FFFFFFu);
  choose.lpCustColors = customColours_;
  choose.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_RGBINIT;
  if (!ChooseColorW(&choose)) return;
  SetChosenColour(copies_, NameOf(binding), integerName, choose.rgbResult,
                  [](int index) { return static_cast<std::uint32_t>(GetSysColor(index)); });
  const WORD id =
      static_cast<WORD>(std::find_if(bindings_.begin(), bindings_.end(), [&](const auto& entry) {
                          return &entry.second == &binding;
                        })->first);
  InvalidateRect(GetDlgItem(page, id + 1), nullptr, TRUE);
}

void SettingsWindow::ChooseFontFor(HWND, const Binding& binding) {
  const std::string prefix = NameOf(binding);
  FontChoice current = ChosenFont(copies_, prefix);
  LOGFONTW font{};
  HDC screen = GetDC(nullptr);
  font.lfHeight = -MulDiv(std::max(current.size, 1), GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  font.lfWeight = current.bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = current.italic;
  font.lfUnderline = current.underline;
  font.lfStrikeOut = current.strikeOut;
  font.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(font.lfFaceName, Utf8ToWide(current.face).c_str(), LF_FACESIZE - 1);
  CHOOSEFONTW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = window_;
  choose.lpLogFont = &font;
  choose.rgbColors = current.colour & 0x00FFFFFFu;
  choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  if (!ChooseFontW(&choose)) return;
  FontChoice chosen;
  chosen.face = WideToUtf8(font.lfFaceName);
  chosen.colour = choose.rgbColors;
  chosen.bold = font.lfWeight >= FW_BOLD;
  chosen.italic = font.lfItalic != 0;
  chosen.underline = font.lfUnderline != 0;
  chosen.strikeOut = font.lfStrikeOut != 0;
  chosen.size = std::max(1, choose.iPointSize / 10);
  SetChosenFont(copies_, prefix, chosen);
}

void SettingsWindow::BrowsePicture(HWND page, const Binding& binding) {
  const std::string name = NameOf(binding);
  ui::FileRequest request;
  request.owner = window_;
  request.title = binding.left ? L"Select Left Bar Picture" : L"Select Right Bar Picture";
  request.filter = L"Bitmaps (*.bmp)|*.bmp";
  request.defaultExtension = L"bmp";
  request.hideReadOnly = true;
  for (;;) {
    const std::optional<std::string> chosen = ui::ChooseFile(request);
    if (!chosen) return;
    request.initialName = *chosen;
    // Only bitmaps can be drawn on the bar: another kind of file asks again.
    if (chosen->size() > 4 &&
        text::SameText(std::string_view(*chosen).substr(chosen->size() - 4), ".bmp"))
      break;
  }
  copies_.texts[name] = request.initialName;
  for (const auto& [id, other] : bindings_) {
    if (other.role == Role::Edit && other.control == binding.control && other.left == binding.left)
      SetDlgItemTextW(page, id, Utf8ToWide(request.initialName).c_str());
  }
}

void SettingsWindow::OnCommand(HWND page, WORD id, WORD code) {
  auto found = bindings_.find(id);
  if (found == bindings_.end()) return;
  const Binding& binding = found->second;
  switch (binding.role) {
    case Role::Swatch:
      if (code == BN_CLICKED) ChooseColour(page, binding);
      break;
    case Role::Font:
      if (code == BN_CLICKED) ChooseFontFor(page, binding);
      break;
    case Role::Radio:
      if (code == BN_CLICKED) copies_.numbers[NameOf(binding)] = binding.code;
      break;
    case Role::Check:
      if (code == BN_CLICKED)
        copies_.numbers[NameOf(binding)] = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
      break;
    case Role::Spin:
      if (code == EN_CHANGE && !refreshing_) {
        BOOL ok = FALSE;
        int value = static_cast<int>(GetDlgItemInt(page, id, &ok, TRUE));
        if (!ok) break;
        const PageControl& control = *binding.control;
        if (control.minimum != control.maximum)
          value = std::clamp(value, control.minimum, control.maximum);
        copies_.numbers[NameOf(binding)] = static_cast<std::uint32_t>(value);
      }
      break;
    case Role::Edit:
      if (code == EN_CHANGE && !refreshing_) {
        const int length = GetWindowTextLengthW(GetDlgItem(page, id));
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetDlgItemTextW(page, id, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        copies_.texts[NameOf(binding)] = WideToUtf8(text);
      }
      break;
    case Role::Browse:
      if (code == BN_CLICKED) BrowsePicture(page, binding);
      break;
    case Role::Command: {
      const bool reset = binding.command == PageCommand::ResetCustom ||
                         binding.command == PageCommand::ResetCustomBar;
      if ((reset && code == BN_DOUBLECLICKED) || (!reset && code == BN_CLICKED))
        RunCommand(binding.command);
      break;
    }
    case Role::MouseCheck:
      if (code == BN_CLICKED && hooks_.mouseSwitch && hooks_.mouseButtons) {
        const std::string label = hooks_.mouseSwitch->Toggle(*hooks_.mouseButtons);
        SetDlgItemTextW(page, id + 1, Utf8ToWide(label).c_str());
      }
      break;
  }
}

HBRUSH SettingsWindow::PageBrush(HWND page) {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) return pageBrushes_[i].get();
  return nullptr;
}

INT_PTR SettingsWindow::OnFrameMessage(UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == tabs_ && header->code == TCN_SELCHANGE)
        ShowPage(TabCtrl_GetCurSel(tabs_));
      return TRUE;
    }
    case kIpArrived:
      if (HWND page = Page(L"Corvane"))
        SetDlgItemTextW(page, kExternalIp, Utf8ToWide(ExternalIpShown()).c_str());
      return TRUE;
    case kNetworkChanged: {
      // A change comes as several notices: the list is rebuilt once the queue holds no more.
      MSG more;
      while (PeekMessageW(&more, window_, kNetworkChanged, kNetworkChanged, PM_REMOVE)) {
      }
      DisplayData();
      return TRUE;
    }
    case WM_CLOSE:
      // An elevated auto-start run is awaited inside the box's click: the window must outlive it.
      if (autoStartBusy_) {
        closeAfterAutoStart_ = true;
        return TRUE;
      }
      Close();
      return TRUE;
    case WM_NCDESTROY:
      window_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

// What a page's command throws is shown in the page's own words.
void SettingsWindow::OnHandlerError(const std::exception& error) { Message(error.what(), true); }

INT_PTR SettingsWindow::OnPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return FALSE;
  if (updatePage_ && page == Page(L"Update") && updatePage_->OnMessage(message, wParam, lParam))
    return TRUE;
  if (selfCertPage_ && page == Page(L"Self Signed") &&
      selfCertPage_->OnMessage(message, wParam, lParam))
    return TRUE;
  if (acmePage_ && page == Page(L"Let's Encrypt")) {
    INT_PTR result = TRUE;
    if (acmePage_->OnMessage(message, wParam, lParam, result)) return result;
  }
  if (schedulerPage_ && page == Page(L"Scheduler") &&
      schedulerPage_->OnMessage(message, wParam, lParam))
    return TRUE;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kVerifyOpenSsl && HIWORD(wParam) == BN_CLICKED) {
        Message(certificates::VerifyOpenSslText(), false);
        return TRUE;
      }
      if (LOWORD(wParam) == kExternalIp && HIWORD(wParam) == STN_DBLCLK) {
        CopyExternalIp();
        return TRUE;
      }
      if (LOWORD(wParam) == kAutoStart && HIWORD(wParam) == BN_CLICKED) {
        if (autoStartBusy_) return TRUE;
        AutoStartClick(page);
        return TRUE;
      }
      if (LOWORD(wParam) == kNotifyUpdates && HIWORD(wParam) == BN_CLICKED) {
        if (hooks_.registry)
          update::SetCheckUpdate(*hooks_.registry, hooks_.settingsKey,
                                 IsDlgButtonChecked(page, kNotifyUpdates) == BST_CHECKED);
        return TRUE;
      }
      if ((LOWORD(wParam) == kBackupRegistry || LOWORD(wParam) == kRestoreBackup) &&
          HIWORD(wParam) == BN_CLICKED) {
        BackupOrRestore(LOWORD(wParam) == kBackupRegistry);
        return TRUE;
      }
      OnCommand(page, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == kTrafficTimer) RefreshTraffic();
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == EN_LINK &&
          (header->idFrom == kLicenceText || header->idFrom == kAppsText))
        return OpenLink(*reinterpret_cast<const ENLINK*>(lParam));
      if (header->idFrom != kInterfaceList) return FALSE;
      if (header->code == NM_DBLCLK) {
        ShowInterface(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
        return TRUE;
      }
      if (header->code == NM_CUSTOMDRAW) {
        // The row of the default route's interface is drawn bold.
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        LRESULT result = CDRF_DODEFAULT;
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) result = CDRF_NOTIFYITEMDRAW;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
          const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
          if (row < boldRows_.size() && boldRows_[row] && boldListFont_) {
            SelectObject(draw->nmcd.hdc, boldListFont_.get());
            result = CDRF_NEWFONT;
          }
        }
        SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(PageBrush(page));
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      const HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      switch (GetDlgCtrlID(reinterpret_cast<HWND>(lParam))) {
        case kVersionLabel:
          SetTextColor(dc, RGB(255, 0, 0));
          break;
        case kWindowsLabel:
          SetTextColor(dc, RGB(128, 0, 0));
          break;
        case kProverbLabel:
          SetTextColor(dc, RGB(128, 128, 0));
          break;
        case kWhatsNewText:
        case kLicenceText:
        case kAppsText:
          // Read-only text fields are "static" to the system: keep them white and legible.
          SetBkMode(dc, OPAQUE);
          SetBkColor(dc, GetSysColor(COLOR_WINDOW));
          return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
        default:
          break;
      }
      return reinterpret_cast<INT_PTR>(PageBrush(page));
    }
    case WM_DRAWITEM: {
      const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      auto found = bindings_.find(static_cast<WORD>(draw.CtlID - 1));
      if (found == bindings_.end() || found->second.role != Role::Swatch) return FALSE;
      const Binding& binding = found->second;
      const std::string integerName(binding.left ? binding.control->leftInteger
                                                 : binding.control->rightInteger);
      platform::win32::unique_hbrush fill(
          CreateSolidBrush(static_cast<COLORREF>(copies_.Number(integerName) & 0x00FFFFFFu)));
      FillRect(draw.hDC, &draw.rcItem, fill.get());
      FrameRect(draw.hDC, &draw.rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void SettingsWindow::RestorePlacement() {
  if (!hooks_.registry) return;
  try {
    auto key = hooks_.registry->OpenKey(RegistryHive::CurrentUser, hooks_.selfCertKey, false);
    if (!key) return;
    const auto width = key->ReadDWord("Width"), height = key->ReadDWord("Height");
    if (!width || !height || *width < 200 || *height < 150) return;
    const int w = static_cast<int>(*width), h = static_cast<int>(*height);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    SetWindowPos(window_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    // The tabs and pages follow the window's client area.
    RECT client{};
    GetClientRect(window_, &client);
    SetWindowPos(tabs_, nullptr, 6, 6, client.right - 12, client.bottom - 12, SWP_NOZORDER);
    RECT area{};
    GetClientRect(tabs_, &area);
    TabCtrl_AdjustRect(tabs_, FALSE, &area);
    MapWindowPoints(tabs_, window_, reinterpret_cast<POINT*>(&area), 2);
    for (HWND page : pages_)
      SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_NOACTIVATE);
  } catch (const std::exception&) {
    // A size that cannot be read leaves the window at its design size.
  }
}

void SettingsWindow::StorePlacement() {
  if (!hooks_.registry) return;
  RECT frame{};
  GetWindowRect(window_, &frame);
  const auto store = [&](const std::string& path) {
    try {
      auto key = hooks_.registry->CreateKey(RegistryHive::CurrentUser, path);
      if (!key) return;
      key->WriteDWord("Left", static_cast<std::uint32_t>(frame.left));
      key->WriteDWord("Top", static_cast<std::uint32_t>(frame.top));
      key->WriteDWord("Width", static_cast<std::uint32_t>(frame.right - frame.left));
      key->WriteDWord("Height", static_cast<std::uint32_t>(frame.bottom - frame.top));
    } catch (const std::exception&) {
      // The placement is a convenience: a refused write loses only the window's size.
    }
  };
  store(hooks_.selfCertKey);
  store("Software\\ReRudodorevo\\Task Scheduler\\Corvane\\TAboutDiag");
}

void SettingsWindow::Close() {
  if (selfCertPage_) selfCertPage_->Save();
  // Nothing of the page listens or waits on the network once the window has gone.
  if (acmePage_) acmePage_->Closing();
  StorePlacement();
  // Hidden now, destroyed by the owner once this message has returned: the window is not torn
  // down from inside its own dialog procedure.
  ShowWindow(window_, SW_HIDE);
  if (hooks_.closed) hooks_.closed();
}

}  // namespace corvane::settings
