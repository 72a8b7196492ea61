#include "settings/UpdatePage.win32.h"

// clang-format off
#include <commctrl.h>
#include <shlobj.h>
// clang-format on

#include <filesystem>

#include "core/TextFile.h"
#include "platform/Clipboard.h"
#include "platform/HttpClient.h"
#include "platform/win32/ComOwners.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/UpdateInformationWindow.win32.h"
#include "update/UpdateInformation.h"

namespace corvane::settings {

namespace {

using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

// The jobs post these to the page window, so they must differ from every other WM_APP message that
// window receives.
constexpr UINT kPageArrived = WM_APP + 20, kProgressed = WM_APP + 21, kDownloaded = WM_APP + 22;

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name comes back
// whole; "C:\a\b.exe" gives "b.exe".
std::string FileNameOf(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

// Gives an empty string when the shell cannot name the folder; the folder choice then starts
// without a suggestion. The owner object frees the path on both ways out.
std::string DownloadsFolder() {
  platform::win32::unique_cotaskmem<wchar_t> path;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, path.put())))
    return {};
  return WideToUtf8(path.get());
}

}  // namespace

// What the worker threads hand over; they may outlive the page (a server that never answers).
// The download's latest figures: the worker keeps one notice on its way at a time, and the page
// reads the newest figures when it gets to it.
struct UpdatePage::Progress {
  // Guards both fields below: the download thread writes them, the window's thread reads them.
  std::mutex mutex;
  update::DownloadProgress latest;
  // True from a successful post until the page has read the figures; meanwhile the worker only
  // overwrites `latest`, so a fast download cannot flood the message queue.
  bool posted = false;
};

void UpdatePage::Build(ui::Form& form) {
  constexpr short x = 10, y = 6, labelWidth = 70, valueX = x + 8 + labelWidth, valueWidth = 300;
  form.Group(L"Corvane", x, y, 420, 118);
  const struct {
    const wchar_t* caption;
    WORD value;
    WORD captionId;  // 0: none of its own
  } rows[] = {
      {L"Product name:", kProductName, 0},
      {L"Author:", kAuthor, 0},
      {L"E-mail:", kEmail, 0},
      {L"Site Web:", kSiteWeb, 0},
      {L"Your version:", kYourVersion, kYourVersionCaption},
      {L"Latest version:", kWebVersion, 0},
      {L"SHA256:", kControl, 0},
  };
  // Seven rows, 13 apart, start at 20 and end with SHA256 at 98, which leaves rowY at 111. The
  // hint then sits at 113 to 123, just inside the group's lower edge at 124; another row needs a
  // taller group and lower controls beneath it.
  short rowY = y + 14;
  for (const auto& row : rows) {
    form.Label(row.caption, x + 8, rowY, labelWidth, 10, row.captionId);
    // SS_NOTIFY makes the label send STN_DBLCLK, which the SHA256 copy depends on. SS_ENDELLIPSIS
    // shortens only what is drawn; the window text stays complete.
    form.Label(L"", valueX, rowY, row.value == kControl ? 330 : valueWidth, 10, row.value,
               SS_LEFT | SS_NOTIFY | SS_ENDELLIPSIS);
    rowY = static_cast<short>(rowY + 13);
  }
  form.Label(L"Double-click in the SHA256 field to copy it to the clipboard", x + 8,
             static_cast<short>(rowY + 2), 300, 10);
  form.Label(L"", x, 130, 420, 10, kFile);
  form.Control(PROGRESS_CLASSW, kProgress, x, 142, 420, 10, 0);
  form.Button(kVerify, L"Verify Updates", 440, 12, 90, 18);
}

UpdatePage::UpdatePage(UpdatePageHooks hooks)
    : hooks_(std::move(hooks)), progress_(std::make_shared<Progress>()) {
  if (!hooks_.http) hooks_.http = [] { return platform::CreateSystemHttpClient(); };
}

