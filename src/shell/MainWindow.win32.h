#pragma once
// The hidden main window: it owns the notification-area icon, the status timer, the
// single-instance mutex and the image list the icon and the menus draw from, and forwards the
// icon's clicks and the timer to the main form's logic.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autostart/AutoStart.h"
#include "platform/HttpClient.h"
#include "platform/ServiceNotifications.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/AppearancePages.h"
#include "shell/MainForm.h"
#include "shell/MainFormHost.h"
#include "shell/TrayIcon.win32.h"
#include "ui/SystemDialogs.win32.h"
#include "ui/Window.win32.h"
#include "ui/WindowJob.win32.h"
#include "update/UpdateCheck.h"

namespace corvane::shell {

class PopupMenu;
}  // namespace corvane::shell
namespace corvane::settings {
class SettingsWindow;
}  // namespace corvane::settings
namespace corvane::presentation {
class MessageWindow;
class PdfViewerWindow;
}  // namespace corvane::presentation
namespace corvane::shell {

class MainWindow : public ui::Window, public MainFormHost {
 public:
  // Creates the window (class kMainWindowClass, never shown, no task-bar button).
  explicit MainWindow(HINSTANCE instance);
  // Removes the icon and destroys the window without ending the message loop.
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Where the icon's clicks and the timer go. Detach (null) before the form goes.
  void SetForm(TMainForm* form) { form_ = form; }

  // The message loop runs while this is false; RequestTermination sets it.
  bool TerminationRequested() const { return terminationRequested_; }

  // Tests replace the modal boxes; the function receives the box's text.
  std::function<void(const std::string&)> OnErrorBox;
  std::function<void(const std::string&)> OnWarningBox;
  std::function<void(const std::string&)> OnInformationBox;
  // Tests answer the settings window's boxes, questions and choosers (null: the system's), and
  // replace the shell that opens its links and the registry editor's start.
  ui::SystemDialogs* SettingsDialogs = nullptr;
  std::function<void(const std::wstring& address)> OnSettingsLink;
  std::function<void(const std::string& file)> OnSettingsStartRegistryEditor;
  // The HTTP client of the update checks (by default the system's); tests put a local server
  // behind the https address.
  std::function<std::unique_ptr<platform::HttpClient>()> OnUpdateHttpClient;
  // The watcher of the services' state changes (by default the system's), made at the first
  // subscription.
  std::function<std::unique_ptr<platform::ServiceNotifications>()> OnServiceNotifications;
  platform::TaskScheduler* SettingsScheduler = nullptr;  // null: the system's
  platform::Elevation* SettingsElevation = nullptr;      // null: the system's
  // The settings window while it is open; null otherwise.
  settings::SettingsWindow* Settings() const { return settings_.get(); }
  // The FLASH and RTF message window once a message has been shown; null before.
  presentation::MessageWindow* Messages() const { return messageWindow_.get(); }
  presentation::PdfViewerWindow* PdfViewer() const { return pdfViewer_.get(); }
  // Called with the menu just built, before it opens; tests look at it or cancel it here.
  std::function<void(PopupMenu&)> OnMenuBuilt;

  // What the icon shows, for tests and the splash screen.
  bool TrayIconShown() const { return tray_->Shown(); }
  const std::wstring& TrayTip() const { return tray_->Tip(); }
  int TrayImageIndex() const { return tray_->ImageIndex(); }
  HICON TrayIconHandle() const { return tray_->Icon(); }
  HIMAGELIST ImageList() const { return tray_->ImageList(); }
  PopupMenuModel* AttachedMenu(TrayMouseButton button) const;

  // A press, release or double click of the icon, as the notification area reports it.
  void HandleTrayMessage(UINT mouseMessage);
  // Refreshes and opens the menu attached to the button and runs the chosen item. Returns
  // false when no menu is attached.
  bool OpenMenu(TrayMouseButton button);
  // The owner-drawn menu for a model as it would open now at the DPI given; problems found
  // while its look is worked out are added to `style`.
  std::unique_ptr<PopupMenu> BuildMenu(const PopupMenuModel& model, TrayMouseButton button,
                                       MenuStyleState& style, int dpi);
  // The same with the style as it is now, at the screen's DPI (tests build menus this way).
  std::unique_ptr<PopupMenu> BuildMenu(const PopupMenuModel& model, TrayMouseButton button);
  // The menu that is open; its owner-draw messages come here.
  PopupMenu* OpenPopup() const { return openMenu_; }

