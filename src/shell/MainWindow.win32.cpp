#include "shell/MainWindow.win32.h"

#include <shellapi.h>

#include <cwchar>
#include <vector>

#include "core/Abort.h"
#include "core/Exceptions.h"
#include "platform/win32/ImageLoader.win32.h"
#include "script/ConfigReader.h"
#include "shell/BusyScreens.win32.h"
#include "shell/PopupMenu.win32.h"
#include "shell/TrayProtocol.h"
#include "shell/WindowsVersion.h"

namespace corvane::shell {

using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

namespace {

constexpr UINT_PTR kStatusTimerId = 1;
constexpr const char* kClickError = "Could not execute click action (internal error)";
constexpr const char* kMenuError = "Could not open the menu (internal error)";

void RegisterMainWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = procedure;
  cls.hInstance = instance;
  cls.lpszClassName = kMainWindowClass;
  if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    platform::win32::ThrowLastError();
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {
  RegisterMainWindowClass(instance, &MainWindow::WindowProc);
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  // A tool-window pop-up that is never shown has no task-bar button.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kMainWindowClass, L"Corvane", WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, instance, this);
  platform::win32::ThrowLastErrorIfNull(window_);
  // No picture from the script: the program's own icon (shared, not destroyed).
  HICON own = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  tray_.emplace(window_, kTrayIconId, kTrayCallbackMessage,
                own ? own : LoadIconW(nullptr, IDI_APPLICATION));
  // Explorer runs below an elevated instance's integrity level, and messages from there are
  // filtered out unless let through: the icon would not come back after Explorer restarts.
  if (taskbarCreated_ != 0)
    ChangeWindowMessageFilterEx(window_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
}

MainWindow::~MainWindow() {
  form_ = nullptr;
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<MainWindow*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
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

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTrayCallbackMessage:
      if (wParam == kTrayIconId) HandleTrayMessage(static_cast<UINT>(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kStatusTimerId && form_)
        Guarded("Could not check the services (internal error)",
                [&] { form_->CheckServicesTimerTimer(); });
      return 0;
    case WM_MEASUREITEM:
      if (PopupMenu::MeasureGlyph(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam),
                                  tray_->ImageList()))
        return TRUE;
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_DRAWITEM:
      if (PopupMenu::DrawGlyph(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                               tray_->ImageList()))
        return TRUE;
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CLOSE:
      // The quit switch of another start: the window goes and the message loop ends.
      closing_ = true;
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      if (timerRunning_) KillTimer(window_, kStatusTimerId);
      timerRunning_ = false;
      if (tray_) tray_->Remove();
      if (closing_) {
        terminationRequested_ = true;
        PostQuitMessage(0);
      }
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      return 0;
    default:
      if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // Explorer restarted: its notification area forgot the icon.
        tray_->Restore();
        return 0;
      }
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void MainWindow::HandleTrayMessage(UINT mouseMessage) {
  if (!form_) return;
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
  MenuItem* chosen = nullptr;
  {
    PopupMenu menu(*model, tray_->ImageList());
    if (OnMenuBuilt) OnMenuBuilt(menu);
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window_);
    const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                       (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const BOOL command = TrackPopupMenuEx(menu.Handle(), flags, at.x, at.y, window_, nullptr);
    PostMessageW(window_, WM_NULL, 0, 0);
    chosen = menu.ItemForCommand(static_cast<UINT>(command));
  }
  // The menu is gone before the item runs; a reload the item asks for runs when the hold ends.
  if (chosen) form_->SelectMenuItem(*chosen);
  return true;
}

void MainWindow::ShowErrorBox(const std::string& text) {
  if (OnErrorBox) {
    OnErrorBox(text);
    return;
  }
  MessageBoxW(window_, Utf8ToWide(text).c_str(), L"Corvane",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

void MainWindow::ShowWarningBox(const std::string& text) {
  if (OnWarningBox) {
    OnWarningBox(text);
    return;
  }
  MessageBoxW(window_, Utf8ToWide(text).c_str(), L"Corvane",
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TASKMODAL);
}

void MainWindow::ReloadWithWaitScreen(const std::string& text) {
  if (!form_) return;
  shell::ReloadWithWaitScreen(*form_, text, false);
}

void MainWindow::RequestTermination() {
  // The message loop looks at the flag before it waits for the next message, so a request
  // made during start-up takes effect once the loop runs.
  terminationRequested_ = true;
}

void MainWindow::SetCaption(const std::string& title) {
  if (window_) SetWindowTextW(window_, Utf8ToWide(title).c_str());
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
  if (!window_) return;
  if (enabled && intervalMs > 0) {
    timerRunning_ = SetTimer(window_, kStatusTimerId, intervalMs, nullptr) != 0;
  } else if (timerRunning_) {
    KillTimer(window_, kStatusTimerId);
    timerRunning_ = false;
  }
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

std::string MainWindow::FileVersionText() { return ExecutableFileVersion(); }

std::string MainWindow::WindowsVersionText() {
  // GetVersionEx reports what the manifest claims to support; the kernel's own call does not.
  OsVersion os;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    auto get = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (get && get(&info) == 0) {
      os.major = info.dwMajorVersion;
      os.minor = info.dwMinorVersion;
      os.build = info.dwBuildNumber;
    }
  }
  os.is64Bit = sizeof(void*) == 8;
  auto registry = platform::CreateSystemRegistry();
  return corvane::WindowsVersionText(os, *registry);
}

namespace {

std::wstring WindowTitle(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

// Another program's window may carry the same title; only our class is an instance. The title
// is compared here because FindWindow ignores letter case, and identities do not.
HWND FindInstanceWindow(const std::wstring& title) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, kMainWindowClass, nullptr)) != nullptr)
    if (WindowTitle(window) == title) return window;
  return nullptr;
}

}  // namespace

QuitOutcome CloseRunningInstance(const std::string& id, std::chrono::milliseconds answerTimeout,
                                 std::chrono::milliseconds endTimeout) {
  if (id.empty()) return QuitOutcome::NoInstance;
  const HWND window = FindInstanceWindow(Utf8ToWide(kTitlePrefix + id + "]"));
  if (!window) return QuitOutcome::NoInstance;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  // Opened before the request, so that the id cannot name a newer process by the time we wait.
  // Another user's elevated instance may refuse it; its window going is then all we can see.
  platform::win32::unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, processId));

