/*
 * Runs the PDF window on its own thread while a render thread opens the document and draws pages.
 * Showing a document raises a generation number, empties the cached state and sends the path to
 * the render thread. Its notices come back through a posted message: the first brings the page
 * sizes for the two models, later ones bring pictures for the shared cache. Each change of
 * position, mode or cache ends in a new plan of pages to draw, sent only when it differs from the
 * last. Notices with an older generation number are dropped, so late results cannot mix with the
 * current document.
 */
#include "presentation/PdfViewer.win32.h"

#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/PdfEngine.win32.h"
#include "presentation/PdfPageViews.win32.h"
#include "presentation/PdfRenderCache.h"
#include "presentation/PdfRenderPlan.h"
#include "presentation/PdfRenderThread.win32.h"
#include "ui/MessageLoop.win32.h"
#include "ui/Window.win32.h"

namespace corvane::presentation {
namespace {

namespace w = platform::win32;

constexpr UINT kNoticesMessage = WM_APP + 0x50;  // the render thread has notices waiting
constexpr UINT kShownMessage = WM_APP;           // shown again: draw what is in view

// Sizes from here to the header height are for 96 DPI; Scale turns them into device pixels. At 144
// DPI the column's 169 becomes 254 (253.5 rounded).
constexpr int kClientWidth = 1007;
constexpr int kClientHeight = 607;
constexpr int kColumnWidth = 169;
constexpr int kMargin = 5;
constexpr int kButtonHeight = 30;
constexpr int kHeaderHeight = 31;  // 16-pixel text with the header's margins of 5
constexpr std::size_t kCacheBudget = 64u << 20;
// A quarter of the cache: a page in view and its neighbours always fit together.
constexpr std::size_t kMaxPictureBytes = kCacheBudget / 4;
constexpr COLORREF kHeaderText = RGB(0, 0, 0x80);  // navy

// The constructor adds a loop index to kPreviousId and to kSingleId, so the ids 101 to 104 and 111
// to 113 must stay consecutive and in the order of the captions.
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
// 0xC0 is 192; 30 % of the remaining 63 is 18 in whole numbers, so each channel becomes 210.
constexpr COLORREF kHeaderGradientEnd = RGB(Lighten(0xC0), Lighten(0xC0), Lighten(0xC0));

// A negative height asks for the size of the characters without the internal leading; a positive
// one would mean the whole cell and give smaller text. _TRUNCATE shortens a face name that is too
// long instead of failing.
w::unique_hfont MakeFont(const wchar_t* face, int pixels, int weight) {
  LOGFONTW font{};
  font.lfHeight = -pixels;
  font.lfWeight = weight;
  font.lfQuality = CLEARTYPE_QUALITY;
  wcsncpy_s(font.lfFaceName, face, _TRUNCATE);
  return w::unique_hfont(CreateFontIndirectW(&font));
}

// A system colour index plus one stands in for a brush handle in a window class; the one added
// keeps colour 0 apart from "no brush".
ui::WindowClass FrameClass(HINSTANCE instance) {
  ui::WindowClass cls;
  cls.name = L"CorvanePdfViewer";
  cls.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  return cls;
}

}  // namespace

// The frame: the left column's buttons, radio group and thumbnails, the header, and the
// viewer; it keeps the document's state and the render thread.
class PdfViewerFrame final : public ui::Window, public PdfPageHost {
 public:
  PdfViewerFrame(HINSTANCE instance, PdfEngineOpener opener);
  ~PdfViewerFrame() override;

  void Show(const std::wstring& path, const std::string& title);

  // Takes 0 to 6 in the order of PdfViewerWindow::Control: 0 to 3 are the page buttons, 4 to 6 the
  // radio buttons. DoublePage is 5 and so gives radios_[1].
  HWND Control(int index) const { return index < 4 ? buttons_[index] : radios_[index - 4]; }
  HWND Viewer() const { return pages_->Handle(); }
  HWND Thumbnails() const { return thumbs_->Handle(); }
  const PdfViewerModel& Model() const { return model_; }
  const std::wstring& Title() const { return title_; }
  const PdfRenderCache& Cache() const { return cache_; }
  // opened_ is also set when the opening failed. Only the main model is looked at, so missing
  // thumbnails do not count here.
  bool Settled() const { return opened_ && ViewerComplete(model_, cache_, failed_); }

