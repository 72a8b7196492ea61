#pragma once
// What the main form needs from its window system: the hidden window, the notification-area
// icon, the timer, the single-instance mutex and the error box. The Win32 main window
// implements it; unit tests use a recording fake.
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct ImageListModel;
struct TrayIconModel;
struct PopupMenuModel;
namespace presentation {
struct PendingMessage;
}

namespace shell {

// The wait text's font: the screen's own 19-pixel Tahoma, or Tahoma at 12 points for the reloads
// the settings window asks for.
enum class WaitScreenFont { Form, Settings };

class MainFormHost {
 public:
  virtual ~MainFormHost() = default;

  // A modal error box captioned "Corvane" with the error icon.
  virtual void ShowErrorBox(const std::string& text) = 0;
  // A modal box captioned "Corvane" with the warning icon and an OK button.
  virtual void ShowWarningBox(const std::string& text) = 0;
  // The same with the information icon.
  virtual void ShowInformationBox(const std::string& text) { ShowWarningBox(text); }
  // Shows the wait screen with the text, calls the form's ReadConfig behind it and removes the
  // screen again (also when the reload throws, which then passes on).
  virtual void ReloadWithWaitScreen(const std::string& text, WaitScreenFont font) = 0;
  // The message loop ends as soon as it runs (or at once when it runs already).
  virtual void RequestTermination() = 0;
  // The hidden main window's title, which the quit switch of another start looks for.
  virtual void SetCaption(const std::string& title) = 0;
  // Creates the named mutex, initially owned, held until the process ends. Returns true when
  // an object of that name already existed (another instance holds it).
  virtual bool CreateSingleInstanceMutex(const std::string& name) = 0;

  // The status timer; an interval of 0 never fires.
  virtual void SetStatusTimer(bool enabled, std::uint32_t intervalMs) = 0;

  // The notification-area icon. The images are those the last read loaded; `trayIcon` holds a
  // fixed icon when the script named one (then image indexes are not used).
  virtual void SetTrayImages(const ImageListModel& images, const TrayIconModel& trayIcon) = 0;
  // -1: no image from the list.
  virtual void SetTrayImageIndex(int index) = 0;
  virtual void SetTrayHint(const std::string& hint) = 0;
  // Adds the icon to the notification area (and re-adds it after Explorer restarts).
  virtual void ActivateTrayIcon() = 0;
  // Which pop-up each button opens; null: that button opens no menu (its click actions run).
  virtual void AttachMenus(PopupMenuModel* left, PopupMenuModel* right) = 0;

  // Shows the settings window without making it modal; the host calls the form's
  // SettingsDialogClosed when the user closes it.
  virtual void ShowSettingsDialog() {}
  // Shows a message item's window without waiting: FLASH and RTF in the message window, PDF in
  // the PDF viewer. The kind is upper case and the path of RTF and PDF cleaned. An RTF file that
  // cannot be read throws (EFileError) and leaves the window as it was.
  virtual void ShowMessageWindow(const presentation::PendingMessage& message) { (void)message; }
  // Reads the update page at `url` in the background, without holding the message loop, and
  // hands what it read to the form's StartupUpdateCheckDone (on this thread).
  virtual void StartUpdateCheck(const std::string& url, const std::string& trustedRoots) {
    (void)url;
    (void)trustedRoots;
  }

  // A notification by the tray icon that a watched service stopped, did not start or was
  // restarted (warning icon). A click on it opens `logPath`, or the Services console when it is
  // empty.
  virtual void ShowServiceNotice(const std::string& title, const std::string& text,
                                 const std::string& logPath) {
    (void)title;
    (void)text;
    (void)logPath;
  }
  // The timer of the watch's restarts: one tick after `delayMs`, calling the form's
  // RestartTimerTimer; off when not enabled.
  virtual void SetRestartTimer(bool enabled, std::uint32_t delayMs) {
    (void)enabled;
    (void)delayMs;
  }
  // Subscribes these services (by name) for the system's state-change notifications, dropping
  // every earlier subscription first; an empty list only drops them. A change calls the form's
  // ServiceStateChanged on this thread.
  virtual void WatchServices(const std::vector<std::string>& serviceNames) { (void)serviceNames; }

  // The executable's FileVersion text and the Windows version text, for the [Options] section.
  virtual std::string FileVersionText() = 0;
  virtual std::string WindowsVersionText() = 0;
};

}  // namespace shell
}  // namespace corvane
