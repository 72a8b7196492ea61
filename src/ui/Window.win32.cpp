#include "ui/Window.win32.h"

#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/win32/Win32Util.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::ui {

namespace w = platform::win32;

struct WindowAccess {
  static WNDPROC Procedure() { return &WindowProcedure<&Window::Dispatch>; }
};

void RegisterWindowClass(const WindowClass& cls) {
  // Registering is cheap, but a second RegisterClassEx with other values would be ignored in
  // silence; the set makes the first registration the one that counts, on purpose.
  static std::mutex mutex;
  static std::set<std::wstring> registered;
  std::lock_guard lock(mutex);
  if (cls.name == nullptr) throw std::logic_error("a window class needs a name");
  if (registered.count(cls.name)) return;
  WNDCLASSEXW entry{};
  entry.cbSize = sizeof entry;
  entry.style = cls.style;
  entry.lpfnWndProc = WindowAccess::Procedure();
  entry.hInstance = GetModuleHandleW(nullptr);
  entry.hCursor = cls.cursor ? cls.cursor : LoadCursorW(nullptr, IDC_ARROW);
  entry.hbrBackground = cls.background;
  entry.hIcon = cls.icon;
  entry.hIconSm = cls.smallIcon;
  entry.lpszClassName = cls.name;
  if (!RegisterClassExW(&entry) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    w::ThrowLastError();
  registered.insert(cls.name);
}

Window::~Window() {
  if (!window_) return;
  // The derived parts are gone: the window's last messages must not reach them.
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  window_.reset();
}

void Window::Destroy() noexcept {
  // The handle is let go of in WM_NCDESTROY, while DestroyWindow runs.
  if (window_) DestroyWindow(window_.get());
}

void Window::OnHandlerError(const std::exception& error) noexcept {
  ReportHandlerError(Handle(), &error);
}

void Window::Create(const WindowClass& cls, const WindowArgs& args) {
  if (window_) throw std::logic_error("the window is already there");
  RegisterWindowClass(cls);
  HWND made = CreateWindowExW(args.exStyle, cls.name, args.title.c_str(), args.style, args.x,
                              args.y, args.width, args.height, args.parent,
                              reinterpret_cast<HMENU>(args.childId), GetModuleHandleW(nullptr),
                              this);
  const DWORD error = GetLastError();
  createError_.Rethrow();
  if (made == nullptr) {
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      w::ThrowLastError();
    }
    throw std::runtime_error("The window could not be created.");
  }
}

LRESULT Window::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // From here on the object owns the window, and the handlers see their handle.
      window_ = w::unique_hwnd(window);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE:
      // The creator hears of a failed OnCreate as an exception, not as a box on a window that
      // does not exist.
      return createError_.Run(
          [&] { return OnCreate(*reinterpret_cast<const CREATESTRUCTW*>(lParam)) ? 0 : -1; },
          LRESULT{-1});
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_PAINT: {
      PaintDc dc(window);
      OnPaint(dc);
      return 0;
    }
    case WM_COMMAND:
      if (OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) return 0;
      break;
    case WM_NOTIFY:
      if (auto answer = OnNotify(*reinterpret_cast<const NMHDR*>(lParam))) return *answer;
      break;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_NCDESTROY: {
      const LRESULT result = OnMessage(message, wParam, lParam);
      window_.release();  // the system destroys it; nothing to give back
      OnDestroyed();
      return result;
    }
    default:
      break;
  }
  return OnMessage(message, wParam, lParam);
}

}  // namespace corvane::ui