  // PdfPageHost
  PdfViewerModel& PageModel() override { return model_; }
  PdfViewerModel& ThumbnailModel() override { return thumbModel_; }
  PdfRenderCache& Pictures() override { return cache_; }
  const std::wstring& Status() const override { return status_; }
  HFONT TextFont() const override { return uiFont_.get(); }
  // MulDiv rounds to the nearest pixel: 5 at 120 DPI is 6.25 and gives 6.
  int Scale(int pixels) const override { return MulDiv(pixels, static_cast<int>(dpi_), 96); }
  void Changed() override;
  void RequestPages() override;

 private:
  // The viewer's own header until a message names the document it shows.
  static constexpr const wchar_t* kUntitledHeader = L"PDF Reader";

  void OnSize(UINT kind, int width, int height) override;
  void OnPaint(ui::PaintDc& dc) override { PaintFrame(dc.get()); }
  bool OnCommand(int id, int code, HWND control) override;
  void OnClose() override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int id);
  void MakeFonts();
  void PlaceWindow();
  void Layout();
  void OnNotices();
  void Take(PdfOpenedNotice notice);
  void Take(PdfRenderedNotice notice);
  void SetMode(PdfDisplayMode mode);
  // Takes the answer of a model's move, so a button that changes nothing costs no repaint and no
  // new plan.
  void Navigate(bool changed) {
    if (changed) Changed();
  }
  void InvalidateHeader();
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void PaintFrame(HDC dc);

  // False while the constructor is still creating windows. Messages already arrive then, and
  // Layout and Changed would follow null pointers.
  bool Ready() const { return pages_ && thumbs_; }

  HINSTANCE instance_;
  UINT dpi_ = 96;
  // The child controls hold only the handle, so whenever this font is replaced they must be sent
  // the new one.
  w::unique_hfont uiFont_;
  w::unique_hfont headerFont_;
  w::unique_hfont pageNumberFont_;
  HWND group_ = nullptr;
  HWND buttons_[4] = {};
  // Indexed by the value of PdfDisplayMode.
  HWND radios_[3] = {};
  std::unique_ptr<PdfThumbnailsView> thumbs_;
  std::unique_ptr<PdfPagesView> pages_;
  ui::MessageLoop::Entry keys_;

  PdfViewerModel model_;
  // The same pages as model_, with a scroll position and scale of its own.
  PdfViewerModel thumbModel_;
  PdfRenderCache cache_{kCacheBudget};
  std::set<PdfRenderKey> failed_;  // pages the engine could not draw: asked once
  // The list the render thread was last given. It is cleared whenever that list is withdrawn;
  // otherwise an equal plan made later would be taken as already sent.
  std::vector<PdfRenderJob> lastWanted_;
  unsigned generation_ = 0;
  bool opened_ = false;
  std::vector<PdfPageSize> pageSizes_;
  std::wstring title_ = kUntitledHeader;
  std::wstring path_;
  std::wstring status_;
  std::unique_ptr<PdfRenderThread> renderer_;
};

// --- creation and layout -------------------------------------------------------------------

PdfViewerFrame::PdfViewerFrame(HINSTANCE instance, PdfEngineOpener opener) : instance_(instance) {
  ui::WindowArgs args;
  args.title = L"PDF Viewer";
  args.style = WS_OVERLAPPEDWINDOW;
  // Lets the dialog manager step into the child windows when Tab moves the focus.
  args.exStyle = WS_EX_CONTROLPARENT;
  args.width = kClientWidth;
  args.height = kClientHeight;
  // Creation sends messages such as WM_SIZE before any child exists. The DPI is known only once
  // there is a window, hence the unscaled size above.
  Create(FrameClass(instance_), args);
  dpi_ = GetDpiForWindow(Handle());
  // Must precede the first Child call, which hands uiFont_ to the new control.
  MakeFonts();
  const wchar_t* captions[] = {L"Previous Page", L"Next Page", L"First Page", L"Last Page"};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = Child(L"BUTTON", captions[i],
                        WS_TABSTOP | BS_PUSHBUTTON | (i == 0 ? WS_GROUP : 0), kPreviousId + i);
  }
  // WS_GROUP here closes the group of the page buttons. The first radio button opens the next
  // group and the thumbnails close it, so the arrow keys and the automatic unchecking stay within
  // the three radio buttons.
  group_ = Child(L"BUTTON", L"Display Mode", BS_GROUPBOX | WS_GROUP, kGroupId);
  const wchar_t* modes[] = {L"Single Page", L"Double Page", L"Continous Top/Bottom"};
  for (int i = 0; i < 3; ++i) {
    radios_[i] = Child(L"BUTTON", modes[i],
                       BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), kSingleId + i);
  }
  // BM_SETCHECK sends no click, so SetMode does not run. The default mode, Continuous, is 2 and
  // checks the third button.
  SendMessageW(radios_[static_cast<int>(model_.Mode())], BM_SETCHECK, BST_CHECKED, 0);
  // Creation order is also the Tab order: the thumbnails come before the page area.
  thumbs_ = std::make_unique<PdfThumbnailsView>(*this, Handle(), kThumbsId, WS_VSCROLL | WS_GROUP);
  pages_ =
      std::make_unique<PdfPagesView>(*this, Handle(), kPagesId, WS_VSCROLL | WS_TABSTOP | WS_GROUP);
  // Thumbnails are fitted to the strip's width, whatever the page size.
  thumbModel_.SetPixelsPerPoint(100.0);
  // A point is 1/72 inch, so at 96 DPI a page 612 points wide takes 816 pixels at full size.
  model_.SetPixelsPerPoint(dpi_ / 72.0);
  // Layout moves every child, so all of them must exist by now.
  PlaceWindow();
  renderer_ = std::make_unique<PdfRenderThread>(Handle(), kNoticesMessage, std::move(opener));
  // Tab, the arrow keys between the radio buttons and the buttons' mnemonics work through the
  // dialog manager, from whichever loop of ours serves the thread's messages.
  keys_ = ui::MessageLoop::AddDialog(Handle());
}