// The jobs go first: they post nothing more and are asked to stop.
UpdatePage::~UpdatePage() {
  check_.reset();
  download_.reset();
}

bool UpdatePage::Ask(const std::string& text, bool warning) {
  return Confirm(text, warning ? ui::Tone::Warning : ui::Tone::Information);
}

void UpdatePage::SetText(int id, const std::string& text) {
  SetDlgItemTextW(Handle(), id, Utf8ToWide(text).c_str());
}

void UpdatePage::Verify() {
  if (busy_) return;
  if (hooks_.pageUrl.empty()) {
    Tell(
        "No update address is configured. Set the value PageUrl under "
        "HKEY_CURRENT_USER\\Software\\<program name>64\\Update to the https address of "
        "the update page.",
        false);
    return;
  }
  if (!hooks_.trustedRoots.error.empty()) {
    Tell("Unable to download data from the web!\r\n" + hooks_.trustedRoots.error, true);
    return;
  }
  busy_ = true;
  EnableWindow(GetDlgItem(Handle(), kVerify), FALSE);
  if (!notice_) notice_ = std::make_unique<presentation::NoticeWindow>(GetModuleHandleW(nullptr));
  notice_->Show("Checking for an update");
  check_ = std::make_unique<ui::WindowJob<update::PageRead>>(
      Handle(), kPageArrived,
      [url = hooks_.pageUrl, roots = hooks_.trustedRoots.pem,
       http = std::shared_ptr<platform::HttpClient>(hooks_.http())](std::stop_token stop,
                                                                    const ui::WindowLink&) {
        return update::ReadUpdatePage(*http, url, stop, roots, update::kFullCheckAgent);
      });
}

void UpdatePage::PageRead() {
  read_ = check_ ? check_->Take().value_or(update::PageRead{}) : update::PageRead{};
  check_.reset();
  if (notice_) notice_->Close();
  const update::UpdatePage& page = read_.page;
  SetText(kProductName, page.productName);
  SetText(kAuthor, page.author);
  SetText(kEmail, page.email);
  SetText(kSiteWeb, page.siteWeb);
  SetText(kYourVersion, hooks_.installedVersion);
  SetText(kWebVersion, page.productVersion);
  SetText(kControl, page.control);
  versionsShown_ = true;
  versionsEqual_ = page.productVersion == hooks_.installedVersion;
  InvalidateRect(GetDlgItem(Handle(), kYourVersion), nullptr, TRUE);
  InvalidateRect(GetDlgItem(Handle(), kYourVersionCaption), nullptr, TRUE);
  const auto done = [this] {
    busy_ = false;
    EnableWindow(GetDlgItem(Handle(), kVerify), TRUE);
  };
  if (!read_.ok || page.productName.empty() || page.productVersion.empty()) {
    done();
    Tell("Unable to download data from the web!" +
             (read_.error.empty() ? std::string() : "\r\n" + read_.error),
         true);
    return;
  }
  if (!update::IsNewer(hooks_.installedVersion, page.productVersion)) {
    done();
    Tell("There is no update available!", false);
    return;
  }
  if (!Ask("You are using version " + hooks_.installedVersion + ".\r\nVersion " +
               page.productVersion +
               " is available to download at the author's website.\r\nDo you want to "
               "update your application now?",
           true)) {
    done();
    return;
  }
  // Having read the information, the user may still decide against the update.
  if (Ask("Would you like to read the information file?", false)) {
    // The window shows what this check read over verified https; it never fetches the page.
    const update::InformationPage information = update::PrepareUpdateInformation(read_);
    if (!information.ok) {
      done();
      Tell(information.error, true);
      return;
    }
    if (!presentation::ShowUpdateInformation(
            Owner(), information.address, information.bytes,
            "What's New in " + page.productName + " " + page.productVersion)) {
      done();
      return;
    }
  }
  Download();
  if (!busy_) done();
}

