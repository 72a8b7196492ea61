#pragma once
// The settings window's text pages: "What's New" (the program folder's changelog.txt), "License"
// and "Apps" (the [AboutText] entries of the program INI file), each a read-only rich text whose
// web addresses open in the browser.
// clang-format off
#include <windows.h>
#include <richedit.h>
// clang-format on

#include <functional>
#include <string>

#include "platform/win32/GdiHandles.win32.h"
#include "settings/SettingsPage.win32.h"
#include "ui/Form.win32.h"

namespace corvane::settings {

struct TextPageArgs {
  std::string programFolder;   // with its trailing separator: changelog.txt is there
  std::string programIniPath;  // [AboutText] for "Apps"
  // A clicked web address; by default the shell opens it.
  std::function<void(const std::wstring& address)> openLink;
};

class TextPage final : public SettingsPage {
 public:
  // `page` is WhatsNew, License or Apps.
  static void Build(ui::Form& form, PageId page);

  TextPage(PageId page, TextPageArgs args) : id_(page), args_(std::move(args)) {}

 private:
  void OnInit() override;
  std::optional<INT_PTR> OnNotify(const NMHDR& header) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  static WORD TextId(PageId page);
  void OpenLink(const ENLINK& notice);

  PageId id_;
  TextPageArgs args_;
  platform::win32::unique_hfont font_;
};

}  // namespace corvane::settings
