#pragma once
// The settings window's first page: the program's and Windows' versions, a proverb, the external
// IP address (asked in the background, double-click copies it) and the network interfaces with
// their traffic, refreshed each second and rebuilt when the system reports a change.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/NetworkInfo.h"
#include "platform/win32/GdiHandles.win32.h"
#include "presentation/HintBubble.win32.h"
#include "settings/ExternalIpLookup.h"
#include "settings/SettingsPage.win32.h"
#include "ui/Form.win32.h"

namespace corvane::settings {

struct AboutPageArgs {
  std::string fileVersion;         // the executable's FileVersion
  std::string productVersion;      // and its ProductVersion (the release's name)
  std::string windowsVersionText;  // as the [Options] section has it
  std::string programIniPath;      // its [Options] may name the external IP service
  std::uint32_t proverbSeed = 0;
  presentation::HintBubble* hints = nullptr;
};

class AboutPage final : public SettingsPage {
 public:
  static void Build(ui::Form& form);

  explicit AboutPage(AboutPageArgs args) : args_(std::move(args)) {}
  ~AboutPage() override;

  void Closing() override;

  // For tests: the list's rows, the external IP text, and the interface window for a row
  // (modal: it returns when the window closes).
  int InterfaceRows() const;
  std::string ExternalIpShown() const;
  void ShowInterface(int row);
  // The interfaces as they are now; the certificate page offers their addresses.
  const platform::NetworkSnapshot& Snapshot() const { return snapshot_; }
  bool HasNetwork() const { return network_ != nullptr; }

 private:
  void OnInit() override;
  bool OnCommand(int id, int code) override;
  std::optional<INT_PTR> OnNotify(const NMHDR& header) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DisplayData();
  void RefreshTraffic();
  void CopyExternalIp();
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw) const;

  AboutPageArgs args_;
  platform::win32::unique_hfont versionFont_, windowsFont_, proverbFont_;
  // The network parts; they post their news to the page from their own threads.
  std::unique_ptr<platform::NetworkInfo> network_;
  std::unique_ptr<platform::NetworkChangeSubscription> networkWatch_;
  platform::NetworkSnapshot snapshot_;
  std::unique_ptr<platform::HttpClient> http_;
  std::unique_ptr<ExternalIpLookup> ipLookup_;
  // What the lookup's thread delivers, and where; shared with the thread, which may outlive us.
  struct IpState {
    std::mutex mutex;
    std::string text = kServiceIpNotAvailable;
    HWND target = nullptr;
  };
  std::shared_ptr<IpState> ipState_ = std::make_shared<IpState>();
  std::vector<bool> boldRows_;
  platform::win32::unique_hfont boldListFont_;
  platform::win32::unique_himagelist routeMarker_;  // image 0 marks the default route's row
};

}  // namespace corvane::settings
