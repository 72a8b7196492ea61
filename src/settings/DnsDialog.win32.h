#pragma once
// The DNS dialog of the Let's Encrypt page: the TXT record a DNS challenge wants, which the user
// sets at their DNS host; "Done" when it is in place, "Not yet" to give the order up.
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <string>

#include "ui/Dialog.win32.h"

namespace corvane::settings {

class DnsDialog final : public ui::Dialog {
 public:
  enum Id : WORD { kDnsEntry = 600, kDnsValue, kDnsLine, kDnsIntro };

  // The record for `domain`'s challenge with that digest; `shown` (tests) gets the dialog once
  // it stands.
  DnsDialog(const std::string& domain, const std::string& digest,
            std::function<void(HWND dialog)> shown = {});
  // Modal over `owner`; true for "Done".
  bool Ask(HWND owner, ui::SystemDialogs& dialogs);

 private:
  void OnInit() override;
  bool OnCommand(int id, int code) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Place();

  std::string entry_, value_, line_;
  std::function<void(HWND)> shown_;
};

// The DNS dialog, modal: caption "DNS Challenge", the entry, the value and the zone-file line;
// true for "Done". Its boxes go through `dialogs`, the system's when none is given.
bool ShowDnsChallengeDialog(HWND owner, const std::string& domain, const std::string& digest,
                            const std::function<void(HWND dialog)>& shown = {},
                            ui::SystemDialogs* dialogs = nullptr);

}  // namespace corvane::settings
