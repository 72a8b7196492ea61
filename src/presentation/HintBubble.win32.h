#pragma once
// The program's own hint window for the controls of its windows: a borderless speech bubble
// with a small pointer at its top left, a double grey outline and centred, word-wrapped text.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <map>
#include <memory>
#include <string>

#include "platform/win32/GdiHandles.win32.h"
#include "presentation/HintGeometry.h"
#include "ui/Window.win32.h"

namespace corvane::presentation {

class HintBubble : public ui::Window {
 public:
  // How long the mouse rests on an attached control before its hint shows.
  static constexpr UINT kHoverDelayMs = 500;

  HintBubble();
  // Detaches from every control and destroys the window.
  ~HintBubble() override;

  // Shows the text with the pointer's tip at `at` (screen coordinates), above everything and
  // without taking the focus; the window belongs to `owner` and goes with it. A bubble already
  // showing takes the new text, size and shape.
  void Show(HWND owner, POINT at, const std::string& text);
  void Hide();
  bool Visible() const;  // Handle() is null before the first Show

  // Shows `text` once the mouse has rested on the control for `delayMs` (0: as soon as it
  // arrives), below the mouse, and hides it when the mouse leaves or a button is pressed. A
  // second call replaces the text; the attachment ends with the control or with Detach.
  void AttachTo(HWND control, const std::string& text, UINT delayMs = kHoverDelayMs);
  void Detach(HWND control);

 private:
  struct Attachment;
  // ui::Window
  void OnPaint(ui::PaintDc& dc) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data);
  void EnsureWindow(HWND owner);
  void ShowFor(HWND control, const Attachment& attachment);

  HWND owner_ = nullptr;
  HWND shownFor_ = nullptr;  // the attached control whose hint shows, if any
  std::wstring text_;
  HintGeometry geometry_;
  platform::win32::unique_hfont font_;
  std::map<HWND, std::unique_ptr<Attachment>> attachments_;
};

}  // namespace corvane::presentation
