#pragma once
// The certificate log window ("External Log" on the Self Signed page): one for the program, made
// at its first use and kept until the program ends, so that its text outlives the settings
// window. Closing it only hides it.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/win32/GdiHandles.win32.h"
#include "ui/Window.win32.h"

namespace corvane::settings {

class CaLogWindow final : public ui::Window {
 public:
  static constexpr const wchar_t* kClassName = L"TCertLogWin";
  static constexpr const wchar_t* kTitle = L"Certificates Log";
  // Made on the first call, on the thread of the windows that use it.
  static CaLogWindow& Instance();

  HWND Memo() const noexcept { return memo_; }
  void Show();

 private:
  CaLogWindow();
  ~CaLogWindow() override;

  bool OnCreate(const CREATESTRUCTW& create) override;
  void OnSize(UINT kind, int width, int height) override;
  void OnClose() override;

  platform::win32::unique_hfont font_;
  HWND memo_ = nullptr;  // a child: it goes with the window
};

}  // namespace corvane::settings
