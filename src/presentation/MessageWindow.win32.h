#pragma once
// The message window of FLASH and RTF message items (one, reused: it keeps its size, picture,
// colours and word wrap until the next message sets them), and the one-line notice window that
// long work shows while it runs.
// clang-format off
#include <windows.h>
#include <richedit.h>  // needs <windows.h> first
// clang-format on

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/GdiHandles.win32.h"
#include "presentation/MenuStyleRules.h"
#include "presentation/MessageItem.h"
#include "ui/Window.win32.h"

namespace corvane::presentation {

class MessageWindow : public ui::Window {
 public:
  static constexpr const wchar_t* kClassName = L"Tform_MessageFlash";

  explicit MessageWindow(HINSTANCE instance);

  // A FLASH or RTF message (kind in upper case, RTF path cleaned), shown without waiting. An
  // RTF file that cannot be read throws EFileError before anything of the window changes.
  void Show(const PendingMessage& message);

  HWND Edit() const { return edit_; }
  int IconShown() const { return icon_; }
  bool WordWrap() const { return wordWrap_; }
  // A clicked address of the text (http, https and mailto only); by default the shell opens it.
  std::function<void(const std::wstring& address)> openLink;

 private:
  // ui::Window
  void OnPaint(ui::PaintDc& dc) override;
  std::optional<LRESULT> OnNotify(const NMHDR& header) override;
  void OnClose() override;

  int Scale(int pixels) const;
  void Apply(const MessageLayout& layout, const std::string& title, int picture);
  void SetWordWrap(bool on);
  void OnLink(const ENLINK& notice);

  HWND edit_ = nullptr;  // a child: it goes with the window
  int icon_ = 0;
  int headerWidth_ = 745;
  bool wordWrap_ = false;
  bool placed_ = false;  // centred on the screen at its first showing
  std::wstring header_;
  platform::win32::unique_hfont headerFont_;
  platform::win32::unique_hfont textFont_;
};

// A borderless, topmost one-line notice ("Checking for an update") centred on the screen.
class NoticeWindow : public ui::Window {
 public:
  // The window's class is the program's own, whatever module is named.
  explicit NoticeWindow(HINSTANCE instance);

  // Shows the text and paints it at once (the caller is about to be busy).
  void Show(const std::string& text);
  void Close();

 private:
  void OnPaint(ui::PaintDc& dc) override;

  std::wstring text_;
  platform::win32::unique_hfont font_;
};

}  // namespace corvane::presentation
