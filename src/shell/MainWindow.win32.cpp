#include "shell/MainWindow.win32.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/Abort.h"
#include "core/Exceptions.h"
#include "platform/HttpClient.h"
#include "platform/SystemInfo.h"
#include "platform/win32/ImageLoader.win32.h"
#include "presentation/MessageWindow.win32.h"
#include "presentation/PdfViewer.win32.h"
#include "presentation/SystemDialogs.win32.h"
#include "script/ConfigReader.h"
#include "settings/SettingsWindow.win32.h"
#include "shell/BusyScreens.win32.h"
#include "shell/PopupMenu.win32.h"
#include "shell/TrayProtocol.h"
#include "shell/WindowsVersion.h"
#include "update/UpdateCheck.h"

namespace corvane::shell {

using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

namespace {

constexpr UINT_PTR kStatusTimerId = 1;
constexpr UINT_PTR kRestartTimerId = 2;
// Posted by the settings window as it closes: it is freed once its own message has returned.
constexpr UINT kSettingsClosedMessage = 0x8000 + 2;
constexpr UINT kUpdateCheckedMessage = 0x8000 + 3;
constexpr UINT kServiceChangedMessage = 0x8000 + 4;
constexpr const char* kClickError = "Could not execute click action (internal error)";
constexpr const char* kMenuError = "Could not open the menu (internal error)";

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  // A tool-window pop-up that is never shown has no task-bar button.
  ui::WindowArgs args;
  args.title = L"Corvane";
  args.style = WS_POPUP;
  args.exStyle = WS_EX_TOOLWINDOW;
  args.x = args.y = args.width = args.height = 0;
  Create(ui::WindowClass{.name = kMainWindowClass}, args);
  // No picture from the script: the program's own icon (shared, not destroyed).
  HICON own = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  tray_.emplace(Handle(), kTrayIconId, kTrayCallbackMessage,
                own ? own : LoadIconW(nullptr, IDI_APPLICATION));
  // Explorer runs below an elevated instance's integrity level, and messages from there are
  // filtered out unless let through: the icon would not come back after Explorer restarts.
  if (taskbarCreated_ != 0)
    ChangeWindowMessageFilterEx(Handle(), taskbarCreated_, MSGFLT_ALLOW, nullptr);
}

MainWindow::~MainWindow() {
  WatchServices({});
  notifications_.reset();
  updateCheck_.reset();
  form_ = nullptr;
  settings_.reset();
  // Here rather than in the base: OnDestroy takes the icon out of the notification area.
  Destroy();
}

template <typename F>
void MainWindow::Guarded(const char* sentence, F&& handler) {
  try {
    handler();
  } catch (const EAbort&) {
    // The user cancelled: nothing to report.
  } catch (const std::exception& e) {
    // An error of an event handler is reported and the program goes on. The form's box queues
    // what fails while a box is open, once per text, so a failing timer piles up nothing.
    if (form_)
      form_->ExceptionMsgBox(sentence, e);
    else
      ShowErrorBox(std::string(sentence) + "\r\n[" + std::string(ClassNameOf(e)) + "] " + e.what());
  }
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTrayCallbackMessage:
      if (wParam == kTrayIconId) HandleTrayMessage(static_cast<UINT>(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kStatusTimerId && form_)
        Guarded("Could not check the services (internal error)",
                [&] { form_->CheckServicesTimerTimer(); });
      if (wParam == kRestartTimerId) {
        // One tick: the form sets the timer again for the next restart it plans.
        KillTimer(Handle(), kRestartTimerId);
        restartTimerRunning_ = false;
        if (form_)
          Guarded("Could not restart the service (internal error)",
                  [&] { form_->RestartTimerTimer(); });
      }
      return 0;
    case WM_MEASUREITEM:
      if (openMenu_ && openMenu_->Measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
        return TRUE;
      break;
    case WM_DRAWITEM:
      if (openMenu_ && openMenu_->Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
        return TRUE;
      break;
    case WM_MENUCHAR:
      if (openMenu_)
        if (auto result = openMenu_->MenuChar(static_cast<wchar_t>(LOWORD(wParam)),
                                              reinterpret_cast<HMENU>(lParam)))
          return *result;
      break;
    case kUpdateCheckedMessage:
      if (updateCheck_ && form_) {
        std::optional<update::PageRead> read = updateCheck_->Take();
        updateCheck_.reset();
        if (read)
          Guarded("Could not check for an update (internal error)",
                  [&] { form_->StartupUpdateCheckDone(*read); });
      }
      return 0;
    case kServiceChangedMessage:
      serviceChangePosted_->store(false);
      if (form_)
        Guarded("Could not check the services (internal error)",
                [&] { form_->ServiceStateChanged(); });
      return 0;
    case kSettingsClosedMessage:
      settings_.reset();
      if (form_) form_->SettingsDialogClosed();
      return 0;
    default:
      if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // Explorer restarted: its notification area forgot the icon.
        tray_->Restore();
        return 0;
      }
      break;
  }
  return ui::Window::OnMessage(message, wParam, lParam);
}

void MainWindow::OnClose() {
  // The quit switch of another start: the window goes and the message loop ends.
  closing_ = true;
  Destroy();
}

void MainWindow::OnDestroy() {
  // No word of a service may come for a window that is gone.
  WatchServices({});
  if (timerRunning_) KillTimer(Handle(), kStatusTimerId);
  timerRunning_ = false;
  if (restartTimerRunning_) KillTimer(Handle(), kRestartTimerId);
  restartTimerRunning_ = false;
  if (tray_) tray_->Remove();
  if (closing_) {
    terminationRequested_ = true;
    PostQuitMessage(0);
  }
}

void MainWindow::HandleTrayMessage(UINT mouseMessage) {
  if (!form_) return;
  if (TrayIcon::IsBalloonClick(mouseMessage)) {
    form_->ServiceNoticeClicked(noticeLog_);
    return;
  }
  switch (mouseMessage) {
    case WM_LBUTTONDOWN:
      Guarded(kClickError, [&] { form_->TrayIconMouseDown(TrayMouseButton::Left); });
      break;
    case WM_RBUTTONDOWN:
      Guarded(kClickError, [&] { form_->TrayIconMouseDown(TrayMouseButton::Right); });
      break;
    case WM_MBUTTONDOWN:
      Guarded(kClickError, [&] { form_->TrayIconMouseDown(TrayMouseButton::Middle); });
      break;
    case WM_LBUTTONUP:
      Guarded(kMenuError, [&] { OpenMenu(TrayMouseButton::Left); });
      break;
    case WM_RBUTTONUP:
      Guarded(kMenuError, [&] { OpenMenu(TrayMouseButton::Right); });
      break;
    case WM_LBUTTONDBLCLK:
      Guarded(kClickError, [&] { form_->TrayIconDblClick(); });
      break;
    default:
      break;
  }
}

PopupMenuModel* MainWindow::AttachedMenu(TrayMouseButton button) const {
  switch (button) {
    case TrayMouseButton::Left:
      return leftMenu_;
    case TrayMouseButton::Right:
      return rightMenu_;
    default:
      return nullptr;
  }
}

bool MainWindow::OpenMenu(TrayMouseButton button) {
  PopupMenuModel* model = AttachedMenu(button);
  if (!model || !form_ || menuOpen_) return false;
  menuOpen_ = true;
  // Until the chosen item has run, a reload (from a tray message dispatched inside the menu
  // loop, say) must not free the items the menu was built from.
  form_->MenuOpening();
  struct Reset {
    bool& flag;
    TMainForm& form;
    ~Reset() {
      flag = false;
      form.MenuClosed();
    }
  } reset{menuOpen_, *form_};

  form_->LeftRightClickPopupPopup(*model);
  MenuStyleState style = form_->ReadMenuStyle();
  POINT at{};
  GetCursorPos(&at);
  MenuItem* chosen = nullptr;
  std::vector<presentation::StyleProblem> problems;
  {
    std::unique_ptr<PopupMenu> menu =
        BuildMenu(*model, button, style, presentation::DpiAtPoint(at));
    menu->OnMessageItem = [this](MenuItem& item, const presentation::PendingMessage& message) {
      if (form_) form_->BindMessageItem(item, message);
    };
    if (OnMenuBuilt) OnMenuBuilt(*menu);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(Handle());
    const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                       (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    struct Open {
      PopupMenu*& slot;
      ~Open() { slot = nullptr; }
    } open{openMenu_ = menu.get()};
    const BOOL command = TrackPopupMenuEx(menu->Handle(), flags, at.x, at.y, Handle(), nullptr);
    PostMessageW(Handle(), WM_NULL, 0, 0);
    chosen = menu->ItemForCommand(static_cast<UINT>(command));
    problems = std::move(style.problems);
    for (const std::string& text : menu->Problems()) problems.push_back({text, false});
  }
  // Boxes only now that the menu is gone; a problem that ends the program runs nothing more.
  if (form_->ReportStyleProblems(problems)) return true;
  // The menu is gone before the item runs; a reload the item asks for runs when the hold ends.
  if (chosen) form_->SelectMenuItem(*chosen);
  return true;
}

std::unique_ptr<PopupMenu> MainWindow::BuildMenu(const PopupMenuModel& model,
                                                 TrayMouseButton button) {
  MenuStyleState style = form_ ? form_->ReadMenuStyle() : MenuStyleState{};
  return BuildMenu(model, button, style, presentation::DpiAtPoint(POINT{0, 0}));
}

std::unique_ptr<PopupMenu> MainWindow::BuildMenu(const PopupMenuModel& model,
                                                 TrayMouseButton button, MenuStyleState& style,
                                                 int dpi) {
  const auto side = button == TrayMouseButton::Left ? presentation::MenuSide::Left
                                                    : presentation::MenuSide::Right;
  presentation::MenuLook look =
      presentation::ResolveMenuLook(style.appearance, side, model.Settings, style.rules,
                                    presentation::CurrentSystemColors(), dpi, style.problems);
  const presentation::MenuAppearance& values =
      side == presentation::MenuSide::Left ? style.appearance.Left : style.appearance.Right;
  const std::string& path = values.SelectPictureBarText;
  if (look.style == 2 && values.BarPictureVisible && !path.empty()) {
    auto& picture = barPictures_[path];
    if (!picture && GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
      try {
        picture = platform::CreateSystemImageLoader()->LoadBitmap(path);
      } catch (const std::exception& e) {
        style.problems.push_back({e.what(), false});
      }
    }
    if (picture) look.bar.picture = picture;
  }
  return std::make_unique<PopupMenu>(model, tray_->ImageList(), std::move(look), style.rules);
}

void MainWindow::TrayBox(const std::string& text, ui::Tone tone) {
  ui::Notice notice;
  notice.text = text;
  notice.tone = tone;
  notice.trayBox = true;
  if (!boxes_) boxes_ = presentation::CreateSystemDialogs();
  boxes_->Show(Handle(), notice);
}

void MainWindow::ShowErrorBox(const std::string& text) {
  if (OnErrorBox) {
    OnErrorBox(text);
    return;
  }
  TrayBox(text, ui::Tone::Error);
}

void MainWindow::ShowWarningBox(const std::string& text) {
  if (OnWarningBox) {
    OnWarningBox(text);
    return;
  }
  TrayBox(text, ui::Tone::Warning);
}

void MainWindow::ShowInformationBox(const std::string& text) {
  if (OnInformationBox) {
    OnInformationBox(text);
    return;
  }
  TrayBox(text, ui::Tone::Information);
}

void MainWindow::StartUpdateCheck(const std::string& url, const std::string& trustedRoots) {
  if (updateCheck_) return;  // one check at a time
  // Never waited for by the window: a server that does not answer must not hold the tray or its
  // exit (the request ends on its own time-outs, or at once when the job is dropped).
  std::shared_ptr<platform::HttpClient> http =
      OnUpdateHttpClient ? OnUpdateHttpClient() : platform::CreateSystemHttpClient();
  updateCheck_ = std::make_unique<ui::WindowJob<update::PageRead>>(
      Handle(), kUpdateCheckedMessage,
      [url, trustedRoots, http](std::stop_token stop, const ui::WindowLink&) {
        return update::ReadUpdatePage(*http, url, stop, trustedRoots, update::kStartupCheckAgent);
      });
}

void MainWindow::ReloadWithWaitScreen(const std::string& text, WaitScreenFont font) {
  if (!form_) return;
  shell::ReloadWithWaitScreen(*form_, text, font == WaitScreenFont::Settings);
}

void MainWindow::RequestTermination() {
  // The message loop looks at the flag before it waits for the next message, so a request
  // made during start-up takes effect once the loop runs.
  terminationRequested_ = true;
}

void MainWindow::SetCaption(const std::string& title) {
  if (Handle()) SetWindowTextW(Handle(), Utf8ToWide(title).c_str());
}

bool MainWindow::CreateSingleInstanceMutex(const std::string& name) {
  SetLastError(ERROR_SUCCESS);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, Utf8ToWide(name).c_str());
  const DWORD error = GetLastError();
  mutex_.reset(mutex);
  // Access denied: the object exists but belongs to another user's instance.
  return error == ERROR_ALREADY_EXISTS || (!mutex && error == ERROR_ACCESS_DENIED);
}

void MainWindow::SetStatusTimer(bool enabled, std::uint32_t intervalMs) {
  if (!Handle()) return;
  if (enabled && intervalMs > 0) {
    timerRunning_ = SetTimer(Handle(), kStatusTimerId, intervalMs, nullptr) != 0;
  } else if (timerRunning_) {
    KillTimer(Handle(), kStatusTimerId);
    timerRunning_ = false;
  }
}

void MainWindow::SetRestartTimer(bool enabled, std::uint32_t delayMs) {
  if (!Handle()) return;
  if (enabled) {
    restartTimerRunning_ =
        SetTimer(Handle(), kRestartTimerId, std::max<UINT>(delayMs, 1), nullptr) != 0;
  } else if (restartTimerRunning_) {
    KillTimer(Handle(), kRestartTimerId);
    restartTimerRunning_ = false;
  }
}

void MainWindow::ShowServiceNotice(const std::string& title, const std::string& text,
                                   const std::string& logPath) {
  // Only the newest balloon can be clicked: its log is the one to open.
  noticeTitle_ = title;
  noticeText_ = text;
  noticeLog_ = logPath;
  ++notices_;
  tray_->ShowBalloon(title, text);
}

void MainWindow::WatchServices(const std::vector<std::string>& serviceNames) {
  if (serviceLink_) serviceLink_->Cut();
  serviceLink_.reset();
  if (notifications_) notifications_->UnsubscribeAll();
  if (serviceNames.empty() || !Handle()) return;
  if (!notifications_)
    notifications_ = OnServiceNotifications ? OnServiceNotifications()
                                            : platform::CreateSystemServiceNotifications();
  serviceLink_.emplace(Handle());
  notifications_->Subscribe(serviceNames, [link = *serviceLink_, posted = serviceChangePosted_](
                                              const std::string&, const platform::ServiceStatus&) {
    // The pass queries every service anyway: the news is only that one is due.
    if (!posted->exchange(true) && !link.Post(kServiceChangedMessage)) posted->store(false);
  });
}

void MainWindow::SetTrayImages(const ImageListModel& images, const TrayIconModel& trayIcon) {
  tray_->SetImages(images, trayIcon);
}

void MainWindow::SetTrayImageIndex(int index) { tray_->SetImageIndex(index); }

void MainWindow::SetTrayHint(const std::string& hint) { tray_->SetTip(hint); }

void MainWindow::ActivateTrayIcon() { tray_->Show(); }

void MainWindow::AttachMenus(PopupMenuModel* left, PopupMenuModel* right) {
  leftMenu_ = left;
  rightMenu_ = right;
}

void MainWindow::ShowSettingsDialog() {
  if (settings_) {
    SetForegroundWindow(settings_->Handle());
    return;
  }
  if (!form_) return;
  if (!mouseButtons_) mouseButtons_ = settings::CreateSystemMouseButtons();
  settings::SettingsWindowArgs args;
  args.registry = form_->RegistrySeam();
  args.appearanceKey = form_->AppearanceKey();
  args.selfCertKey = form_->SettingsRootKey() + "\\SelfCert";
  args.settingsKey = form_->SettingsRootKey();
  {
    // Software\<base name>64: the backup file is named after the key it holds.
    const std::string& root = args.settingsKey;
    const std::string last = root.substr(root.find_last_of('\\') + 1);
    args.exeBaseName = last.size() > 2 ? last.substr(0, last.size() - 2) : last;
  }
  args.mouseButtons = mouseButtons_.get();
  args.fileVersion = form_->InternalVersionText();
  args.productVersion = platform::ExecutableProductVersion();
  args.windowsVersionText = WindowsVersionText();
  args.programIniPath = form_->ProgramIni();
  args.programFolder = args.programIniPath.substr(0, args.programIniPath.find_last_of("\\/") + 1);
  args.proverbSeed = static_cast<std::uint32_t>(GetTickCount64() * 2654435761u);
  args.mouseSwitch = &mouseSwitch_;
  args.reload = [this](const std::string& waitText) {
    if (form_) form_->ReloadFromSettings(waitText);
  };
  args.closed = [this] { PostMessageW(Handle(), kSettingsClosedMessage, 0, 0); };
  args.dialogs = SettingsDialogs;
  if (OnSettingsLink) args.openLink = OnSettingsLink;
  if (OnSettingsStartRegistryEditor) args.startRegistryEditor = OnSettingsStartRegistryEditor;
  args.programPath = form_->ExecutablePath();
  args.scheduler = SettingsScheduler;
  args.elevation = SettingsElevation;
  if (OnUpdateHttpClient) args.updateHttp = OnUpdateHttpClient;
  try {
    settings_ = std::make_unique<settings::SettingsWindow>(instance_, nullptr, std::move(args));
  } catch (...) {
    // No window: "Options" may try again.
    form_->SettingsDialogClosed();
    throw;
  }
}

void MainWindow::ShowMessageWindow(const presentation::PendingMessage& message) {
  if (message.kind == "PDF") {
    if (!pdfViewer_) pdfViewer_ = std::make_unique<presentation::PdfViewerWindow>(instance_);
    pdfViewer_->Show(Utf8ToWide(message.text), message.title);
    return;
  }
  if (!messageWindow_) messageWindow_ = std::make_unique<presentation::MessageWindow>(instance_);
  messageWindow_->Show(message);
}

std::string MainWindow::FileVersionText() { return platform::ExecutableFileVersion(); }

std::string MainWindow::WindowsVersionText() {
  auto registry = platform::CreateSystemRegistry();
  return corvane::WindowsVersionText(platform::RunningOsVersion(), *registry);
}

}  // namespace corvane::shell
