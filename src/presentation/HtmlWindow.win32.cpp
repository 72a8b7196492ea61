#include "presentation/HtmlWindow.win32.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/BrowserSite.win32.h"
#include "ui/MessageLoop.win32.h"
#include "ui/Window.win32.h"

namespace corvane::presentation {

namespace {

namespace w = platform::win32;

// Private to the page window and paired with posted_: one such message is posted for each queued
// function. WM_APP and above is the range that system controls leave to the application.
constexpr UINT kRunPostedMessage = WM_APP + 41;
constexpr int kHeaderLabelHeight = 30;
constexpr int kButtonWidth = 75, kButtonHeight = 25, kButtonMargin = 8;
constexpr COLORREF kGradientFrom = RGB(0, 64, 128);
constexpr COLORREF kGradientTo = RGB(166, 202, 240);  // sky blue

w::unique_hfont MakeHeaderFont() {
  LOGFONTW font{};
  // A negative height asks for a character height of 19 pixels; a positive one would include the
  // internal leading and give smaller letters.
  font.lfHeight = -19;
  font.lfWeight = FW_BOLD;
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy(font.lfFaceName, L"Verdana");
  return w::unique_hfont(CreateFontIndirectW(&font));
}

// A stock object belongs to the system, so it is returned as a bare handle without an owner that
// would delete it.
HFONT GuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Draws one column per pixel from the dark to the light colour. In a band 101 wide, column 50 is
// half way: red 0 + 166 * 50 / 100 = 83, green 64 + 138 * 50 / 100 = 133 and blue 128 + 112 * 50 /
// 100 = 184. Dividing by width - 1 makes the last column exactly the end colour, and a band one
// pixel wide avoids the division by zero and takes the start colour.
void PaintGradient(HDC dc, RECT band) {
  const int width = band.right - band.left;
  if (width <= 0) return;
  for (int x = 0; x < width; ++x) {
    const auto mix = [&](int from, int to) {
      return from + (to - from) * x / (width > 1 ? width - 1 : 1);
    };
    const COLORREF color = RGB(mix(GetRValue(kGradientFrom), GetRValue(kGradientTo)),
                               mix(GetGValue(kGradientFrom), GetGValue(kGradientTo)),
                               mix(GetBValue(kGradientFrom), GetBValue(kGradientTo)));
    RECT column{band.left + x, band.top, band.left + x + 1, band.bottom};
    SetBkColor(dc, color);
    // With ETO_OPAQUE and no text this fills the rectangle with the background colour, which saves
    // creating and deleting a brush for every column.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &column, nullptr, 0, nullptr);
  }
}

}  // namespace

class HtmlWindows::Window final : public ui::Window, public html::HtmlWindowPort {
 public:
  Window(HtmlWindows& owner, const html::HtmlWindowRequest& request)
      : owner_(owner), controller_(request, *this, owner.calls_) {}
  // The control must go while the window it lives in is still there (OnDestroy).
  ~Window() override { Destroy(); }

  void Make() {
    const html::HtmlWindowStyle& style = controller_.Style();
    ui::WindowArgs args;
    args.title = L"HtmlWindow";
    args.style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
    // Owned by a hidden window, it would have no taskbar button and be lost behind others.
    args.exStyle = WS_EX_APPWINDOW;
    if (style.resizable)
      args.style |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    else
      args.exStyle |= WS_EX_DLGMODALFRAME;
    args.parent = owner_.owner_;
    if (style.alwaysOnTop) {
      args.exStyle |= WS_EX_TOPMOST;
      args.parent = nullptr;  // on the desktop, above the others
    }
    args.width = 100;
    args.height = 100;
    Create({.name = kHtmlWindowClass,
            .background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
            .icon = LoadIconW(owner_.instance_, MAKEINTRESOURCEW(1))},
           args);
  }

