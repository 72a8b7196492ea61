#include "presentation/PdfViewer.win32.h"

#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/PdfEngine.win32.h"
#include "presentation/PdfRenderCache.h"
#include "presentation/PdfRenderPlan.h"
#include "ui/PostedObject.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::presentation {
namespace {

namespace w = platform::win32;

constexpr wchar_t kFrameClass[] = L"CorvanePdfViewer";
constexpr wchar_t kPagesClass[] = L"CorvanePdfPages";
constexpr wchar_t kThumbsClass[] = L"CorvanePdfThumbnails";

constexpr UINT kOpenedMessage = WM_APP + 0x50;
constexpr UINT kRenderedMessage = WM_APP + 0x51;

constexpr int kClientWidth = 1007;
constexpr int kClientHeight = 607;
constexpr int kColumnWidth = 169;
constexpr int kMargin = 5;
constexpr int kButtonHeight = 30;
constexpr int kHeaderHeight = 31;  // 16-pixel text with the header's margins of 5
constexpr std::size_t kCacheBudget = 64u << 20;
// A quarter of the cache: a page in view and its neighbours always fit together.
constexpr std::size_t kMaxPictureBytes = kCacheBudget / 4;
constexpr COLORREF kViewerBackground = RGB(0xF5, 0xF5, 0xF5);
constexpr COLORREF kHeaderText = RGB(0, 0, 0x80);  // navy

enum ControlId : int {
  kPreviousId = 101,
  kNextId,
  kFirstId,
  kLastId,
  kSingleId = 111,
  kDoubleId,
  kContinuousId,
  kGroupId = 120,
  kPagesId = 130,
  kThumbsId,
};

// Silver lightened by 30 %: each channel moved 30 % of the way towards white.
constexpr int Lighten(int channel) { return channel + (255 - channel) * 30 / 100; }
constexpr COLORREF kHeaderGradientEnd = RGB(Lighten(0xC0), Lighten(0xC0), Lighten(0xC0));

using RenderJob = PdfRenderJob;

struct OpenedNotice {
  unsigned generation = 0;
  std::vector<PdfPageSize> pages;
  std::string error;
};

struct RenderedNotice {
  unsigned generation = 0;
  PdfRenderKey key;
  std::shared_ptr<const PdfPicture> picture;  // empty pixels: the engine could not draw it
};

using EngineOpener = std::function<PdfOpenResult(const std::wstring&, const std::atomic<bool>*)>;

// The one thread that touches the document: opens it, draws the pages asked for, posts each
// result to the window. New wishes replace the old queue, so pages scrolled past are skipped.
class RenderThread {
 public:
  RenderThread(HWND target, EngineOpener opener)
      : target_(target), opener_(std::move(opener)), thread_([this] { Run(); }) {}

  ~RenderThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      abort_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void Open(unsigned generation, std::wstring path) {
    {
      std::lock_guard lock(mutex_);
      openPath_ = std::move(path);
      openGeneration_ = generation;
      openPending_ = true;
      jobs_.clear();
      abort_ = true;  // a page of the old document in progress is not wanted any more
    }
    wake_.notify_all();
  }

  void Want(unsigned generation, const std::vector<RenderJob>& jobs) {
    {
      std::lock_guard lock(mutex_);
      jobs_.clear();
      jobGeneration_ = generation;
      for (const auto& job : jobs) {
        if (!(busy_ && job.key == inProgress_)) jobs_.push_back(job);
      }
    }
    wake_.notify_all();
  }

 private:
  template <typename Notice>
  void Post(UINT message, std::unique_ptr<Notice> notice) {
    ui::PostedObject<Notice>::Post(target_, message, std::move(notice));
  }

