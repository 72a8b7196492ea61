#pragma once
// The HTML window: a header band, the system's web browser control (presentation/BrowserSite)
// and a Close button band. Without a browser engine (a system without one, Wine without its
// HTML engine) the window still opens and offers the page to the user's default browser. The
// logic behind it is html::HtmlWindowController (actions/HtmlWindow.h). Its keys come through
// the thread's message loop (ui::MessageLoop): Escape closes it, the browser gets its own, the
// fallback's buttons the dialog keys.
#include <windows.h>

#include <memory>
#include <string>

#include "actions/HtmlWindow.h"

namespace corvane::presentation {

inline constexpr wchar_t kHtmlWindowClass[] = L"CorvaneHtmlWindow";
// The controls, for keyboard handling and for the tests that look at the window from outside.
inline constexpr int kHtmlHeaderId = 1101;
inline constexpr int kHtmlCloseButtonId = IDCANCEL;  // Escape presses it
inline constexpr int kHtmlNoEngineTextId = 1102;
inline constexpr int kHtmlOpenInBrowserId = 1103;

class HtmlWindows : public html::HtmlWindowOpener {
 public:
  // `owner` owns the windows that are not kept on top (the program's hidden main window).
  HtmlWindows(HINSTANCE instance, HWND owner, html::HtmlActionCalls calls);
  ~HtmlWindows() override;
  HtmlWindows(const HtmlWindows&) = delete;
  HtmlWindows& operator=(const HtmlWindows&) = delete;

  // Closes the open window, if any, and opens a new one.
  void Open(const html::HtmlWindowRequest& request) override;
  // The open window, or null.
  HWND Current() const;

  class Window;

 private:
  friend class Window;
  void Gone(Window* window);

  HINSTANCE instance_;
  HWND owner_;
  html::HtmlActionCalls calls_;
  std::unique_ptr<Window> current_;
};

}  // namespace corvane::presentation
