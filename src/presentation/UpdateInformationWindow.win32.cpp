#include "presentation/UpdateInformationWindow.win32.h"

// clang-format off
#include <windows.h>
#include <mshtmdid.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/BrowserSite.win32.h"
#include "presentation/HtmlWindow.win32.h"
#include "presentation/InformationNavigation.h"
#include "ui/MessageLoop.win32.h"
#include "ui/Window.win32.h"

namespace corvane::presentation {

namespace {

namespace w = platform::win32;

void OpenInDefaultBrowser(HWND owner, const std::string& url) {
  ShellExecuteW(owner, L"open", w::Utf8ToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The page is someone else's HTML: it shows as text and pictures of its own bytes, and runs
// nothing and fetches nothing (no scripts, controls, frames, refreshes, pictures or style sheets
// from the network).
constexpr long kInformationDownloadControl = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA |
                                             DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS |
                                             DLCTL_NO_FRAMEDOWNLOAD | DLCTL_NO_CLIENTPULL |
                                             DLCTL_NO_BEHAVIORS | DLCTL_SILENT | DLCTL_FORCEOFFLINE;

// A window rather than a dialog box, so that the browser gets its keys; modal through the
// message loop.
class UpdateInformationWindow final : public ui::Window {
 public:
  UpdateInformationWindow(HWND owner, std::string address, std::string bytes,
                          const std::string& caption)
      : owner_(owner ? GetAncestor(owner, GA_ROOT) : nullptr),
        url_(std::move(address)),
        bytes_(std::move(bytes)) {
    dpi_ = owner_ ? GetDpiForWindow(owner_) : 96;
    if (dpi_ == 0) dpi_ = 96;
    ui::WindowArgs args;
    args.title = w::Utf8ToWide(caption);
    args.style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    args.exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    args.width = 100;
    args.height = 100;
    args.parent = owner_;
    Create(
        {.name = kUpdateInfoWindowClass, .background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)},
        args);
  }
  // The control must go while the window it lives in is still there (OnDestroy).
  ~UpdateInformationWindow() override { Destroy(); }

  bool Run() {
    LOGFONTW face{};
    face.lfHeight = -MulDiv(9, static_cast<int>(dpi_), 72);
    face.lfCharSet = DEFAULT_CHARSET;
    wcscpy(face.lfFaceName, L"Segoe UI");
    font_.reset(CreateFontIndirectW(&face));
    ok_ = Child(L"BUTTON", L"&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
    cancel_ = Child(L"BUTTON", L"&Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    PlaceOnScreen();

    BrowserEvents events;
    // The window starts from an empty document and writes the bytes the check read into it; it
    // never loads an address of the page's, so a link cannot take it to plain http or to a
    // server checked against other roots than the check's. A clicked https link opens in the
    // user's browser.
    events.beforeNavigate = [this](const std::string& url, bool top, bool posts) {
      switch (JudgeInformationNavigation(url, top, written_, posts)) {
        case InformationNavigation::Allow:
          return false;
        case InformationNavigation::OpenOutside:
          OpenInDefaultBrowser(Handle(), url);
          return true;
        case InformationNavigation::Refuse:
          break;
      }
      return true;
    };
    events.newWindow = [this](const std::string& url, const std::string&, bool user) {
      if (user && written_ &&
          JudgeInformationNavigation(url, true, true, false) == InformationNavigation::OpenOutside)
        OpenInDefaultBrowser(Handle(), url);
    };
    events.documentComplete = [this](bool top) {
      if (!top || written_ || !browser_) return;
      // First, so that anything the document does from here on is judged as the page's.
      written_ = true;
      browser_->WriteDocument(bytes_);
    };
    events.downloadControl = kInformationDownloadControl;
    events.contextMenuAllowed = [] { return true; };
    events.scrollbars = [] { return true; };
    browser_ = EmbeddedBrowser::Create(Handle(), PageArea(), std::move(events));
    if (!browser_) {
      noEngineText_ =
          Child(L"STATIC", NoBrowserEngineText(url_), SS_LEFT | SS_NOPREFIX, kHtmlNoEngineTextId);
      openButton_ = Child(L"BUTTON", L"Open in the default browser", BS_PUSHBUTTON | WS_TABSTOP,
                          kHtmlOpenInBrowserId);
    }
    Layout();

    const ui::MessageLoop::Entry keys = ui::MessageLoop::AddFilter(
        Handle(), [this](MSG& message) { return TakeKeys(message); }, /*dialogKeys=*/true);
    ShowWindow(Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(Handle());
    SetFocus(ok_);
    if (browser_) browser_->Navigate(std::string(kInformationBlankAddress));
    ui::MessageLoop::RunModal(Handle(), owner_, [this] { return closed_; });
    Destroy();
    return result_ == IDOK;
  }

 private:
  static constexpr int kClientWidth = 733, kClientHeight = 414, kBandHeight = 41;

  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

  HWND Child(const wchar_t* className, const std::wstring& text, DWORD style, int id) {
    HWND child = CreateWindowExW(
        0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, Handle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    w::ThrowLastErrorIfNull(child);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return child;
  }

  // Centred on the owner's screen, and never larger than its work area.
  void PlaceOnScreen() {
    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner_ ? owner_ : Handle(), MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
    const RECT& work = monitor.rcWork;
    const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
    const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
    SetWindowPos(Handle(), nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  RECT PageArea() const {
    RECT client{};
    GetClientRect(Handle(), &client);
    client.bottom = std::max(client.top, client.bottom - Scale(kBandHeight));
    return client;
  }

  void Layout() {
    RECT client{};
    GetClientRect(Handle(), &client);
    const int band = Scale(kBandHeight);
    const int buttonWidth = Scale(75), buttonHeight = Scale(25);
    const int top = client.bottom - band + (band - buttonHeight) / 2;
    const int okLeft = (client.right - 2 * buttonWidth - Scale(6)) / 2;
    MoveWindow(ok_, okLeft, top, buttonWidth, buttonHeight, TRUE);
    MoveWindow(cancel_, okLeft + buttonWidth + Scale(3), top, buttonWidth, buttonHeight, TRUE);
    const RECT page = PageArea();
    if (browser_) browser_->Resize(page);
    if (noEngineText_) {
      const int margin = Scale(12);
      const int width = std::max(0, static_cast<int>(page.right) - 2 * margin);
      MoveWindow(noEngineText_, margin, margin, width, Scale(72), TRUE);
      MoveWindow(openButton_, margin, margin + Scale(72) + margin, Scale(200), buttonHeight, TRUE);
    }
  }

  // Before the dialog manager: Escape cancels, and keys in the page are the browser's.
  bool TakeKeys(MSG& message) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
      Finish(IDCANCEL);
      return true;
    }
    const bool inBrowser = browser_ && message.hwnd != ok_ && message.hwnd != cancel_;
    return inBrowser && message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST &&
           browser_->TranslateAccelerator(message);
  }

  void Finish(int result) {
    result_ = result;
    closed_ = true;
    PostMessageW(Handle(), WM_NULL, 0, 0);  // wakes the loop
  }

  bool OnCommand(int id, int, HWND) override {
    switch (id) {
      case IDOK:
      case IDCANCEL:
        Finish(id);
        return true;
      case kHtmlOpenInBrowserId:
        if (IsPlainHttpsAddress(url_)) OpenInDefaultBrowser(Handle(), url_);
        return true;
      default:
        return false;
    }
  }
  void OnClose() override { Finish(IDCANCEL); }  // Alt+F4
  void OnDestroy() override { browser_.reset(); }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kBrowserErrorMessage) {
      if (browser_) browser_->RethrowKept();
      return 0;
    }
    return ui::Window::OnMessage(message, wParam, lParam);
  }

  HWND owner_;
  std::string url_;    // the page's address, named when no engine can show the page
  std::string bytes_;  // what the window shows
  bool written_ = false;
  UINT dpi_ = 96;
  HWND ok_ = nullptr, cancel_ = nullptr, noEngineText_ = nullptr, openButton_ = nullptr;
  w::unique_hfont font_;
  std::unique_ptr<EmbeddedBrowser> browser_;
  bool closed_ = false;
  int result_ = IDCANCEL;
};

}  // namespace

bool ShowUpdateInformation(HWND owner, const std::string& address, const std::string& bytes,
                           const std::string& caption) {
  UpdateInformationWindow window(owner, address, bytes, caption);
  return window.Run();
}

}  // namespace corvane::presentation