  void Run() {
    std::unique_ptr<PdfDocument> document;
    unsigned documentGeneration = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] {
        return stopping_ || openPending_ ||
               (document && !jobs_.empty() && jobGeneration_ == documentGeneration);
      });
      if (stopping_) break;
      if (openPending_) {
        const std::wstring path = openPath_;
        const unsigned generation = openGeneration_;
        openPending_ = false;
        abort_ = false;
        lock.unlock();
        document.reset();
        auto notice = std::make_unique<OpenedNotice>();
        notice->generation = generation;
        try {
          auto opened = opener_(path, &abort_);
          document = std::move(opened.document);
          notice->error = std::move(opened.error);
        } catch (const std::exception& error) {
          notice->error = error.what();
        }
        if (document) {
          for (int i = 0; i < document->PageCount(); ++i)
            notice->pages.push_back(document->PageSize(i));
        } else if (notice->error.empty()) {
          notice->error = "The document could not be opened.";
        }
        documentGeneration = generation;
        Post(kOpenedMessage, std::move(notice));
        lock.lock();
        continue;
      }
      const RenderJob job = jobs_.front();
      jobs_.pop_front();
      inProgress_ = job.key;
      busy_ = true;
      lock.unlock();
      auto picture = std::make_shared<PdfPicture>();
      try {
        *picture = document->Render(job.key.page, job.dpi);
      } catch (const std::exception&) {
        *picture = PdfPicture{};  // shown as a page that could not be drawn
      }
      lock.lock();
      busy_ = false;
      if (abort_ || stopping_) continue;
      auto notice = std::make_unique<RenderedNotice>();
      notice->generation = documentGeneration;
      notice->key = job.key;
      notice->picture = std::move(picture);
      lock.unlock();
      Post(kRenderedMessage, std::move(notice));
      lock.lock();
    }
    lock.unlock();
    document.reset();  // Poppler's objects go on the thread that made them
  }

  HWND target_;
  EngineOpener opener_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool openPending_ = false;
  std::wstring openPath_;
  unsigned openGeneration_ = 0;
  std::deque<RenderJob> jobs_;
  unsigned jobGeneration_ = 0;
  bool busy_ = false;
  PdfRenderKey inProgress_;
  std::atomic<bool> abort_ = false;
  std::thread thread_;
};

// Tab, the arrow keys between the radio buttons and the buttons' mnemonics work through the
// dialog manager; the program's message loop does not know this window, so a message hook on
// the window's thread hands it the keys.
std::vector<HWND> keyboardFrames;
w::unique_hhook keyboardHook;

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST) {
      for (HWND frame : keyboardFrames) {
        if ((message->hwnd == frame || IsChild(frame, message->hwnd)) &&
            IsDialogMessageW(frame, message)) {
          message->message = WM_NULL;
          break;
        }
      }
    }
  }
  return CallNextHookEx(keyboardHook.get(), code, wParam, lParam);
}

w::unique_hfont MakeFont(const wchar_t* face, int pixels, int weight) {
  LOGFONTW font{};
  font.lfHeight = -pixels;
  font.lfWeight = weight;
  font.lfQuality = CLEARTYPE_QUALITY;
  wcsncpy_s(font.lfFaceName, face, _TRUNCATE);
  return w::unique_hfont(CreateFontIndirectW(&font));
}

void DrawPicture(HDC dc, const PdfRect& rect, const PdfPicture& picture) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, rect.x, rect.y, rect.width, rect.height, 0, 0, picture.width, picture.height,
                picture.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void FillSolid(HDC dc, const RECT& box, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
}

RECT ToRect(const PdfRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

}  // namespace

struct PdfViewerWindow::State {
  HINSTANCE instance = nullptr;
  HWND frame = nullptr;
  HWND pages = nullptr;
  HWND thumbs = nullptr;
  HWND group = nullptr;
  HWND buttons[4] = {};
  HWND radios[3] = {};
  UINT dpi = 96;
  w::unique_hfont uiFont;
  w::unique_hfont headerFont;
  w::unique_hfont pageNumberFont;
  std::unique_ptr<RenderThread> renderer;