void UpdatePage::Download() {
  busy_ = false;
  if (!update::IsSafeFileName(read_.page.clientFileName)) {
    Tell(
        "Unable to download data from the web!\r\nThe update page names no usable "
        "file name.",
        true);
    return;
  }
  const std::optional<std::string> chosen = Dialogs().ChooseFolder(
      Owner(), hooks_.startFolder.empty() ? DownloadsFolder() : hooks_.startFolder);
  if (!chosen || chosen->empty()) {
    Tell("The download action has been aborted!", false);
    return;
  }
  const std::string& folder = *chosen;
  const std::string file = update::DownloadPath(folder, read_.page.clientFileName);
  Tell("Update will be downloaded to " + file, false);
  std::error_code ignored;
  if (std::filesystem::exists(PathFromUtf8(file), ignored) &&
      !Ask("File " + file + " already exists. Do you want to overwrite it?", false)) {
    Tell("The download action has been aborted!", false);
    return;
  }
  busy_ = true;
  SetText(kFile, "Downloading file " + FileNameOf(file));
  SendDlgItemMessageW(Handle(), kProgress, PBM_SETPOS, 0, 0);
  download_ = std::make_unique<ui::WindowJob<update::DownloadOutcome>>(
      Handle(), kDownloaded,
      [progress = progress_, read = read_, folder,
       http = std::shared_ptr<platform::HttpClient>(hooks_.http())](std::stop_token stop,
                                                                    const ui::WindowLink& page) {
        return update::DownloadUpdate(
            *http, read, folder,
            [&](const update::DownloadProgress& now) {
              std::lock_guard lock(progress->mutex);
              progress->latest = now;
              if (!progress->posted) progress->posted = page.Post(kProgressed);
            },
            stop);
      });
}

void UpdatePage::Downloaded() {
  update::DownloadOutcome outcome =
      download_ ? download_->Take().value_or(update::DownloadOutcome{}) : update::DownloadOutcome{};
  download_.reset();
  busy_ = false;
  EnableWindow(GetDlgItem(Handle(), kVerify), TRUE);
  if (outcome.ok)
    Tell("Update has been downloaded.", false);
  else
    Tell("Unable to download data from the web!\r\n" + outcome.error, true);
}

void UpdatePage::CopyControl() {
  wchar_t text[256] = {};
  GetDlgItemTextW(Handle(), kControl, text, 256);
  const std::string value = WideToUtf8(text);
  if (!platform::CreateSystemClipboard()->SetText(value)) {
    Tell("The SHA256 value could not be copied to the clipboard.", true);
    return;
  }
  Tell("Copy SHA256 to the Clipboard " + value, false);
}

bool UpdatePage::OnCommand(int id, int code) {
  if (id == kVerify && code == BN_CLICKED) {
    Verify();
    return true;
  }
  if (id == kControl && code == STN_DBLCLK) {
    CopyControl();
    return true;
  }
  return false;
}

INT_PTR UpdatePage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kPageArrived:
      PageRead();
      return TRUE;
    case kProgressed: {
      update::DownloadProgress progress;
      {
        std::lock_guard lock(progress_->mutex);
        progress = progress_->latest;
        progress_->posted = false;
      }
      // The bar counts in kilobytes, so that large files fit its 32-bit range.
      const auto total = progress.total.value_or(0) / 1024;
      SendDlgItemMessageW(Handle(), kProgress, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
      SendDlgItemMessageW(Handle(), kProgress, PBM_SETPOS,
                          static_cast<WPARAM>(progress.received / 1024), 0);
      return TRUE;
    }
    case kDownloaded:
      Downloaded();
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      // Only the text colour: the page's colour is the background.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (versionsShown_ && (id == kYourVersion || id == kYourVersionCaption))
        SetTextColor(reinterpret_cast<HDC>(wParam),
                     versionsEqual_ ? RGB(0, 128, 0) : RGB(255, 0, 0));
      break;
    }
    default:
      break;
  }
  return SettingsPage::OnMessage(message, wParam, lParam);
}

}  // namespace corvane::settings
