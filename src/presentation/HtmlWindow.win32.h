#pragma once
// The HTML window: a header band, the system's web browser control in a small OLE container of
// our own, and a Close button band. Without a browser engine (a system without one, Wine without
// its HTML engine) the window still opens and offers the page to the user's default browser.
// The logic behind it is html::HtmlWindowController (actions/HtmlWindow.h).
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

// The update's information window: the update page in the browser control above a band with
// OK and Cancel, modal to `owner`'s window. The control is given `bytes` (the page as the update
// check read it over verified https), never the page's address, and runs and fetches nothing of
// it; links are not followed inside it (an https one opens in the default browser). Without a
// browser engine it names the https `address` and offers it to the default browser instead.
// True only when closed with OK: the update goes on then.
inline constexpr wchar_t kUpdateInfoWindowClass[] = L"CorvaneUpdateInformation";
bool ShowUpdateInformation(HWND owner, const std::string& address, const std::string& bytes,
                           const std::string& caption);

class HtmlWindows : public html::HtmlWindowOpener {
 public:
  // `owner` owns the windows that are not kept on top (the program's hidden main window).
  HtmlWindows(HINSTANCE instance, HWND owner, html::HtmlActionCalls calls);
  ~HtmlWindows() override;
  HtmlWindows(const HtmlWindows&) = delete;
  HtmlWindows& operator=(const HtmlWindows&) = delete;

  // Closes the open window, if any, and opens a new one.
  void Open(const html::HtmlWindowRequest& request) override;
  // For the message loop, before a message is dispatched: Escape closes the window, the browser
  // gets its keys (Tab, shortcuts), the fallback's buttons theirs. True when the message is done.
  bool PreTranslate(MSG& message);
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