  // After creation: the controls, the browser (or the fallback), the place, then the page.
  void Show() {
    const html::HtmlWindowStyle& style = controller_.Style();
    const html::HtmlWindowRequest& request = controller_.Request();
    headerFont_ = MakeHeaderFont();
    header_ = CreateChild(L"STATIC", L" " + w::Utf8ToWide(request.header),
                          SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, kHtmlHeaderId);
    SendMessageW(header_, WM_SETFONT, reinterpret_cast<WPARAM>(headerFont_.get()), FALSE);
    closeButton_ = CreateChild(L"BUTTON", L"Close", BS_PUSHBUTTON | WS_TABSTOP, kHtmlCloseButtonId);
    ShowWindow(header_, style.header ? SW_SHOW : SW_HIDE);
    ShowWindow(closeButton_, style.closeBand ? SW_SHOW : SW_HIDE);

    const html::HtmlWindowPlacement placement =
        html::PlaceHtmlWindow(style, request.left, request.top, request.width, request.height,
                              {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    RECT frame{0, 0, placement.clientWidth, placement.clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
    SetWindowPos(Handle(), nullptr, placement.left, placement.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);

    BrowserEvents events;
    events.beforeNavigate = [this](const std::string& url, bool top, bool) {
      return controller_.BeforeNavigate(url, top);
    };
    events.newWindow = [this](const std::string& url, const std::string& context, bool user) {
      controller_.NewWindow(url, context, user);
    };
    events.navigateComplete = [this](const std::string& url, bool top) {
      controller_.NavigateComplete(url, top);
    };
    events.documentComplete = [this](bool top) {
      if (browser_) controller_.DocumentComplete(*browser_, top);
    };
    events.titleChange = [this](const std::string& title) { controller_.TitleChange(title); };
    events.contextMenuAllowed = [this] { return controller_.ContextMenuAllowed(); };
    events.scrollbars = [this] { return controller_.Style().scrollbars; };
    browser_ = EmbeddedBrowser::Create(Handle(), PageArea(), std::move(events));
    if (!browser_) CreateFallback();
    Layout();
    keys_ = ui::MessageLoop::AddFilter(
        Handle(), [this](MSG& message) { return TakeKeys(message); }, /*dialogKeys=*/true);

    ShowWindow(Handle(), style.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    SetForegroundWindow(Handle());
    if (browser_) {
      controller_.Start(*browser_);
    } else {
      // A page address that is itself a link of ours still does what it says.
      controller_.BeforeNavigate(request.src, true);
      SetFocus(openButton_);
    }
  }

  // html::HtmlWindowPort
  void Post(std::function<void()> work) override {
    posted_.push_back(std::move(work));
    PostMessageW(Handle(), kRunPostedMessage, 0, 0);
  }
  void Close() override { Destroy(); }
  void SetTitle(const std::string& title) override {
    SetWindowTextW(Handle(), w::Utf8ToWide(title).c_str());
  }

 private:
  // Before the dialog manager: Escape closes, and the browser's keys are the browser's.
  bool TakeKeys(MSG& message) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
      PostMessageW(Handle(), WM_CLOSE, 0, 0);
      return true;
    }
    return browser_ && message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST &&
           browser_->TranslateAccelerator(message);
  }

  void OnSize(UINT, int, int) override { Layout(); }
  void OnPaint(ui::PaintDc& dc) override { Paint(dc.get()); }
  bool OnCommand(int id, int, HWND) override {
    switch (id) {
      case kHtmlCloseButtonId:
        Destroy();
        return true;
      case kHtmlOpenInBrowserId:
        controller_.OpenInDefaultBrowser();
        return true;
      default:
        return false;
    }
  }
  void OnDestroy() override {
    // The control goes while the window it lives in still exists.
    keys_ = {};
    browser_.reset();
    posted_.clear();
  }
  // Frees this object when it is the open window.
  void OnDestroyed() override { owner_.Gone(this); }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == header_) {
          HDC dc = reinterpret_cast<HDC>(wParam);
          SetBkColor(dc, RGB(255, 255, 255));
          SetTextColor(dc, RGB(0, 0, 0));
          return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        }
        break;
      case kRunPostedMessage:
        RunPosted();
        return 0;
      case kBrowserErrorMessage:
        if (browser_) browser_->RethrowKept();
        return 0;
      default:
        break;
    }
    return ui::Window::OnMessage(message, wParam, lParam);
  }

  void RunPosted() {
    // The queue may be empty although a message arrives, since destruction clears the functions
    // but not the messages already posted.
    if (posted_.empty()) return;
    // The function is moved to the stack, so it stays alive while it runs even if it destroys the
    // window and the queue with it.
    std::function<void()> work = std::move(posted_.front());
    posted_.pop_front();
    // The work may close or replace this window: nothing of it is touched afterwards.
    work();
  }

