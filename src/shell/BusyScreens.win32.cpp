#include "shell/BusyScreens.win32.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "actions/ActionContext.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "shell/MainForm.h"
#include "shell/MainWindow.win32.h"
#include "shell/SplashStatus.h"

namespace corvane::shell {

using platform::win32::SelectGuard;
using platform::win32::unique_hbitmap;
using platform::win32::unique_hbrush;
using platform::win32::unique_hdc;
using platform::win32::unique_hfont;
using platform::win32::unique_hpen;
using platform::win32::unique_hrgn;
using platform::win32::Utf8ToWide;
using platform::win32::WindowDc;

namespace {

constexpr const wchar_t* kBusyWindowClass = L"CorvaneBusyWindow";
// With a step of 4 pixels per frame the block moves about 67 pixels a second at 96 dpi.
constexpr auto kAnimationInterval = std::chrono::milliseconds(60);

// Colours of the screens' texts.
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kPurple = RGB(128, 0, 128);
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kTeal = RGB(0, 128, 128);

// Being called at all means the face exists; returning 0 ends the enumeration at the first match.
int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// The zeroed structure keeps the copied name terminated, even when it is cut at LF_FACESIZE - 1
// characters. DEFAULT_CHARSET lets the face match in any character set.
bool FontExists(const wchar_t* face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  WindowDc screen(nullptr);
  EnumFontFamiliesExW(screen.get(), &query, &NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// Our own picture for the splash: a rounded tile with a ring and three status lights.
void PaintLogo(HDC dc, const RECT& area) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  // GradientFill takes 16-bit colour channels, so 0x5000 stands for 0x50: the tile runs from
  // RGB(16, 80, 120) at the top to RGB(8, 36, 64) at the bottom.
  TRIVERTEX vertices[2] = {
      {area.left, area.top, 0x1000, 0x5000, 0x7800, 0xFF00},
      {area.right, area.bottom, 0x0800, 0x2400, 0x4000, 0xFF00},
  };
  GRADIENT_RECT rect{0, 1};
  {
    // The DC clips to a copy of the region, so ours can go at once.
    unique_hrgn tile(
        CreateRoundRectRgn(area.left, area.top, area.right + 1, area.bottom + 1, w / 4, h / 4));
    SelectClipRgn(dc, tile.get());
    GradientFill(dc, vertices, 2, &rect, 1, GRADIENT_FILL_RECT_V);
    SelectClipRgn(dc, nullptr);
  }

  SelectGuard hollow(dc, GetStockObject(NULL_BRUSH));
  // All sizes follow from the area. For the splash's picture at (24, 16), 100 pixels square, the
  // centre is (74, 61) and the radius 30.
  const int cx = area.left + w / 2, cy = area.top + h * 11 / 24, r = w * 3 / 10;
  {
    // The pen is declared before its guard, so it is deselected before it is deleted. The brushes
    // below rely on the same order.
    unique_hpen ring(CreatePen(PS_SOLID, w / 9, RGB(240, 244, 248)));
    SelectGuard pen(dc, ring.get());
    // An open ring, gap to the right, like a "C".
    Arc(dc, cx - r, cy - r, cx + r, cy + r, cx + r, cy - r / 2, cx + r, cy + r / 2);
  }

  const COLORREF lights[3] = {RGB(60, 200, 90), RGB(250, 190, 40), RGB(230, 70, 60)};
  // With the same 100-pixel picture d is 12 and gap 5, so the row is 46 wide and starts at 51: the
  // lights sit at 51, 68 and 85, centred on 74. Ellipse leaves out its right and bottom edge,
  // hence the + 1 when drawing.
  const int d = w / 8, gap = w / 20, y = area.bottom - h / 6 - d / 2;
  int x = cx - (3 * d + 2 * gap) / 2;
  SelectGuard noOutline(dc, GetStockObject(NULL_PEN));
  for (COLORREF light : lights) {
    unique_hbrush brush(CreateSolidBrush(light));
    SelectGuard fill(dc, brush.get());
    Ellipse(dc, x, y, x + d + 1, y + d + 1);
    x += d + gap;
  }
}

}  // namespace

BusyWindow::BusyWindow(int width, int height, bool captioned) {
  dpi_ = GetDeviceCaps(WindowDc(nullptr).get(), LOGPIXELSY);
  if (dpi_ <= 0) dpi_ = 96;

  const DWORD style = captioned ? (WS_POPUP | WS_CAPTION) : WS_POPUP;
  const DWORD exStyle = WS_EX_TOOLWINDOW;
  RECT frame{0, 0, Scale(width), Scale(height)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - frameWidth) / 2;
  const int y = work.top + (work.bottom - work.top - frameHeight) / 2;
  ui::WindowArgs args;
  args.title = L"Corvane";
  args.style = style;
  args.exStyle = exStyle;
  args.x = x;
  args.y = y;
  args.width = frameWidth;
  args.height = frameHeight;
  Create(ui::WindowClass{.name = kBusyWindowClass, .cursor = LoadCursorW(nullptr, IDC_WAIT)}, args);
}

BusyWindow::~BusyWindow() {
  StopAnimator();
  Destroy();
  // fonts_ goes after this body: the labels use the fonts as long as the window can paint.
}

// MulDiv rounds to the nearest pixel: 15 becomes 19 at 120 dpi (18.75).
int BusyWindow::Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }

// Scales the edges, not the size, so rectangles that touch at 96 dpi still touch after rounding.
RECT BusyWindow::ScaledRect(int x, int y, int width, int height) const {
  return RECT{Scale(x), Scale(y), Scale(x + width), Scale(y + height)};
}

HFONT BusyWindow::MakeFont(const wchar_t* face, int pixelHeight, bool bold) {
  LOGFONTW font{};
  // A negative height asks for the height of the characters themselves, without the internal
  // leading.
  font.lfHeight = -Scale(pixelHeight);
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  if (FontExists(face)) {
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  } else if (FontExists(L"Tahoma")) {
    wcsncpy(font.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
  } else {
    LOGFONTW fallback{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof fallback, &fallback);
    wcsncpy(font.lfFaceName, fallback.lfFaceName, LF_FACESIZE - 1);
  }
  unique_hfont handle(CreateFontIndirectW(&font));
  if (!handle) return nullptr;
  // The vector may move its owners when it grows, but the handle values stay the same, so those
  // already given to labels remain valid.
  fonts_.push_back(std::move(handle));
  return fonts_.back().get();
}

void BusyWindow::Show() {
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  Repaint();
}

void BusyWindow::Hide() { ShowWindow(Handle(), SW_HIDE); }

void BusyWindow::Repaint() {
  InvalidateRect(Handle(), nullptr, FALSE);
  UpdateWindow(Handle());
}

void BusyWindow::SetAnimationVisible(bool visible) {
  if (visible == animationVisible_) return;
  if (visible) {
    animationVisible_ = true;
    animatorStop_ = false;
    animator_ = std::thread([this] { Animate(); });
  } else {
    StopAnimator();
  }
  InvalidateRect(Handle(), nullptr, FALSE);
}

// Does nothing when no thread runs, so the destructor can call it at any time. The flag changes
// under the mutex, so the wake-up cannot fall between the animator's test and its wait; the lock
// is released before join, because the animator needs it to leave its wait.
void BusyWindow::StopAnimator() {
  if (!animator_.joinable()) return;
  {
    std::lock_guard lock(animatorMutex_);
    animatorStop_ = true;
  }
  animatorWake_.notify_all();
  animator_.join();
  animationVisible_ = false;
}

void BusyWindow::Animate() {
  std::unique_lock lock(animatorMutex_);
  while (!animatorWake_.wait_for(lock, kAnimationInterval, [this] { return animatorStop_; })) {
    HWND window = Handle();
    if (!window || !IsWindowVisible(window)) continue;
    ++animationStep_;
    // An exception must not leave this thread (that would end the program): a frame that
    // cannot be drawn is skipped.
    try {
      PaintAnimationFrame(window);
    } catch (const std::exception&) {
    }
  }
}

void BusyWindow::PaintAnimationFrame(HWND window) const {
  const RECT box = animationBox_;
  WindowDc target(window);
  unique_hdc dc(CreateCompatibleDC(target.get()));
  // Made from the window's DC, because a fresh memory DC would give a monochrome bitmap. It
  // reaches from (0, 0) to the box's far corner, so PaintAnimation can use the same client
  // coordinates here as in Paint; only the box is copied to the window.
  unique_hbitmap buffer(CreateCompatibleBitmap(target.get(), box.right, box.bottom));
  if (!dc || !buffer) return;
  SelectGuard drawInto(dc.get(), buffer.get());
  FillRect(dc.get(), &box, GetSysColorBrush(COLOR_BTNFACE));
  PaintAnimation(dc.get());
  BitBlt(target.get(), box.left, box.top, box.right - box.left, box.bottom - box.top, dc.get(),
         box.left, box.top, SRCCOPY);
}

LRESULT BusyWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;  // painted whole in WM_PAINT, through a buffer
  return ui::Window::OnMessage(message, wParam, lParam);
}

void BusyWindow::OnPaint(ui::PaintDc& target) {
  RECT client;
  GetClientRect(Handle(), &client);
  unique_hdc dc(CreateCompatibleDC(target.get()));
  unique_hbitmap buffer(CreateCompatibleBitmap(target.get(), client.right, client.bottom));
  if (!dc || !buffer) return;
  SelectGuard drawInto(dc.get(), buffer.get());
  FillRect(dc.get(), &client, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc.get(), TRANSPARENT);
  PaintContent(dc.get(), client);
  if (animationVisible_) PaintAnimation(dc.get());
  BitBlt(target.get(), 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY);
}

void BusyWindow::PaintLabel(HDC dc, const PaintedLabel& label) const {
  if (label.text.empty()) return;
  // A label whose font could not be made still shows, in the default GUI font. Only left-aligned
  // labels may run past their box; centred ones are cut off at its edges.
  SelectGuard font(dc, label.font ? label.font : GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(dc, label.colour);
  RECT box = label.box;
  // Labels that size themselves to their text: a long text runs on past the box.
  DrawTextW(dc, label.text.c_str(), static_cast<int>(label.text.size()), &box,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (label.centred ? DT_CENTER : DT_NOCLIP));
}

void BusyWindow::PaintAnimation(HDC dc) const {
  // A sunken track with a block of three cells running through it.
  const int boxWidth = animationBox_.right - animationBox_.left;
  const int boxHeight = animationBox_.bottom - animationBox_.top;
  const int trackWidth = std::min(boxWidth, Scale(220)),
            trackHeight = std::min(boxHeight, Scale(14));
  RECT track{animationBox_.left + (boxWidth - trackWidth) / 2,
             animationBox_.top + (boxHeight - trackHeight) / 2, 0, 0};
  track.right = track.left + trackWidth;
  track.bottom = track.top + trackHeight;
  FillRect(dc, &track, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &track, GetSysColorBrush(COLOR_BTNSHADOW));
  const int inner = trackWidth - 4, cell = Scale(10), gap = Scale(2), cells = 3;
  const int block = cells * cell + (cells - 1) * gap;
  const int travel = inner + block;
  // At 96 dpi the splash has a track of 220, so inner is 216, block 3 * 10 + 2 * 2 = 34 and travel
  // 250. Step 0 gives -34, wholly left of the track; step 20 gives 46; step 62 gives 214, almost
  // gone on the right; step 63 wraps to -32.
  const int offset = (animationStep_ * Scale(4)) % travel - block;
  unique_hbrush brush(CreateSolidBrush(RGB(6, 176, 37)));
  for (int i = 0; i < cells; ++i) {
    RECT c{track.left + 2 + offset + i * (cell + gap), track.top + 2, 0, track.bottom - 2};
    c.right = c.left + cell;
    // Cuts each cell to the inside of the track; one lying wholly outside ends up with no width
    // and is skipped.
    c.left = std::max(c.left, track.left + 2);
    c.right = std::min(c.right, track.right - 2);
    if (c.right > c.left) FillRect(dc, &c, brush.get());
  }
}

TSplashScreen::TSplashScreen(HINSTANCE) : BusyWindow(440, 179, false) {
  struct Design {
    SplashLabel id;
    int x, y, w, h;
    const char* text;
    COLORREF colour;
    const wchar_t* face;
    int pixels;
    bool bold, centred;
  };
  static constexpr Design kDesign[] = {
      {SplashLabel::TitleAppli, 146, 16, 241, 25, "Corvane", kGreen, L"Algerian", 23, false, false},
      {SplashLabel::Label1, 146, 50, 151, 28, "Start Services", kPurple, L"Rockwell", 23, true,
       false},
      {SplashLabel::Label2, 8, 120, 424, 21, "", kBlue, L"Tahoma", 15, true, true},
      {SplashLabel::Label3, 146, 85, 205, 28, "Please be patient !", kNavy, L"Rockwell", 23, true,
       false},
      {SplashLabel::Label4, 8, 148, 424, 21, "", kTeal, L"Tahoma", 15, true, true},
      {SplashLabel::Label5, 146, 85, 110, 28, "Warning !", kRed, L"Rockwell", 23, true, false},
  };
  HFONT rockwell = nullptr, tahoma = nullptr;
  for (const Design& d : kDesign) {
    PaintedLabel& label = At(d.id);
    label.box = ScaledRect(d.x, d.y, d.w, d.h);
    label.text = Utf8ToWide(d.text);
    label.colour = d.colour;
    label.centred = d.centred;
    HFONT& shared = d.face[0] == L'R' ? rockwell : tahoma;
    if (d.id == SplashLabel::TitleAppli)
      label.font = MakeFont(d.face, d.pixels, d.bold);
    else
      label.font = shared ? shared : (shared = MakeFont(d.face, d.pixels, d.bold));
  }
  picture_ = ScaledRect(24, 16, 100, 100);
  const int width = 434, height = 33, bottomMargin = 15;
  SetAnimationBox(ScaledRect((440 - width) / 2, 179 - bottomMargin - height, width, height));
}

// Only marks the window for repainting; the text appears with the next handled paint message or a
// call to Repaint.
void TSplashScreen::SetLabel(SplashLabel label, const std::string& text) {
  At(label).text = Utf8ToWide(text);
  InvalidateRect(Handle(), nullptr, FALSE);
}

std::wstring TSplashScreen::LabelText(SplashLabel label) const {
  return labels_[static_cast<std::size_t>(label)].text;
}

HFONT TSplashScreen::LabelFont(SplashLabel label) const {
  return labels_[static_cast<std::size_t>(label)].font;
}

void TSplashScreen::PaintContent(HDC dc, const RECT& client) {
  PaintLogo(dc, picture_);
  // Drawn in enum order, so where boxes overlap the later label lies on top.
  for (const PaintedLabel& label : labels_) PaintLabel(dc, label);
  RECT frame = client;
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
}

void TSplashScreen::Close(TMainForm& form, const SplashCloseTexts& texts,
                          std::chrono::milliseconds pause) {
  for (int i = 0; i < 101; ++i) form.ResetTimer();
  // The bar must be gone before the closing texts arrive, since its frames would cover parts of
  // Label2 and Label4.
  SetAnimationVisible(false);
  // Built after the timer passes, so it reflects the tables as those passes left them.
  const SplashCloseView view = BuildSplashCloseView(form.StatusTables(), texts);
  Repaint();
  SetLabel(SplashLabel::Label4, view.Label4);
  CurrentActionSeams().pump->ProcessMessages();
  Repaint();
  CurrentActionSeams().pump->ProcessMessages();
  SetLabel(SplashLabel::Label1, view.Label1);
  SetLabel(SplashLabel::Label2, view.Label2);
  SetLabel(SplashLabel::Label3, view.Label3);
  SetLabel(SplashLabel::Label5, view.Label5);
  // The texts must be on screen before the sleep, which blocks this thread and so any further
  // painting.
  Repaint();
  CurrentActionSeams().pump->ProcessMessages();
  std::this_thread::sleep_for(pause);
}

TWaitMessage::TWaitMessage(HINSTANCE, const std::string& text, bool settingsFont)
    : BusyWindow(288, 96, true) {
  panel_.box = ScaledRect(20, 10, 250, 33);
  panel_.text = Utf8ToWide(text);
  panel_.colour = kGreen;
  panel_.centred = true;
  // 12 points is 16 pixels at 96 dots per inch.
  panel_.font = settingsFont ? MakeFont(L"Tahoma", 16, false) : MakeFont(L"Tahoma", 19, false);
  const int width = 282, height = 20, bottomMargin = 17;
  SetAnimationBox(ScaledRect((288 - width) / 2, 96 - bottomMargin - height, width, height));
  SetAnimationVisible(true);
}

void TWaitMessage::PaintContent(HDC dc, const RECT&) { PaintLabel(dc, panel_); }

// ReadConfig runs on this thread, so the labels are painted beforehand and only the bar's own
// thread keeps drawing during the reload.
void ReloadWithWaitScreen(TMainForm& form, const std::string& text, bool settingsFont) {
  TWaitMessage wait(GetModuleHandleW(nullptr), text, settingsFont);
  wait.Show();
  CurrentActionSeams().pump->ProcessMessages();
  form.ReadConfig();
  CurrentActionSeams().pump->ProcessMessages();
  // The window goes with `wait`, also when the reload threw.
}

}  // namespace corvane::shell