  // A hung instance must not hang this start as well. The time covers the pause at the end of
  // an instance's start-up, in which it handles no messages.
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                           static_cast<UINT>(answerTimeout.count()), &ignored))
    return QuitOutcome::NotClosed;

  // The instance lets go of its single-instance mutex only when its process ends: a start
  // that follows the quit at once must not find the mutex still held.
  if (process) {
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(endTimeout.count())) == WAIT_OBJECT_0)
      return QuitOutcome::Closed;
  } else {
    const auto deadline = std::chrono::steady_clock::now() + endTimeout;
    while (IsWindow(window) && std::chrono::steady_clock::now() < deadline) Sleep(20);
  }
  return IsWindow(window) ? QuitOutcome::NotClosed : QuitOutcome::Closed;
}

std::string ExecutableFileVersion() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};

  std::vector<std::wstring> tables;
  struct Translation {
    WORD language, codePage;
  };
  Translation* translations = nullptr;
  UINT bytes = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &bytes)) {
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
      wchar_t name[16];
      swprintf(name, std::size(name), L"%04x%04x", translations[i].language,
               translations[i].codePage);
      tables.emplace_back(name);
    }
  }
  tables.emplace_back(L"040904b0");
  for (const auto& table : tables) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\" + table + L"\\FileVersion";
    if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) &&
        value && length > 0) {
      return WideToUtf8(std::wstring_view(value, wcsnlen(value, length)));
    }
  }
  return {};
}

void ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Leave the quit request for the message loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace corvane::shell