PdfViewerFrame::~PdfViewerFrame() {
  renderer_.reset();  // joins: nothing is posted after this
  keys_ = {};
  Destroy();  // while the page areas are still whole
}

// The 10 by 10 size only lasts until Layout. For a child window the menu argument carries the
// control id, which comes back in OnCommand. Throws when the window cannot be created.
HWND PdfViewerFrame::Child(const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
  HWND child =
      CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, Handle(),
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  w::ThrowLastErrorIfNull(child);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont_.get()), FALSE);
  return child;
}

// Works from dpi_, which must be set first. Assigning a new font deletes the one before it.
void PdfViewerFrame::MakeFonts() {
  uiFont_ = MakeFont(L"Segoe UI", Scale(12), FW_NORMAL);
  headerFont_ = MakeFont(L"Segoe UI", Scale(16), FW_BOLD);
  pageNumberFont_ = MakeFont(L"Segoe UI", Scale(12), FW_NORMAL);
}

// The design size at the window's DPI, centred on the work area of the primary monitor.
void PdfViewerFrame::PlaceWindow() {
  // The adjustment grows the client rectangle outwards by the frame, so left and top turn negative
  // and the size must be taken as differences.
  RECT box{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectExForDpi(&box, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT, dpi_);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  SetWindowPos(Handle(), nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Called directly because SetWindowPos sends WM_SIZE only when the size really changes.
  Layout();
}

// Stacks the left column from the top and gives the thumbnails what remains. At 96 DPI the buttons
// start at 5, 40, 75 and 110, the group box at 145 and the thumbnails at 242; a client height of
// 607 leaves them 360.
void PdfViewerFrame::Layout() {
  RECT client{};
  GetClientRect(Handle(), &client);
  const int column = Scale(kColumnWidth);
  const int margin = Scale(kMargin);
  const int inner = column - 2 * margin;
  int y = margin;
  for (HWND button : buttons_) {
    MoveWindow(button, margin, y, inner, Scale(kButtonHeight), TRUE);
    y += Scale(kButtonHeight) + margin;
  }
  const int groupHeight = Scale(92);
  MoveWindow(group_, margin, y, inner, groupHeight, TRUE);
  for (int i = 0; i < 3; ++i) {
    MoveWindow(radios_[i], margin + Scale(10), y + Scale(20) + i * Scale(22), inner - Scale(16),
               Scale(20), TRUE);
  }
  y += groupHeight + margin;
  // In a very low window the remainder would be negative, so it stops at 0.
  MoveWindow(thumbs_->Handle(), margin, y, inner,
             std::max(0, static_cast<int>(client.bottom) - y - margin), TRUE);
  const int header = Scale(kHeaderHeight);
  MoveWindow(pages_->Handle(), column, header, std::max(0, static_cast<int>(client.right) - column),
             std::max(0, static_cast<int>(client.bottom) - header), TRUE);
  InvalidateRect(Handle(), nullptr, TRUE);
}

// --- document and rendering ----------------------------------------------------------------

void PdfViewerFrame::Show(const std::wstring& path, const std::string& title) {
  title_ = title.empty() ? kUntitledHeader : w::Utf8ToWide(title);
  // Must come before Open, which passes the new number on. Whatever is still waiting or being
  // drawn for the previous document then fails the comparison in Take.
  ++generation_;
  // Holds RequestPages back until the page sizes arrive, so the Changed call at the end only
  // repaints.
  opened_ = false;
  cache_.Clear();
  failed_.clear();
  lastWanted_.clear();
  pageSizes_.clear();
  model_.SetPages({});
  thumbModel_.SetPages({});
  // Either kind of slash ends the folder part: "C:\docs\a.pdf" is announced as "a.pdf". A path
  // without one is shown whole.
  const auto slash = path.find_last_of(L"\\/");
  path_ = path;
  status_ = L"Opening " + (slash == std::wstring::npos ? path : path.substr(slash + 1)) + L"\x2026";
  renderer_->Open(generation_, path);
  HWND frame = Handle();
  // SW_SHOW alone would leave a minimized window minimized.
  if (IsIconic(frame)) ShowWindow(frame, SW_RESTORE);
  ShowWindow(frame, SW_SHOW);
  SetForegroundWindow(frame);
  SetFocus(pages_->Handle());
  Changed();
}

void PdfViewerFrame::OnNotices() {
  // Null until the end of the constructor and again from the start of the destructor, while the
  // window can still receive messages.
  if (!renderer_) return;
  // One call empties the inbox, so a further message may find nothing to do. The type of each
  // notice picks the Take overload.
  for (auto& notice : renderer_->TakeNotices())
    std::visit([this](auto& taken) { Take(std::move(taken)); }, notice);
}

void PdfViewerFrame::Take(PdfOpenedNotice notice) {
  if (notice.generation != generation_) return;
  // Set for a failed opening too: the answer has come, there are just no pages to plan.
  opened_ = true;
  pageSizes_ = std::move(notice.pages);
  if (!notice.error.empty()) {
    status_ =
        L"The PDF document cannot be shown:\n" + path_ + L"\n\n" + w::Utf8ToWide(notice.error);
  } else {
    status_.clear();
  }
  model_.SetPages(pageSizes_);
  thumbModel_.SetPages(pageSizes_);
  Changed();
}

void PdfViewerFrame::Take(PdfRenderedNotice notice) {
  if (notice.generation != generation_) return;
  // A hidden window keeps no pictures; one that cannot be kept is not asked for again.
  if (!IsWindowVisible(Handle())) return;
  // The pixels are checked before the picture is moved away; the key is not moved and stays usable
  // below. An empty picture and one the cache refuses both end in failed_, which the next plan
  // takes into account.
  if (notice.picture->pixels.empty() || !cache_.Put(notice.key, std::move(notice.picture))) {
    failed_.insert(notice.key);
  }
  pages_->Repaint();
  thumbs_->Repaint();
  RequestPages();
}

// Sent only when the list changed; the render thread drops what is no longer asked for.
void PdfViewerFrame::RequestPages() {
  // Without page sizes, a thread or a visible window there is nothing to plan. A hidden window
  // would also throw the pictures away on arrival.
  if (!opened_ || !renderer_ || !IsWindowVisible(Handle())) return;
  const auto jobs = PlanRenders(model_, thumbModel_, pageSizes_, cache_, failed_, kMaxPictureBytes);
  // An empty plan still goes out if the last one was not empty, since that is what withdraws the
  // old wishes.
  if (jobs == lastWanted_) return;
  lastWanted_ = jobs;
  renderer_->Want(generation_, jobs);
}

// After anything that moves the pages: scroll bars, the thumbnail of the current page in
// sight, repaint, and new render wishes.
void PdfViewerFrame::Changed() {
  if (!Ready()) return;  // the page areas are still being made
  pages_->UpdateScrollBar(model_);
  const int current = model_.CurrentPage();
  const auto thumbsInView = thumbModel_.VisiblePages();
  RECT strip{};
  GetClientRect(thumbs_->Handle(), &strip);
  // Counts as shown only when wholly inside the strip. In a strip 360 high, a thumbnail at 300
  // with height 100 ends at 400, so the strip moves to it. Otherwise the strip stays where the
  // user left it.
  const bool thumbShown =
      std::any_of(thumbsInView.begin(), thumbsInView.end(), [&](const PdfPlacement& p) {
        return p.page == current && p.rect.y >= 0 && p.rect.y + p.rect.height <= strip.bottom;
      });
  if (!thumbShown) thumbModel_.GoTo(current);
  // Follows the GoTo above so that the bar shows the strip's new position.
  thumbs_->UpdateScrollBar(thumbModel_);
  pages_->Repaint();
  thumbs_->Repaint();
  InvalidateHeader();
  RequestPages();
}

// The same rectangle as the header in PaintFrame; the two must change together. No erasing is
// needed because the gradient covers all of it.
void PdfViewerFrame::InvalidateHeader() {
  RECT client{};
  GetClientRect(Handle(), &client);
  RECT header{Scale(kColumnWidth), 0, client.right, Scale(kHeaderHeight)};
  InvalidateRect(Handle(), &header, FALSE);
}

// Leaves the check marks alone: the automatic radio buttons have already moved theirs when the
// click arrives.
void PdfViewerFrame::SetMode(PdfDisplayMode mode) {
  if (mode == model_.Mode()) return;
  model_.SetMode(mode);
  pages_->UpdateScrollBar(model_);  // may resize the page area; WM_SIZE lays out again
  Changed();
}

// --- messages ------------------------------------------------------------------------------

void PdfViewerFrame::OnSize(UINT /*kind*/, int /*width*/, int /*height*/) {
  if (Ready()) Layout();
}

bool PdfViewerFrame::OnCommand(int id, int code, HWND /*control*/) {
  // BN_CLICKED is 0, the code that also comes with the dialog manager's command for Esc, so
  // IDCANCEL passes this test.
  if (code != BN_CLICKED) return false;
  switch (id) {
    case kPreviousId:
      Navigate(model_.Previous());
      break;
    case kNextId:
      Navigate(model_.Next());
      break;
    case kFirstId:
      Navigate(model_.First());
      break;
    case kLastId:
      Navigate(model_.Last());
      break;
    case kSingleId:
      SetMode(PdfDisplayMode::SinglePage);
      break;
    case kDoubleId:
      SetMode(PdfDisplayMode::DoublePage);
      break;
    case kContinuousId:
      SetMode(PdfDisplayMode::Continuous);
      break;
    case IDCANCEL:
      // Sent as WM_CLOSE so that Esc takes the same way as the window's close button.
      SendMessageW(Handle(), WM_CLOSE, 0, 0);
      break;  // Esc, through the dialog manager
    default:
      break;
  }
  return true;
}

// Reused for the next document: hidden, and the pictures' memory given back.
void PdfViewerFrame::OnClose() {
  // Hiding comes first: from then on Take drops arriving pictures and RequestPages sends nothing,
  // so the cache stays empty after it is cleared. The document itself stays open under the same
  // generation.
  ShowWindow(Handle(), SW_HIDE);
  cache_.Clear();
  lastWanted_.clear();
  if (renderer_) renderer_->Want(generation_, {});
}

void PdfViewerFrame::OnDpiChanged(UINT dpi, const RECT& suggested) {
  // Everything below, including the Layout that a WM_SIZE from SetWindowPos brings, scales by this
  // value, so it is set first.
  dpi_ = dpi;
  MakeFonts();
  for (HWND child : {buttons_[0], buttons_[1], buttons_[2], buttons_[3], group_, radios_[0],
                     radios_[1], radios_[2]}) {
    // MakeFonts has just deleted the font these controls were using.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont_.get()), TRUE);
  }
  model_.SetPixelsPerPoint(dpi_ / 72.0);
  SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Changed();
}

LRESULT PdfViewerFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kNoticesMessage:
      OnNotices();
      return 0;
    case WM_SHOWWINDOW:
      // WM_SHOWWINDOW arrives before the window counts as visible, and RequestPages would turn
      // back at its visibility test. The posted message is handled after the showing is done.
      if (wParam) PostMessageW(Handle(), kShownMessage, 0, 0);
      break;
    case kShownMessage:
      RequestPages();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // The wheel goes to the area under the pointer, whichever has the focus.
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT strip{};
      // The wheel message carries screen coordinates, as does this rectangle, so no conversion is
      // needed. The signed macros above matter on monitors left of or above the primary one, where
      // coordinates are negative.
      GetWindowRect(thumbs_->Handle(), &strip);
      return SendMessageW(PtInRect(&strip, at) ? thumbs_->Handle() : pages_->Handle(), message,
                          wParam, lParam);
    }
    case WM_ERASEBKGND:
      // Claims the erasing as done: PaintFrame fills the column and the header, and the page area
      // covers the rest. Erasing first would flicker.
      return 1;
    case WM_PRINTCLIENT:
      // Themed controls use this message to have their parent's background drawn behind them, into
      // the device context they pass.
      PaintFrame(reinterpret_cast<HDC>(wParam));
      return 0;
    default:
      break;
  }
  return Window::OnMessage(message, wParam, lParam);
}

