#pragma once
// The settings window's "Update" page: the update page's product data beside the installed
// version, "Verify Updates" with its questions, the download with its progress. Every request
// runs on a thread of its own; the page stays usable while a server does not answer.
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/HttpClient.h"
#include "presentation/MessageWindow.win32.h"
#include "settings/SettingsPage.win32.h"
#include "ui/Form.win32.h"
#include "ui/WindowJob.win32.h"
#include "update/UpdateCheck.h"
#include "update/UpdateSettings.h"

namespace corvane::settings {

struct UpdatePageHooks {
  std::string pageUrl;               // empty: no update address configured
  update::UpdateRoots trustedRoots;  // the CaBundle setting's roots, or why they cannot be read
  std::string installedVersion;      // the program's file version
  // Where the folder choice starts: the user's Downloads folder when empty. Never the program's
  // own folder, where a saved file would sit beside what the program loads.
  std::string startFolder;
  // The HTTP client of each request (by default the system's); tests put a local server behind it.
  std::function<std::unique_ptr<platform::HttpClient>()> http;
};

class UpdatePage final : public SettingsPage {
 public:
  enum Id : WORD {
    kProductName = 260,
    kAuthor,
    kEmail,
    kSiteWeb,
    kYourVersionCaption,
    kYourVersion,
    kWebVersion,
    kControl,
    kFile,
    kProgress,
    kVerify,
  };
  static void Build(ui::Form& form);

  explicit UpdatePage(UpdatePageHooks hooks);
  ~UpdatePage() override;

  // For tests: a check or download is running.
  bool Busy() const { return busy_; }

 private:
  struct Progress;
  bool OnCommand(int id, int code) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Verify();
  void PageRead();
  void Download();
  void Downloaded();
  bool Ask(const std::string& text, bool warning);
  void SetText(int id, const std::string& text);
  void CopyControl();

  UpdatePageHooks hooks_;
  std::shared_ptr<Progress> progress_;
  std::unique_ptr<ui::WindowJob<update::PageRead>> check_;
  std::unique_ptr<ui::WindowJob<update::DownloadOutcome>> download_;
  update::PageRead read_;
  bool busy_ = false;
  bool versionsEqual_ = false;
  bool versionsShown_ = false;
  std::unique_ptr<presentation::NoticeWindow> notice_;
};

}  // namespace corvane::settings
