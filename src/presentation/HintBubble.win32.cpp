#include "presentation/HintBubble.win32.h"

#include "platform/win32/Win32Util.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::presentation {

namespace {

namespace w = platform::win32;

constexpr const wchar_t* kHintBubbleClass = L"CorvaneHintBubble";
// Used for measuring as well as painting, so that lines break at the same places in both.
// DT_NOPREFIX keeps an ampersand in the text as a plain character.
constexpr UINT kTextFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
constexpr COLORREF kOuterOutline = RGB(0x60, 0x60, 0x60);
constexpr COLORREF kInnerOutline = RGB(0xA0, 0xA0, 0xA0);
// The hover timer lives on the attached control, beside whatever timers the control has.
constexpr UINT_PTR kHoverTimer = 0x48696E74;
// Below the mouse pointer, so the bubble does not cover what it explains.
constexpr int kBelowCursor = 20;

// The face and size tooltips use.
w::unique_hfont MakeHintFont() {
  NONCLIENTMETRICSW metrics{};
  // Windows checks the size to know the version of the structure; the call fails without it.
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    return w::unique_hfont(CreateFontIndirectW(&metrics.lfStatusFont));
  // Show and Paint both fall back to DEFAULT_GUI_FONT for an empty handle; they must agree, or the
  // text would be measured in one font and drawn in another.
  return {};
}

// The box below the pointer band joined with the pointer.
w::unique_hrgn MakeBubbleRegion(const HintGeometry& g) {
  w::unique_hrgn shape(CreateRectRgn(g.box.left, g.box.top, g.box.right, g.box.bottom));
  POINT pointer[kHintPointer.size()];
  for (std::size_t i = 0; i < kHintPointer.size(); ++i)
    pointer[i] = {kHintPointer[i].x, kHintPointer[i].y};
  w::unique_hrgn tip(CreatePolygonRgn(pointer, static_cast<int>(kHintPointer.size()), ALTERNATE));
  if (!shape || !tip) w::ThrowLastError();
  // The union is written into the box region itself; the pointer region is freed on return.
  CombineRgn(shape.get(), shape.get(), tip.get(), RGN_OR);
  return shape;
}

// The work area leaves out the taskbar. The nearest monitor is used when the point lies on none,
// and on a monitor left of or above the primary one the coordinates are negative.
HintRect WorkAreaAt(POINT at) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info);
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

}  // namespace

// One per attached control. The subclass holds its raw address, so it must outlive the
// subclassing.
struct HintBubble::Attachment {
  HintBubble* bubble = nullptr;
  std::wstring text;
  UINT delayMs = kHoverDelayMs;
  bool tracking = false;  // the leave of the mouse is being watched
};

HintBubble::HintBubble() : font_(MakeHintFont()) {}

HintBubble::~HintBubble() {
  for (auto& [control, attachment] : attachments_) {
    KillTimer(control, kHoverTimer);
    RemoveWindowSubclass(control, &ui::SubclassProcedure<&ControlProc>, reinterpret_cast<UINT_PTR>(this));
  }
  attachments_.clear();
}

void HintBubble::EnsureWindow(HWND owner) {
  // A window whose owner went has gone with it.
  if (Handle() && owner == owner_) return;
  // The owner is fixed at creation: another owner gets a window of its own.
  Destroy();
  ui::WindowClass cls;
  cls.name = kHintBubbleClass;
  cls.style = CS_SAVEBITS;
  cls.background = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
  ui::WindowArgs args;
  args.style = WS_POPUP;
  args.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  args.x = args.y = args.width = args.height = 0;
  args.parent = owner;
  Create(cls, args);
  owner_ = owner;
}

