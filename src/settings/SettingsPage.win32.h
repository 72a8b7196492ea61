#pragma once
// What every page of the settings window is: a child dialog of the tab frame, which hands it its
// window's messages, and which asks the user through the window's SystemDialogs.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstddef>
#include <string>

#include "ui/SystemDialogs.win32.h"

namespace corvane::settings {

// The tabs, in their order.
enum class PageId : std::size_t {
  About,
  WhatsNew,
  License,
  Update,
  Apps,
  Options,
  CustomItems,
  CustomSeparator,
  CustomBar,
  Scheduler,
  SelfSigned,
  LetsEncrypt,
};
inline constexpr std::size_t kPageCount = static_cast<std::size_t>(PageId::LetsEncrypt) + 1;

// A page's size in dialog units of the 8-point Tahoma the window uses.
inline constexpr short kPageWidth = 566, kPageHeight = 236;

// Control ids of the about pages.
enum AboutId : WORD {
  kVersionLabel = 200,
  kWindowsLabel,
  kProverbLabel,
  kExternalIp,
  kInterfaceList,
  kWhatsNewText,
  kLicenceText,
  kAppsText,
  kLogo,
};
// The options page's backup buttons, update notification and auto-start boxes.
enum OptionsId : WORD { kBackupRegistry = 230, kRestoreBackup, kNotifyUpdates, kAutoStart };
// The "Let's Encrypt" page's OpenSSL check.
enum LetsEncryptId : WORD { kVerifyOpenSsl = 240 };

class SettingsPage {
 public:
  virtual ~SettingsPage() = default;
  SettingsPage(const SettingsPage&) = delete;
  SettingsPage& operator=(const SettingsPage&) = delete;

  HWND Handle() const { return page_; }
  // A message of the page's window: true when the page handled it, with `result` what the
  // dialog procedure returns (TRUE unless the page sets it).
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) = 0;
  // The window is closing (still there, hidden next): keep what the page keeps, stop what
  // listens or reports to it.
  virtual void Closing() {}

 protected:
  SettingsPage(HWND page, ui::SystemDialogs& dialogs) : page_(page), dialogs_(dialogs) {}

  // The settings window: every box a page opens belongs to it.
  HWND Owner() const { return GetAncestor(page_, GA_ROOT); }
  void Tell(const std::string& text, bool error) { dialogs_.Tell(Owner(), text, error); }
  bool Confirm(const std::string& text, ui::Tone tone = ui::Tone::Information) {
    return dialogs_.Confirm(Owner(), text, tone);
  }

  HWND page_;
  ui::SystemDialogs& dialogs_;
};

}  // namespace corvane::settings
