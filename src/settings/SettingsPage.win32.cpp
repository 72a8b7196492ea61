#include "settings/SettingsPage.win32.h"

#include "ui/PageScroll.win32.h"

namespace corvane::settings {

void SettingsPage::Create(HWND frame, ui::Form& form, ui::SystemDialogs& dialogs, HBRUSH colour) {
  colour_ = colour;
  ui::Dialog::Create(frame, form, dialogs);
}

void SettingsPage::OnHandlerError(const std::exception& error) noexcept {
  try {
    Tell(error.what(), true);
  } catch (const std::exception&) {
    ui::Dialog::OnHandlerError(error);
  }
}

INT_PTR SettingsPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (ui::ScrollPage(Handle(), message, wParam, lParam)) return TRUE;
  switch (message) {
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(colour_);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Labels and boxes stand on the page's colour.
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(colour_);
    default:
      return FALSE;
  }
}

}  // namespace corvane::settings
