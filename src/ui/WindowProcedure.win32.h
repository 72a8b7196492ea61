#pragma once
// The one way a C++ object handles its window's or dialog's messages. The system calls a
// procedure with a window handle; these find the object behind the window and hand it the
// message, and they are the last place an exception can be caught: nothing may unwind through
// the system's code (the program would end without a word). What escapes is shown in the
// program's error box and the message counts as handled.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <exception>
#include <type_traits>

namespace corvane::ui {

// Shows what escaped a message handler, over the window's top-level window. Never throws.
void ReportHandlerError(HWND window, const std::exception* error) noexcept;

namespace detail {

template <class T>
struct HandlerClass;
template <class T, class R, class... A>
struct HandlerClass<R (T::*)(A...)> {
  using type = T;
};

// Calls the handler, which may or may not take the window handle first.
template <auto Handler, class T>
auto Call(T& self, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if constexpr (std::is_invocable_v<decltype(Handler), T&, HWND, UINT, WPARAM, LPARAM>)
    return (self.*Handler)(window, message, wParam, lParam);
  else
    return (self.*Handler)(message, wParam, lParam);
}

// A class may say itself what its users read about a failed handler (a page logs it and shows
// it in its own box): `void OnHandlerError(const std::exception&)`. Others get the error box.
template <class T>
void Report(T& self, HWND window, const std::exception& error) noexcept {
  if constexpr (requires { self.OnHandlerError(error); }) {
    try {
      self.OnHandlerError(error);
      return;
    } catch (...) {
    }
  }
  ReportHandlerError(window, &error);
}

}  // namespace detail

// A window procedure for objects of the handler's class: the object comes as CreateWindowEx's
// last argument and is kept in GWLP_USERDATA from WM_NCCREATE on; before that, and after the
// handler has seen WM_NCDESTROY, messages go to DefWindowProc.
template <auto Handler>
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using T = typename detail::HandlerClass<decltype(Handler)>::type;
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  try {
    return detail::Call<Handler>(*self, window, message, wParam, lParam);
  } catch (const std::exception& e) {
    detail::Report(*self, window, e);
  } catch (...) {
    ReportHandlerError(window, nullptr);
  }
  return 0;
}

// A dialog procedure for objects of the handler's class: the object comes as the dialog's init
// parameter and is kept in DWLP_USER from WM_INITDIALOG on, which the handler sees too.
template <auto Handler>
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using T = typename detail::HandlerClass<decltype(Handler)>::type;
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr) return FALSE;
  if (message == WM_NCDESTROY) SetWindowLongPtrW(dialog, DWLP_USER, 0);
  try {
    return detail::Call<Handler>(*self, dialog, message, wParam, lParam);
  } catch (const std::exception& e) {
    detail::Report(*self, dialog, e);
  } catch (...) {
    ReportHandlerError(dialog, nullptr);
  }
  return TRUE;
}

// For a subclass procedure (SetWindowSubclass): what escapes it is reported and the message goes
// on to the control's own procedure. Set and remove the subclass with this same address.
template <LRESULT(CALLBACK* Procedure)(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR)>
LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR data) {
  try {
    return Procedure(window, message, wParam, lParam, id, data);
  } catch (const std::exception& e) {
    ReportHandlerError(window, &e);
  } catch (...) {
    ReportHandlerError(window, nullptr);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace corvane::ui