// --- painting ------------------------------------------------------------------------------

void PdfViewerFrame::PaintFrame(HDC dc) {
  RECT client{};
  GetClientRect(Handle(), &client);
  RECT column{0, 0, Scale(kColumnWidth), client.bottom};
  FillRect(dc, &column, GetSysColorBrush(COLOR_BTNFACE));
  RECT header{Scale(kColumnWidth), 0, client.right, Scale(kHeaderHeight)};
  // In a window narrower than the column the header has no width: a client 100 wide gives left 169
  // and right 100.
  if (header.right <= header.left) return;
  // Vertex colours have 16 bits a channel, so an 8-bit value goes into the high byte: the gradient
  // runs from 0xF500 at the top to 0xD200 (210) at the bottom.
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
    w::SelectGuard font(dc, headerFont_.get());
    // DT_NOPREFIX keeps an ampersand in a title as it is instead of underlining the next letter.
    DrawTextW(dc, title_.c_str(), static_cast<int>(title_.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  if (model_.PageCount() > 0) {
    // The model counts from 0: page 0 of 12 reads "Page 1 of 12".
    const std::wstring number = L"Page " + std::to_wstring(model_.CurrentPage() + 1) + L" of " +
                                std::to_wstring(model_.PageCount());
    RECT right = header;
    right.right -= Scale(10);
    w::SelectGuard font(dc, pageNumberFont_.get());
    DrawTextW(dc, number.c_str(), static_cast<int>(number.size()), &right,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// --- the public face -----------------------------------------------------------------------

struct PdfViewerWindow::State {
  State(HINSTANCE instance, PdfEngineOpener opener) : frame(instance, std::move(opener)) {}
  PdfViewerFrame frame;
};

PdfViewerWindow::PdfViewerWindow(HINSTANCE instance)
    : state_(std::make_unique<State>(instance,
                                     [](const std::wstring& path, const std::atomic<bool>* stop) {
                                       // Runs on the render thread. The stop flag is passed on so
                                       // that an opening no longer wanted can be given up.
                                       return OpenPdfWithPoppler(path, stop);
                                     })) {}

PdfViewerWindow::PdfViewerWindow(HINSTANCE instance, PdfOpener opener)
    : state_(std::make_unique<State>(
          instance,
          [opener = std::move(opener)](const std::wstring& path, const std::atomic<bool>*) {
            // This kind of opener has no stop flag, so a call runs to its end, and destroying the
            // window waits for it because the thread is joined.
            return opener(path);
          })) {}

// Defined here, where State is complete, as the unique_ptr needs to delete it.
PdfViewerWindow::~PdfViewerWindow() = default;

HWND PdfViewerWindow::Handle() const { return state_->frame.Handle(); }

void PdfViewerWindow::Show(const std::wstring& path, const std::string& title) {
  state_->frame.Show(path, title);
}

// Relies on the enum's order matching the index PdfViewerFrame::Control expects.
HWND PdfViewerWindow::ControlHandle(Control control) const {
  return state_->frame.Control(static_cast<int>(control));
}

HWND PdfViewerWindow::ViewerHandle() const { return state_->frame.Viewer(); }
HWND PdfViewerWindow::ThumbnailsHandle() const { return state_->frame.Thumbnails(); }
// This and the readers below take the frame's state without a lock, so they belong on the window's
// thread.
int PdfViewerWindow::PageCount() const { return state_->frame.Model().PageCount(); }
int PdfViewerWindow::CurrentPage() const { return state_->frame.Model().CurrentPage(); }
PdfDisplayMode PdfViewerWindow::Mode() const { return state_->frame.Model().Mode(); }
std::wstring PdfViewerWindow::HeaderText() const { return state_->frame.Title(); }
std::wstring PdfViewerWindow::StatusText() const { return state_->frame.Status(); }
bool PdfViewerWindow::Settled() const { return state_->frame.Settled(); }
std::size_t PdfViewerWindow::CacheBytes() const { return state_->frame.Cache().Bytes(); }
std::size_t PdfViewerWindow::CacheBudget() const { return state_->frame.Cache().Budget(); }

}  // namespace corvane::presentation
