#pragma once
// The one way the program makes a window: a class registered once, an object behind every
// window that owns it, and named handlers for the messages a window of ours answers. Messages
// reach the object through WindowProcedure, so what a handler throws is shown (or given to
// OnHandlerError) and never unwinds through the system's code.
// clang-format off
#include <windows.h>
// clang-format on

#include <exception>
#include <optional>
#include <string>

#include "core/KeptError.h"
#include "platform/win32/GdiHandles.win32.h"

namespace corvane::ui {

using PaintDc = platform::win32::PaintSession;

// A class of windows. It is registered the first time a window of it is made, with the procedure
// that hands messages to the window's object; the name says which class it is.
struct WindowClass {
  const wchar_t* name = nullptr;
  UINT style = 0;
  HBRUSH background = nullptr;  // e.g. reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)
  HCURSOR cursor = nullptr;     // null: the arrow
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
};

// What the window is made with besides its class.
struct WindowArgs {
  std::wstring title;
  DWORD style = WS_OVERLAPPEDWINDOW;
  DWORD exStyle = 0;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  int width = CW_USEDEFAULT;
  int height = CW_USEDEFAULT;
  HWND parent = nullptr;  // the owner of a top-level window, the parent of a child
  UINT_PTR childId = 0;   // a child's control id
};

// Registers the class once per process; later calls with the same name do nothing.
void RegisterWindowClass(const WindowClass& cls);

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Destroys the window if it is still there. The object is no longer a whole derived object
  // then, so the window's last messages go to the system's default: a class that must see its
  // window go (OnDestroy) calls Destroy() in its own destructor.
  virtual ~Window();

  HWND Handle() const noexcept { return window_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(window_); }
  // Destroys the window now; the object stays and may make a new one.
  void Destroy() noexcept;

  // What escaped a handler: the error box over the window by default. Public only so that the
  // window procedure can reach it.
  virtual void OnHandlerError(const std::exception& error) noexcept;

 protected:
  Window() = default;

  // Makes the window with this object behind it. What OnCreate throws is thrown here, and a
  // window the system would not make is an error too.
  void Create(const WindowClass& cls, const WindowArgs& args);

  // WM_CREATE: false gives the creation up.
  virtual bool OnCreate(const CREATESTRUCTW& /*create*/) { return true; }
  virtual void OnSize(UINT /*kind*/, int /*width*/, int /*height*/) {}
  // WM_PAINT; the session validates the window even when the handler gives up half way.
  virtual void OnPaint(PaintDc& /*dc*/) {}
  // WM_COMMAND from a menu, an accelerator or a control; false sends it to OnMessage.
  virtual bool OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
  // WM_NOTIFY; nothing sends it to OnMessage.
  virtual std::optional<LRESULT> OnNotify(const NMHDR& /*header*/) { return std::nullopt; }
  // WM_CLOSE: the window goes by default.
  virtual void OnClose() { Destroy(); }
  // WM_DESTROY: the window and its children are still there.
  virtual void OnDestroy() {}
  // After the window's last message: the handle is gone. The owner may let the object go here
  // (nothing of it is used after this returns).
  virtual void OnDestroyed() {}
  // Every other message; the system's default unless a class answers it.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(Handle(), message, wParam, lParam);
  }

 private:
  friend struct WindowAccess;
  LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  platform::win32::unique_hwnd window_;
  KeptError createError_;
};

}  // namespace corvane::ui
