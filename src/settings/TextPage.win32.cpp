#include "settings/TextPage.win32.h"

#include <shellapi.h>

#include <exception>

#include "core/IniFile.h"
#include "platform/win32/RichEdit.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/AboutPages.h"

namespace corvane::settings {
namespace {

using platform::win32::Utf8ToWide;

constexpr COLORREF kSkyBlue = RGB(0xA6, 0xCA, 0xF0);

}  // namespace

WORD TextPage::TextId(PageId page) {
  switch (page) {
    case PageId::WhatsNew:
      return kWhatsNewText;
    case PageId::License:
      return kLicenceText;
    default:
      return kAppsText;
  }
}

void TextPage::Build(ui::Form& form, PageId page) {
  form.Control(platform::win32::RichEditClass(), TextId(page), 6, 6, kPageWidth - 24,
               kPageHeight - 30,
               WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL);
}

void TextPage::OnInit() {
  const WORD text = TextId(id_);
  switch (id_) {
    case PageId::WhatsNew:
      font_.reset(CreateFontW(-12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH, L"Verdana"));
      SendDlgItemMessageW(Handle(), text, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
      SendDlgItemMessageW(Handle(), text, EM_SETBKGNDCOLOR, 0, kSkyBlue);
      SetDlgItemTextW(Handle(), text, Utf8ToWide(WhatsNewText(args_.programFolder)).c_str());
      break;
    case PageId::License:
      platform::win32::EnableLinks(GetDlgItem(Handle(), text));
      SetDlgItemTextW(Handle(), text, Utf8ToWide(LicenceText()).c_str());
      break;
    default:
      platform::win32::EnableLinks(GetDlgItem(Handle(), text));
      if (args_.programIniPath.empty()) break;
      try {
        IniFile ini(args_.programIniPath);
        const std::string apps = AppsText(ini, [&ini] { ini.Save(); });
        SetDlgItemTextW(Handle(), text, Utf8ToWide(apps).c_str());
      } catch (const std::exception& e) {
        // The page is information only: a file that cannot be written shows what was read.
        SetDlgItemTextW(Handle(), text, Utf8ToWide(e.what()).c_str());
      }
      break;
  }
}

void TextPage::OpenLink(const ENLINK& notice) {
  const std::wstring address = platform::win32::ClickedLink(notice);
  if (address.empty()) return;
  if (args_.openLink)
    args_.openLink(address);
  else
    ShellExecuteW(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::optional<INT_PTR> TextPage::OnNotify(const NMHDR& header) {
  if (header.code != EN_LINK || header.idFrom != TextId(id_)) return std::nullopt;
  OpenLink(reinterpret_cast<const ENLINK&>(header));
  // The rich edit goes on with the click as it would.
  return 0;
}

INT_PTR TextPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) &&
      GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == TextId(id_)) {
    // Read-only text fields are "static" to the system: keep them white and legible.
    const HDC dc = reinterpret_cast<HDC>(wParam);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
  }
  return SettingsPage::OnMessage(message, wParam, lParam);
}

}  // namespace corvane::settings