void HintBubble::Show(HWND owner, POINT at, const std::string& text) {
  EnsureWindow(owner);
  text_ = w::Utf8ToWide(text);
  RECT measured{0, 0, kHintMaxTextWidth, 0};
  {
    w::WindowDc dc(Handle());
    w::SelectGuard font(
        dc.get(), font_ ? static_cast<HGDIOBJ>(font_.get()) : GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc.get(), text_.c_str(), static_cast<int>(text_.size()), &measured,
              kTextFormat | DT_CALCRECT);
  }
  geometry_ = LayOutHint(measured.right - measured.left, measured.bottom - measured.top);
  const HintPoint corner = PlaceHint({at.x, at.y}, geometry_, WorkAreaAt(at));

  // The shape follows the size of every new text; the window owns the region once it has it.
  w::unique_hrgn shape = MakeBubbleRegion(geometry_);
  if (SetWindowRgn(Handle(), shape.get(), FALSE)) shape.release();
  SetWindowPos(Handle(), HWND_TOPMOST, corner.x, corner.y, geometry_.width, geometry_.height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void HintBubble::Hide() {
  shownFor_ = nullptr;
  if (Handle()) ShowWindow(Handle(), SW_HIDE);
}

bool HintBubble::Visible() const { return Handle() && IsWindowVisible(Handle()); }

void HintBubble::OnPaint(ui::PaintDc& paint) {
  const HDC dc = paint.get();
  w::unique_hrgn outline(CreateRectRgn(0, 0, 0, 0));
  if (outline && GetWindowRgn(Handle(), outline.get()) != ERROR) {
    w::unique_hbrush outer(CreateSolidBrush(kOuterOutline));
    w::unique_hbrush inner(CreateSolidBrush(kInnerOutline));
    FrameRgn(dc, outline.get(), outer.get(), 2, 2);
    FrameRgn(dc, outline.get(), inner.get(), 1, 1);
  }
  w::SelectGuard font(dc,
                      font_ ? static_cast<HGDIOBJ>(font_.get()) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  RECT box{geometry_.text.left, geometry_.text.top, geometry_.text.right, geometry_.text.bottom};
  // The text box is a little shorter than the measured text; the region clips, not DrawText.
  DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &box, kTextFormat | DT_NOCLIP);
}

LRESULT HintBubble::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_.get());
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      // The mouse goes through to the control below, which keeps its hover and leave.
      return HTTRANSPARENT;
    default:
      return ui::Window::OnMessage(message, wParam, lParam);
  }
}

void HintBubble::AttachTo(HWND control, const std::string& text, UINT delayMs) {
  auto& attachment = attachments_[control];
  if (!attachment) {
    attachment = std::make_unique<Attachment>();
    attachment->bubble = this;
    if (!SetWindowSubclass(control, &ui::SubclassProcedure<&ControlProc>, reinterpret_cast<UINT_PTR>(this),
                           reinterpret_cast<DWORD_PTR>(attachment.get()))) {
      attachments_.erase(control);
      w::ThrowLastError();
    }
  }
  attachment->text = w::Utf8ToWide(text);
  attachment->delayMs = delayMs;
}

void HintBubble::ShowFor(HWND control, const Attachment& attachment) {
  try {
    POINT cursor{};
    GetCursorPos(&cursor);
    // The root window becomes the owner, so all controls of one dialog share a bubble window. A
    // cursor at y 300 asks for a place at y 320.
    Show(GetAncestor(control, GA_ROOT), {cursor.x, cursor.y + kBelowCursor},
         w::WideToUtf8(attachment.text));
    // Set only after Show has succeeded; it tells ControlProc and Detach whether the visible hint
    // belongs to their control.
    shownFor_ = control;
  } catch (const std::exception&) {
    // No hint is better than an exception through the control's window procedure.
  }
}

void HintBubble::Detach(HWND control) {
  if (attachments_.erase(control) == 0) return;
  KillTimer(control, kHoverTimer);
  RemoveWindowSubclass(control, &ui::SubclassProcedure<&ControlProc>, reinterpret_cast<UINT_PTR>(this));
  if (shownFor_ == control) Hide();
}

LRESULT CALLBACK HintBubble::ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR data) {
  auto& attachment = *reinterpret_cast<Attachment*>(data);
  HintBubble& bubble = *attachment.bubble;
  switch (message) {
    case WM_MOUSEMOVE:
      // Only the first move after entering starts the hover; later moves do not restart the delay.
      if (!attachment.tracking) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, control, 0};
        attachment.tracking = TrackMouseEvent(&track) != FALSE;
        if (attachment.delayMs == 0)
          bubble.ShowFor(control, attachment);
        else
          SetTimer(control, kHoverTimer, attachment.delayMs, nullptr);
      }
      break;
    case WM_TIMER:
      // Timers of the control itself are passed on to it.
      if (wParam != kHoverTimer) break;
      // A Windows timer repeats until it is killed, and the hint is wanted once.
      KillTimer(control, kHoverTimer);
      bubble.ShowFor(control, attachment);
      return 0;
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // After a click tracking stays true, so the hint does not come back until the mouse has left
      // and entered again. The click itself still reaches the control.
      if (message == WM_MOUSELEAVE) attachment.tracking = false;
      KillTimer(control, kHoverTimer);
      if (bubble.shownFor_ == control) bubble.Hide();
      break;
    case WM_NCDESTROY: {
      // The rest of the chain handles the message while the attachment still exists. Detaching
      // afterwards drops the dying handle from the map, so the destructor does not meet it again.
      const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
      bubble.Detach(control);  // frees the attachment: not to be touched after this
      return result;
    }
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace corvane::presentation