  HWND CreateChild(const wchar_t* className, const std::wstring& text, DWORD style, int id) {
    HWND child = CreateWindowExW(0, className, text.c_str(), WS_CHILD | style, 0, 0, 10, 10,
                                 Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 owner_.instance_, nullptr);
    w::ThrowLastErrorIfNull(child);
    if (id != kHtmlHeaderId)
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GuiFont()), FALSE);
    return child;
  }

  void CreateFallback() {
    noEngineText_ = CreateChild(L"STATIC", NoBrowserEngineText(controller_.Request().src),
                                SS_LEFT | SS_NOPREFIX | WS_VISIBLE, kHtmlNoEngineTextId);
    openButton_ = CreateChild(L"BUTTON", L"Open in the default browser",
                              BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, kHtmlOpenInBrowserId);
  }

  int HeaderHeight() const { return controller_.Style().header ? html::kHeaderBandHeight : 0; }
  int CloseBandHeight() const { return controller_.Style().closeBand ? html::kCloseBandHeight : 0; }

  RECT PageArea() const {
    RECT client{};
    GetClientRect(Handle(), &client);
    client.top = HeaderHeight();
    client.bottom = std::max(client.top, client.bottom - CloseBandHeight());
    return client;
  }

  void Layout() {
    RECT client{};
    GetClientRect(Handle(), &client);
    if (header_) MoveWindow(header_, 0, 0, client.right, kHeaderLabelHeight, TRUE);
    if (closeButton_)
      MoveWindow(
          closeButton_, client.right - kButtonWidth - kButtonMargin,
          client.bottom - html::kCloseBandHeight + (html::kCloseBandHeight - kButtonHeight) / 2,
          kButtonWidth, kButtonHeight, TRUE);
    const RECT page = PageArea();
    if (browser_) browser_->Resize(page);
    if (noEngineText_) {
      const int margin = 12;
      const int width = std::max(0, static_cast<int>(page.right) - 2 * margin);
      const int height = NoticeHeight(width);
      MoveWindow(noEngineText_, margin, page.top + margin, width, height, TRUE);
      MoveWindow(openButton_, margin, page.top + margin + height + margin, 200, kButtonHeight,
                 TRUE);
    }
    InvalidateRect(Handle(), nullptr, TRUE);
  }

  // The notice wraps in a narrow window; the button goes below all of it.
  int NoticeHeight(int width) const {
    const int length = GetWindowTextLengthW(noEngineText_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(noEngineText_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    const w::WindowDc dc(noEngineText_, std::nothrow);
    if (!dc) return 64;  // no measure: room for four lines
    RECT box{0, 0, std::max(width, 1), 0};
    {
      w::SelectGuard font(dc.get(), GuiFont());
      DrawTextW(dc.get(), text.c_str(), length, &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    return box.bottom + 2;
  }

  void Paint(HDC dc) {
    RECT client{};
    GetClientRect(Handle(), &client);
    if (controller_.Style().header) {
      RECT band{0, 0, client.right, kHeaderLabelHeight};
      FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      PaintGradient(dc, {0, kHeaderLabelHeight, client.right, html::kHeaderBandHeight});
    }
    if (controller_.Style().closeBand) {
      RECT line{0, client.bottom - html::kCloseBandHeight, client.right,
                client.bottom - html::kCloseBandHeight + 2};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    }
  }

  HtmlWindows& owner_;
  html::HtmlWindowController controller_;
  HWND header_ = nullptr, closeButton_ = nullptr, noEngineText_ = nullptr, openButton_ = nullptr;
  w::unique_hfont headerFont_;
  std::unique_ptr<EmbeddedBrowser> browser_;
  std::deque<std::function<void()>> posted_;
  ui::MessageLoop::Entry keys_;
};

HtmlWindows::HtmlWindows(HINSTANCE instance, HWND owner, html::HtmlActionCalls calls)
    : instance_(instance), owner_(owner), calls_(std::move(calls)) {}

// The window goes with its object; while current_ lets go of it, Gone finds nothing to free.
HtmlWindows::~HtmlWindows() { current_.reset(); }

void HtmlWindows::Open(const html::HtmlWindowRequest& request) {
  current_.reset();
  auto window = std::make_unique<Window>(*this, request);
  window->Make();
  Window* created = window.get();
  current_ = std::move(window);
  try {
    created->Show();
  } catch (...) {
    if (current_.get() == created) current_.reset();
    throw;
  }
}

HWND HtmlWindows::Current() const { return current_ ? current_->Handle() : nullptr; }

// The comparison matters when creation fails: the window is then not yet current_, and its object
// is left to the pointer in Open instead of being freed twice.
void HtmlWindows::Gone(Window* window) {
  if (current_.get() == window) current_.reset();
}

}  // namespace corvane::presentation