  PdfViewerModel model;
  PdfViewerModel thumbModel;
  PdfRenderCache cache{kCacheBudget};
  std::set<PdfRenderKey> failed;  // pages the engine could not draw: asked once
  std::vector<RenderJob> lastWanted;
  unsigned generation = 0;
  bool opened = false;
  std::vector<PdfPageSize> pageSizes;
  // The viewer's own header until a message names the document it shows.
  static constexpr const wchar_t* kUntitledHeader = L"PDF Reader";
  std::wstring title = kUntitledHeader;
  std::wstring path;
  std::wstring status;

  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi), 96); }

  // --- creation and layout -------------------------------------------------------------

  void Create(EngineOpener opener) {
    RegisterClasses();
    frame = CreateWindowExW(WS_EX_CONTROLPARENT, kFrameClass, L"PDF Viewer", WS_OVERLAPPEDWINDOW,
                            CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr,
                            nullptr, instance, this);
    w::ThrowLastErrorIfNull(frame);
    dpi = GetDpiForWindow(frame);
    MakeFonts();
    const wchar_t* captions[] = {L"Previous Page", L"Next Page", L"First Page", L"Last Page"};
    for (int i = 0; i < 4; ++i) {
      buttons[i] = Child(L"BUTTON", captions[i],
                         WS_TABSTOP | BS_PUSHBUTTON | (i == 0 ? WS_GROUP : 0), kPreviousId + i);
    }
    group = Child(L"BUTTON", L"Display Mode", BS_GROUPBOX | WS_GROUP, kGroupId);
    const wchar_t* modes[] = {L"Single Page", L"Double Page", L"Continous Top/Bottom"};
    for (int i = 0; i < 3; ++i) {
      radios[i] = Child(L"BUTTON", modes[i],
                        BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), kSingleId + i);
    }
    SendMessageW(radios[static_cast<int>(model.Mode())], BM_SETCHECK, BST_CHECKED, 0);
    thumbs = Child(kThumbsClass, L"", WS_VSCROLL | WS_GROUP, kThumbsId);
    pages = Child(kPagesClass, L"", WS_VSCROLL | WS_TABSTOP | WS_GROUP, kPagesId);
    // Thumbnails are fitted to the strip's width, whatever the page size.
    thumbModel.SetPixelsPerPoint(100.0);
    model.SetPixelsPerPoint(dpi / 72.0);
    PlaceWindow();
    renderer = std::make_unique<RenderThread>(frame, std::move(opener));
    if (keyboardFrames.empty()) {
      keyboardHook.reset(
          SetWindowsHookExW(WH_GETMESSAGE, KeyboardHook, nullptr, GetCurrentThreadId()));
    }
    keyboardFrames.push_back(frame);
  }

  void Destroy() {
    renderer.reset();  // joins: nothing is posted after this
    if (!frame) return;
    ui::PostedObject<OpenedNotice>::DiscardQueued(frame, kOpenedMessage);
    ui::PostedObject<RenderedNotice>::DiscardQueued(frame, kRenderedMessage);
    std::erase(keyboardFrames, frame);
    if (keyboardFrames.empty()) keyboardHook.reset();
    SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
    DestroyWindow(frame);
    frame = nullptr;
  }

  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, frame,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    w::ThrowLastErrorIfNull(child);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont.get()), FALSE);
    return child;
  }

  void MakeFonts() {
    uiFont = MakeFont(L"Segoe UI", Scale(12), FW_NORMAL);
    headerFont = MakeFont(L"Segoe UI", Scale(16), FW_BOLD);
    pageNumberFont = MakeFont(L"Segoe UI", Scale(12), FW_NORMAL);
  }

  void RegisterClasses() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpfnWndProc = &ui::GuardedWindowProcedure<&State::FrameProc>;
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kFrameClass;
    cls.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    RegisterClassExW(&cls);
    cls.hIcon = nullptr;
    cls.hbrBackground = nullptr;
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = &ui::GuardedWindowProcedure<&State::PagesProc>;
    cls.lpszClassName = kPagesClass;
    RegisterClassExW(&cls);
    cls.lpfnWndProc = &ui::GuardedWindowProcedure<&State::ThumbsProc>;
    cls.lpszClassName = kThumbsClass;
    RegisterClassExW(&cls);
    done = true;
  }

  // The design size at the window's DPI, centred on the work area of the primary monitor.
  void PlaceWindow() {
    RECT box{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectExForDpi(&box, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT, dpi);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    SetWindowPos(frame, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
  }

  void Layout() {
    RECT client{};
    GetClientRect(frame, &client);
    const int column = Scale(kColumnWidth);
    const int margin = Scale(kMargin);
    const int inner = column - 2 * margin;
    int y = margin;
    for (HWND button : buttons) {
      MoveWindow(button, margin, y, inner, Scale(kButtonHeight), TRUE);
      y += Scale(kButtonHeight) + margin;
    }
    const int groupHeight = Scale(92);
    MoveWindow(group, margin, y, inner, groupHeight, TRUE);
    for (int i = 0; i < 3; ++i) {
      MoveWindow(radios[i], margin + Scale(10), y + Scale(20) + i * Scale(22), inner - Scale(16),
                 Scale(20), TRUE);
    }
    y += groupHeight + margin;
    MoveWindow(thumbs, margin, y, inner, std::max(0, static_cast<int>(client.bottom) - y - margin),
               TRUE);
    const int header = Scale(kHeaderHeight);
    MoveWindow(pages, column, header, std::max(0, static_cast<int>(client.right) - column),
               std::max(0, static_cast<int>(client.bottom) - header), TRUE);
    InvalidateRect(frame, nullptr, TRUE);
  }

  // --- document and rendering ----------------------------------------------------------

  void Show(const std::wstring& path, const std::string& newTitle) {
    title = newTitle.empty() ? kUntitledHeader : w::Utf8ToWide(newTitle);
    ++generation;
    opened = false;
    cache.Clear();
    failed.clear();
    lastWanted.clear();
    pageSizes.clear();
    model.SetPages({});
    thumbModel.SetPages({});
    const auto slash = path.find_last_of(L"\\/");
    this->path = path;
    status =
        L"Opening " + (slash == std::wstring::npos ? path : path.substr(slash + 1)) + L"\x2026";
    renderer->Open(generation, path);
    if (IsIconic(frame)) ShowWindow(frame, SW_RESTORE);
    ShowWindow(frame, SW_SHOW);
    SetForegroundWindow(frame);
    SetFocus(pages);
    Changed();
  }

  void OnOpened(std::unique_ptr<OpenedNotice> notice) {
    if (notice->generation != generation) return;
    opened = true;
    pageSizes = std::move(notice->pages);
    if (!notice->error.empty()) {
      status =
          L"The PDF document cannot be shown:\n" + path + L"\n\n" + w::Utf8ToWide(notice->error);
    } else {
      status.clear();
    }
    model.SetPages(pageSizes);
    thumbModel.SetPages(pageSizes);
    Changed();
  }

  void OnRendered(std::unique_ptr<RenderedNotice> notice) {
    if (notice->generation != generation) return;
    // A hidden window keeps no pictures; one that cannot be kept is not asked for again.
    if (!IsWindowVisible(frame)) return;
    if (notice->picture->pixels.empty() || !cache.Put(notice->key, std::move(notice->picture))) {
      failed.insert(notice->key);
    }
    InvalidateRect(pages, nullptr, FALSE);
    InvalidateRect(thumbs, nullptr, FALSE);
    RequestPages();
  }

  // Sent only when the list changed; the render thread drops what is no longer asked for.
  void RequestPages() {
    if (!opened || !IsWindowVisible(frame)) return;
    const auto jobs = PlanRenders(model, thumbModel, pageSizes, cache, failed, kMaxPictureBytes);
    if (jobs == lastWanted) return;
    lastWanted = jobs;
    renderer->Want(generation, jobs);
  }

  bool Settled() const { return opened && ViewerComplete(model, cache, failed); }

  // After anything that moves the pages: scroll bars, the thumbnail of the current page in
  // sight, repaint, and new render wishes.
  void Changed() {
    UpdateScrollBar(pages, model);
    const int current = model.CurrentPage();
    const auto thumbsInView = thumbModel.VisiblePages();
    const bool thumbShown =
        std::any_of(thumbsInView.begin(), thumbsInView.end(), [&](const PdfPlacement& p) {
          RECT client{};
          GetClientRect(thumbs, &client);
          return p.page == current && p.rect.y >= 0 && p.rect.y + p.rect.height <= client.bottom;
        });
    if (!thumbShown) thumbModel.GoTo(current);
    UpdateScrollBar(thumbs, thumbModel);
    InvalidateRect(pages, nullptr, FALSE);
    InvalidateRect(thumbs, nullptr, FALSE);
    InvalidateHeader();
    RequestPages();
  }

  void InvalidateHeader() {
    RECT client{};
    GetClientRect(frame, &client);
    RECT header{Scale(kColumnWidth), 0, client.right, Scale(kHeaderHeight)};
    InvalidateRect(frame, &header, FALSE);
  }

  static void UpdateScrollBar(HWND window, const PdfViewerModel& view) {
    if (view.Mode() != PdfDisplayMode::Continuous) {
      ShowScrollBar(window, SB_VERT, FALSE);
      return;
    }
    RECT client{};
    GetClientRect(window, &client);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = std::max(0, view.ContentHeight() - 1);
    info.nPage = static_cast<UINT>(std::max(0L, client.bottom));
    info.nPos = view.ScrollY();
    ShowScrollBar(window, SB_VERT, TRUE);
    SetScrollInfo(window, SB_VERT, &info, TRUE);
  }

  void SetMode(PdfDisplayMode mode) {
    if (mode == model.Mode()) return;
    model.SetMode(mode);
    UpdateScrollBar(pages, model);  // may resize the page area; WM_SIZE lays out again
    Changed();
  }

  void Navigate(bool changed) {
    if (changed) Changed();
  }

  // --- painting --------------------------------------------------------------------------

  void PaintFrame(HDC dc) {
    RECT client{};
    GetClientRect(frame, &client);
    RECT column{0, 0, Scale(kColumnWidth), client.bottom};
    FillRect(dc, &column, GetSysColorBrush(COLOR_BTNFACE));
    RECT header{Scale(kColumnWidth), 0, client.right, Scale(kHeaderHeight)};
    if (header.right <= header.left) return;
    TRIVERTEX vertices[2] = {
        {header.left, header.top, 0xF500, 0xF500, 0xF500, 0},
        {header.right, header.bottom, static_cast<COLOR16>(GetRValue(kHeaderGradientEnd) << 8),
         static_cast<COLOR16>(GetGValue(kHeaderGradientEnd) << 8),
         static_cast<COLOR16>(GetBValue(kHeaderGradientEnd) << 8), 0}};
    GRADIENT_RECT span{0, 1};
    GradientFill(dc, vertices, 2, &span, 1, GRADIENT_FILL_RECT_V);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kHeaderText);
    RECT text = header;
    InflateRect(&text, -Scale(kMargin), 0);
    {
      w::SelectGuard font(dc, headerFont.get());
      DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (model.PageCount() > 0) {
      const std::wstring number = L"Page " + std::to_wstring(model.CurrentPage() + 1) + L" of " +
                                  std::to_wstring(model.PageCount());
      RECT right = header;
      right.right -= Scale(10);
      w::SelectGuard font(dc, pageNumberFont.get());
      DrawTextW(dc, number.c_str(), static_cast<int>(number.size()), &right,
                DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }

  void PaintPages(HDC target) {
    RECT client{};
    GetClientRect(pages, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    w::unique_hdc dc(CreateCompatibleDC(target));
    w::unique_hbitmap canvas(CreateCompatibleBitmap(target, client.right, client.bottom));
    w::SelectGuard selected(dc.get(), canvas.get());
    FillSolid(dc.get(), client, kViewerBackground);
    if (!status.empty()) {
      w::SelectGuard font(dc.get(), uiFont.get());
      SetBkMode(dc.get(), TRANSPARENT);
      SetTextColor(dc.get(), RGB(0x40, 0x40, 0x40));
      RECT text = client;
      InflateRect(&text, -Scale(40), -Scale(40));
      DrawTextW(dc.get(), status.c_str(), static_cast<int>(status.size()), &text,
                DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    for (const auto& placement : model.VisiblePages()) PaintPage(dc.get(), placement, false);
    BitBlt(target, 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY);
  }

  void PaintThumbs(HDC target) {
    RECT client{};
    GetClientRect(thumbs, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    w::unique_hdc dc(CreateCompatibleDC(target));
    w::unique_hbitmap canvas(CreateCompatibleBitmap(target, client.right, client.bottom));
    w::SelectGuard selected(dc.get(), canvas.get());
    FillSolid(dc.get(), client, kViewerBackground);
    for (const auto& placement : thumbModel.VisiblePages()) {
      PaintPage(dc.get(), placement, placement.page == model.CurrentPage());
    }
    BitBlt(target, 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY);
  }

  // A page's picture at its size, or a scaled stand-in of another size while it is drawn, or a
  // white sheet until then; a frame around it (navy and thicker for the current thumbnail).
  void PaintPage(HDC dc, const PdfPlacement& placement, bool current) {
    RECT box = ToRect(placement.rect);
    RECT shadow = box;
    OffsetRect(&shadow, 2, 2);
    FillSolid(dc, shadow, RGB(0xC8, 0xC8, 0xC8));
    auto picture = cache.Find({placement.page, placement.rect.width});
    if (!picture) picture = cache.AnyOfPage(placement.page);
    if (picture) {
      DrawPicture(dc, placement.rect, *picture);
    } else {
      FillSolid(dc, box, RGB(0xFF, 0xFF, 0xFF));
    }
    const int thickness = current ? 3 : 1;
    w::unique_hbrush frameBrush(CreateSolidBrush(current ? kHeaderText : RGB(0xA0, 0xA0, 0xA0)));
    RECT edge = box;
    for (int i = 0; i < thickness; ++i) {
      FrameRect(dc, &edge, frameBrush.get());
      InflateRect(&edge, 1, 1);
    }
  }

  // --- messages --------------------------------------------------------------------------

  static State* From(HWND window) {
    return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }

  static State* Attach(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* state = static_cast<State*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      return state;
    }
    return From(window);
  }

  static LRESULT FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State* state = Attach(window, message, lParam);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
      case kOpenedMessage:
        state->OnOpened(ui::PostedObject<OpenedNotice>::Adopt(lParam));
        return 0;
      case kRenderedMessage:
        state->OnRendered(ui::PostedObject<RenderedNotice>::Adopt(lParam));
        return 0;
      case WM_CLOSE:
        // Reused for the next document: hidden, and the pictures' memory given back.
        ShowWindow(window, SW_HIDE);
        state->cache.Clear();
        state->lastWanted.clear();
        if (state->renderer) state->renderer->Want(state->generation, {});
        return 0;
      case WM_SHOWWINDOW:
        if (wParam) PostMessageW(window, WM_APP, 0, 0);
        break;
      case WM_APP:  // shown again: draw what is in view
        state->RequestPages();
        return 0;
      case WM_SIZE:
        if (state->pages) state->Layout();
        return 0;
      case WM_DPICHANGED: {
        state->dpi = HIWORD(wParam);
        state->MakeFonts();
        for (HWND child :
             {state->buttons[0], state->buttons[1], state->buttons[2], state->buttons[3],
              state->group, state->radios[0], state->radios[1], state->radios[2]}) {
          SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(state->uiFont.get()), TRUE);
        }
        state->model.SetPixelsPerPoint(state->dpi / 72.0);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        state->Changed();
        return 0;
      }
      case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
          switch (LOWORD(wParam)) {
            case kPreviousId:
              state->Navigate(state->model.Previous());
              break;
            case kNextId:
              state->Navigate(state->model.Next());
              break;
            case kFirstId:
              state->Navigate(state->model.First());
              break;
            case kLastId:
              state->Navigate(state->model.Last());
              break;
            case kSingleId:
              state->SetMode(PdfDisplayMode::SinglePage);
              break;
            case kDoubleId:
              state->SetMode(PdfDisplayMode::DoublePage);
              break;
            case kContinuousId:
              state->SetMode(PdfDisplayMode::Continuous);
              break;
            case IDCANCEL:
              SendMessageW(window, WM_CLOSE, 0, 0);
              break;  // Esc, through the dialog manager
            default:
              break;
          }
          return 0;
        }
        break;
      case WM_MOUSEWHEEL: {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT strip{};
        GetWindowRect(state->thumbs, &strip);
        return SendMessageW(PtInRect(&strip, at) ? state->thumbs : state->pages, message, wParam,
                            lParam);
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        const w::PaintSession paint(window);
        state->PaintFrame(paint.get());
        return 0;
      }
      case WM_PRINTCLIENT:
        state->PaintFrame(reinterpret_cast<HDC>(wParam));
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  bool OnScroll(HWND window, PdfViewerModel& view, WPARAM wParam) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &info);
    const int page = static_cast<int>(info.nPage);
    switch (LOWORD(wParam)) {
      case SB_LINEUP:
        return view.ScrollBy(-PdfViewerModel::kLineStep);
      case SB_LINEDOWN:
        return view.ScrollBy(PdfViewerModel::kLineStep);
      case SB_PAGEUP:
        return view.ScrollBy(-page);
      case SB_PAGEDOWN:
        return view.ScrollBy(page);
      case SB_TOP:
        return view.ScrollTo(0);
      case SB_BOTTOM:
        return view.ScrollTo(view.MaxScroll());
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        return view.ScrollTo(info.nTrackPos);
      default:
        return false;
    }
  }

  static LRESULT PagesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State* state = Attach(window, message, lParam);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    auto& model = state->model;
    switch (message) {
      case WM_SIZE:
        model.SetViewport(LOWORD(lParam), HIWORD(lParam));
        state->Changed();
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case WM_KEYDOWN: {
        std::optional<PdfKey> key;
        switch (wParam) {
          case VK_PRIOR:
            key = PdfKey::PageUp;
            break;
          case VK_NEXT:
            key = PdfKey::PageDown;
            break;
          case VK_HOME:
            key = PdfKey::Home;
            break;
          case VK_END:
            key = PdfKey::End;
            break;
          case VK_UP:
            key = PdfKey::Up;
            break;
          case VK_DOWN:
            key = PdfKey::Down;
            break;
          case VK_LEFT:
            key = PdfKey::Left;
            break;
          case VK_RIGHT:
            key = PdfKey::Right;
            break;
          default:
            break;
        }
        if (key) {
          state->Navigate(model.Key(*key));
          return 0;
        }
        break;
      }
      case WM_MOUSEWHEEL:
        state->Navigate(model.Wheel(GET_WHEEL_DELTA_WPARAM(wParam)));
        return 0;
      case WM_VSCROLL:
        state->Navigate(state->OnScroll(window, model, wParam));
        return 0;
      case WM_LBUTTONDOWN:
        SetFocus(window);
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        platform::win32::PaintSession paint(window);
        state->PaintPages(paint.get());
        return 0;
      }
      case WM_PRINTCLIENT:
        state->PaintPages(reinterpret_cast<HDC>(wParam));
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static LRESULT ThumbsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State* state = Attach(window, message, lParam);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    auto& view = state->thumbModel;
    switch (message) {
      case WM_SIZE:
        view.SetViewport(LOWORD(lParam), HIWORD(lParam));
        UpdateScrollBar(window, view);
        InvalidateRect(window, nullptr, FALSE);
        state->RequestPages();
        return 0;
      case WM_MOUSEWHEEL:
      case WM_VSCROLL: {
        const bool moved = message == WM_MOUSEWHEEL ? view.Wheel(GET_WHEEL_DELTA_WPARAM(wParam))
                                                    : state->OnScroll(window, view, wParam);
        if (moved) {
          UpdateScrollBar(window, view);
          InvalidateRect(window, nullptr, FALSE);
          state->RequestPages();
        }
        return 0;
      }
      case WM_LBUTTONDOWN: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        for (const auto& placement : view.VisiblePages()) {
          const RECT box = ToRect(placement.rect);
          if (PtInRect(&box, at)) {
            state->Navigate(state->model.GoTo(placement.page));
            break;
          }
        }
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        platform::win32::PaintSession paint(window);
        state->PaintThumbs(paint.get());
        return 0;
      }
      case WM_PRINTCLIENT:
        state->PaintThumbs(reinterpret_cast<HDC>(wParam));
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

PdfViewerWindow::PdfViewerWindow(HINSTANCE instance) : state_(std::make_unique<State>()) {
  state_->instance = instance;
  state_->Create([](const std::wstring& path, const std::atomic<bool>* stop) {
    return OpenPdfWithPoppler(path, stop);
  });
}

PdfViewerWindow::PdfViewerWindow(HINSTANCE instance, PdfOpener opener)
    : state_(std::make_unique<State>()) {
  state_->instance = instance;
  state_->Create([opener = std::move(opener)](const std::wstring& path, const std::atomic<bool>*) {
    return opener(path);
  });
}

PdfViewerWindow::~PdfViewerWindow() { state_->Destroy(); }

HWND PdfViewerWindow::Handle() const { return state_->frame; }

void PdfViewerWindow::Show(const std::wstring& path, const std::string& title) {
  state_->Show(path, title);
}

HWND PdfViewerWindow::ControlHandle(Control control) const {
  const int index = static_cast<int>(control);
  return index < 4 ? state_->buttons[index] : state_->radios[index - 4];
}

HWND PdfViewerWindow::ViewerHandle() const { return state_->pages; }
HWND PdfViewerWindow::ThumbnailsHandle() const { return state_->thumbs; }
int PdfViewerWindow::PageCount() const { return state_->model.PageCount(); }
int PdfViewerWindow::CurrentPage() const { return state_->model.CurrentPage(); }
PdfDisplayMode PdfViewerWindow::Mode() const { return state_->model.Mode(); }
std::wstring PdfViewerWindow::HeaderText() const { return state_->title; }
std::wstring PdfViewerWindow::StatusText() const { return state_->status; }
bool PdfViewerWindow::Settled() const { return state_->Settled(); }
std::size_t PdfViewerWindow::CacheBytes() const { return state_->cache.Bytes(); }
std::size_t PdfViewerWindow::CacheBudget() const { return state_->cache.Budget(); }

}  // namespace corvane::presentation
