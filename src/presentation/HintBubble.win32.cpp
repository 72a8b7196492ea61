/*
 * Shows a hint in a popup window shaped like a box with a pointer, either directly through Show or
 * when the mouse rests on an attached control. Attached controls are subclassed: ControlProc
 * starts a timer on the first mouse move, ShowFor brings the bubble up when it fires, and leaving
 * the control or pressing a button hides it. Show measures the text, lays it out, shapes and
 * places the window; Paint later draws from the stored text and geometry, so both must be set
 * before the window is invalidated. One window serves all controls and is made anew when the owner
 * changes.
 */
#include "presentation/HintBubble.win32.h"

#include "platform/win32/Win32Util.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::presentation {

using platform::win32::PaintSession;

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

void RegisterHintClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = CS_SAVEBITS;
  cls.lpfnWndProc = procedure;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour is given as a class brush by its index plus one.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
  cls.lpszClassName = kHintBubbleClass;
  // An already registered class is accepted, so a second HintBubble in the process can be created.
  if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) w::ThrowLastError();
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

HintBubble::HintBubble() : font_(MakeHintFont()) {
  RegisterHintClass(GetModuleHandleW(nullptr), &ui::WindowProcedure<&HintBubble::OnMessage>);
}

HintBubble::~HintBubble() {
  // The subclasses go before the attachments they point to are freed; otherwise the next message
  // to a control would reach freed memory.
  for (auto& [control, attachment] : attachments_) {
    KillTimer(control, kHoverTimer);
    RemoveWindowSubclass(control, &ControlProc, reinterpret_cast<UINT_PTR>(this));
  }
  attachments_.clear();
  if (window_) DestroyWindow(window_);
}

void HintBubble::EnsureWindow(HWND owner) {
  if (window_ && owner == owner_ && IsWindow(window_)) return;
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  // The owner is fixed at creation: another owner gets a window of its own.
  window_ = w::ThrowLastErrorIfNull(
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kHintBubbleClass, L"",
                      WS_POPUP, 0, 0, 0, 0, owner, nullptr, GetModuleHandleW(nullptr), this));
  owner_ = owner;
}

void HintBubble::Show(HWND owner, POINT at, const std::string& text) {
  EnsureWindow(owner);
  text_ = w::Utf8ToWide(text);
  RECT measured{0, 0, kHintMaxTextWidth, 0};
  {
    w::WindowDc dc(window_);
    w::SelectGuard font(
        dc.get(), font_ ? static_cast<HGDIOBJ>(font_.get()) : GetStockObject(DEFAULT_GUI_FONT));
    // Only calculates: the width shrinks to the longest line and the height grows with the number
    // of lines.
    DrawTextW(dc.get(), text_.c_str(), static_cast<int>(text_.size()), &measured,
              kTextFormat | DT_CALCRECT);
  }
  geometry_ = LayOutHint(measured.right - measured.left, measured.bottom - measured.top);
  const HintPoint corner = PlaceHint({at.x, at.y}, geometry_, WorkAreaAt(at));

  // The shape follows the size of every new text; the window owns the region once it has it.
  w::unique_hrgn shape = MakeBubbleRegion(geometry_);
  // On failure the region stays with its handle and is deleted here. No redraw is asked for, since
  // the whole window is invalidated below.
  if (SetWindowRgn(window_, shape.get(), FALSE)) shape.release();
  SetWindowPos(window_, HWND_TOPMOST, corner.x, corner.y, geometry_.width, geometry_.height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(window_, nullptr, TRUE);
}

// The window is only hidden, so the next hint for the same owner can reuse it.
void HintBubble::Hide() {
  shownFor_ = nullptr;
  if (window_) ShowWindow(window_, SW_HIDE);
}

bool HintBubble::Visible() const { return window_ && IsWindowVisible(window_); }

void HintBubble::Paint() {
  PaintSession paint(window_);
  const HDC dc = paint.get();
  w::unique_hrgn outline(CreateRectRgn(0, 0, 0, 0));
  // Copies the window's region into an existing one, which is why an empty region is created
  // first.
  if (outline && GetWindowRgn(window_, outline.get()) != ERROR) {
    w::unique_hbrush outer(CreateSolidBrush(kOuterOutline));
    w::unique_hbrush inner(CreateSolidBrush(kInnerOutline));
    // The order matters: the second frame covers the edge pixel of the first, leaving
    // kInnerOutline at the very edge and one pixel of kOuterOutline inside it.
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

LRESULT HintBubble::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window_ == window) {
    switch (message) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_.get());
      // A click must not take the activation away from the window the user works in.
      case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
      case WM_NCHITTEST:
        // The mouse goes through to the control below, which keeps its hover and leave.
        return HTTRANSPARENT;
      // Also arrives when the owner is destroyed and takes the bubble with it. Clearing the handle
      // makes EnsureWindow create a new window for the next hint.
      case WM_NCDESTROY:
        window_ = nullptr;
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Attaching a control again only replaces its text and delay. The attachment sits on the heap, so
// the address given to the subclass stays good while the map changes.
void HintBubble::AttachTo(HWND control, const std::string& text, UINT delayMs) {
  auto& attachment = attachments_[control];
  if (!attachment) {
    attachment = std::make_unique<Attachment>();
    attachment->bubble = this;
    // Using this object as the subclass id lets several bubbles subclass the same control side by
    // side.
    if (!SetWindowSubclass(control, &ControlProc, reinterpret_cast<UINT_PTR>(this),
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
  RemoveWindowSubclass(control, &ControlProc, reinterpret_cast<UINT_PTR>(this));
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