  // MainFormHost
  void ShowErrorBox(const std::string& text) override;
  void ShowWarningBox(const std::string& text) override;
  void ReloadWithWaitScreen(const std::string& text, WaitScreenFont font) override;
  void RequestTermination() override;
  void SetCaption(const std::string& title) override;
  bool CreateSingleInstanceMutex(const std::string& name) override;
  void SetStatusTimer(bool enabled, std::uint32_t intervalMs) override;
  void SetTrayImages(const ImageListModel& images, const TrayIconModel& trayIcon) override;
  void SetTrayImageIndex(int index) override;
  void SetTrayHint(const std::string& hint) override;
  void ActivateTrayIcon() override;
  void AttachMenus(PopupMenuModel* left, PopupMenuModel* right) override;
  void ShowSettingsDialog() override;
  void ShowMessageWindow(const presentation::PendingMessage& message) override;
  void ShowInformationBox(const std::string& text) override;
  void StartUpdateCheck(const std::string& url, const std::string& trustedRoots = {}) override;
  void ShowServiceNotice(const std::string& title, const std::string& text,
                         const std::string& logPath) override;
  void SetRestartTimer(bool enabled, std::uint32_t delayMs) override;
  void WatchServices(const std::vector<std::string>& serviceNames) override;
  // The last service notice shown, for tests: its title, text and what its click opens.
  const std::string& NoticeTitle() const { return noticeTitle_; }
  const std::string& NoticeText() const { return noticeText_; }
  const std::string& NoticeLog() const { return noticeLog_; }
  int NoticeCount() const { return notices_; }
  std::string FileVersionText() override;
  std::string WindowsVersionText() override;

 private:
  // ui::Window
  void OnClose() override;
  void OnDestroy() override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Exceptions must not cross the window procedure: they are shown as the event's error.
  template <typename F>
  void Guarded(const char* sentence, F&& handler);
  // The form's boxes: the tray's own, in front of everything (made at the first box).
  void TrayBox(const std::string& text, ui::Tone tone);

  HINSTANCE instance_;
  std::unique_ptr<ui::SystemDialogs> boxes_;
  TMainForm* form_ = nullptr;
  bool terminationRequested_ = false;
  bool closing_ = false;  // WM_CLOSE: the window goes and the message loop ends
  bool menuOpen_ = false;

  platform::win32::unique_handle mutex_;
  UINT taskbarCreated_ = 0;
  bool timerRunning_ = false;
  bool restartTimerRunning_ = false;
  std::string noticeTitle_, noticeText_, noticeLog_;
  int notices_ = 0;
  std::unique_ptr<platform::ServiceNotifications> notifications_;
  // The watcher's thread posts through this; cut when the subscriptions go. One message waits at
  // most: a burst of changes makes one status pass.
  std::optional<ui::WindowLink> serviceLink_;
  std::shared_ptr<std::atomic<bool>> serviceChangePosted_ = std::make_shared<std::atomic<bool>>();

  std::optional<TrayIcon> tray_;  // from the window's creation on
  PopupMenuModel* leftMenu_ = nullptr;
  PopupMenuModel* rightMenu_ = nullptr;
  PopupMenu* openMenu_ = nullptr;
  std::unique_ptr<settings::SettingsWindow> settings_;
  std::unique_ptr<presentation::MessageWindow> messageWindow_;  // made at the first message
  std::unique_ptr<presentation::PdfViewerWindow> pdfViewer_;    // made at the first PDF
  // The start-up update check; its worker may outlive the window (a server that never answers).
  std::unique_ptr<ui::WindowJob<update::PageRead>> updateCheck_;
  std::unique_ptr<platform::Registry> settingsRegistry_;
  std::unique_ptr<settings::MouseButtons> mouseButtons_;
  settings::MouseButtonSwitch mouseSwitch_;  // for the program's run: the window comes and goes
  // Side-bar pictures named in the appearance values, loaded once per path.
  std::map<std::string, std::shared_ptr<platform::LoadedImage>> barPictures_;
};

}  // namespace corvane::shell
