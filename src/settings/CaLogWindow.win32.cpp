#include "settings/CaLogWindow.win32.h"

#include <new>

namespace corvane::settings {

namespace {

// 799 x 442 client pixels, as the page's log was sized.
constexpr int kClientWidth = 799, kClientHeight = 442;
constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW;

}  // namespace

CaLogWindow& CaLogWindow::Instance() {
  // Never destroyed: it lives as long as the program, like the windows of its thread.
  static CaLogWindow* instance = new CaLogWindow();
  return *instance;
}

CaLogWindow::CaLogWindow() {
  {
    const platform::win32::WindowDc screen(nullptr, std::nothrow);
    font_.reset(CreateFontW(-MulDiv(9, GetDeviceCaps(screen.get(), LOGPIXELSY), 72), 0, 0, 0,
                            FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
  }
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kFrameStyle, FALSE, 0);
  ui::WindowClass cls;
  cls.name = kClassName;
  cls.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  ui::WindowArgs args;
  args.title = kTitle;
  args.style = kFrameStyle;
  args.width = frame.right - frame.left;
  args.height = frame.bottom - frame.top;
  Create(cls, args);
}

// The memo keeps the font until it goes, so the window goes first.
CaLogWindow::~CaLogWindow() { Destroy(); }

bool CaLogWindow::OnCreate(const CREATESTRUCTW&) {
  memo_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                          WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE |
                              ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                          0, 0, kClientWidth, kClientHeight, Handle(), nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  if (!memo_) return false;
  SendMessageW(memo_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  // Without a limit an edit control stops taking text at 32K characters; a log grows past it.
  SendMessageW(memo_, EM_SETLIMITTEXT, 0, 0);
  return true;
}

void CaLogWindow::OnSize(UINT, int width, int height) {
  if (memo_) MoveWindow(memo_, 0, 0, width, height, TRUE);
}

void CaLogWindow::OnClose() {
  ShowWindow(Handle(), SW_HIDE);  // hidden, kept: the log goes on
}

void CaLogWindow::Show() {
  ShowWindow(Handle(), SW_SHOWNORMAL);
  SetForegroundWindow(Handle());
}

}  // namespace corvane::settings
