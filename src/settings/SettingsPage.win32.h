#pragma once
// What every page of the settings window is: a child dialog of the tab frame, on the colour the
// frame gives it, which asks the user through the window's SystemDialogs.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstddef>
#include <exception>
#include <string>

#include "ui/Dialog.win32.h"
#include "ui/Form.win32.h"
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
enum OptionsId : WORD {
  kBackupRegistry = 230,
  kRestoreBackup,
  kNotifyUpdates,
  kAutoStart,
  kNotifyServiceStop
};
// The "Let's Encrypt" page's OpenSSL check.
enum LetsEncryptId : WORD { kVerifyOpenSsl = 240 };

class SettingsPage : public ui::Dialog {
 public:
  SettingsPage(const SettingsPage&) = delete;
  SettingsPage& operator=(const SettingsPage&) = delete;

  // Makes the page's window in the frame, laid out by `form`, on `colour` (the frame's brush,
  // which outlives the page's window); the page's OnInit runs inside.
  void Create(HWND frame, ui::Form& form, ui::SystemDialogs& dialogs, HBRUSH colour);
  // The window is closing (still there, hidden next): keep what the page keeps, stop what
  // listens or reports to it.
  virtual void Closing() {}
  // What a handler threw, in the page's own words, over the settings window.
  void OnHandlerError(const std::exception& error) noexcept override;

 protected:
  SettingsPage() = default;

  // What a page leaves: its own scroll bars (a page larger than its room scrolls), and its
  // colour under the page, its labels and its boxes. A page's OnMessage ends here.
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The settings window: every box a page opens belongs to it.
  HWND Owner() const { return GetAncestor(Handle(), GA_ROOT); }
  void Tell(const std::string& text, bool error) { Dialogs().Tell(Owner(), text, error); }
  bool Confirm(const std::string& text, ui::Tone tone = ui::Tone::Information) {
    return Dialogs().Confirm(Owner(), text, tone);
  }

 private:
  HBRUSH colour_ = nullptr;
};

}  // namespace corvane::settings
