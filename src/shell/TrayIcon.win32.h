#pragma once
// The program's icon in the notification area: the images it picks from, the picture and tip it
// shows, and its life there (added, changed, put back after Explorer restarts, removed). It owns
// every icon and image list it makes.
#include <string>

#include "platform/win32/GdiHandles.win32.h"

namespace corvane {
struct ImageListModel;
struct TrayIconModel;
}  // namespace corvane

namespace corvane::shell {

class TrayIcon {
 public:
  // `window` receives `callbackMessage` for the icon's clicks; `fallback` (not owned, a shared
  // icon) shows while the script gives no picture.
  TrayIcon(HWND window, UINT id, UINT callbackMessage, HICON fallback);
  ~TrayIcon();  // removes the icon from the notification area
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The images of the last read: a strip list the index picks from, or a fixed icon.
  void SetImages(const ImageListModel& images, const TrayIconModel& trayIcon);
  // -1: no image from the list.
  void SetImageIndex(int index);
  void SetTip(const std::string& tip);
  // Adds the icon, or updates it when it is there.
  void Show();
  // Explorer restarted and forgot the icon: add it again if it was there.
  void Restore();
  void Remove();
  // A balloon by the icon with the warning sign; title and text are cut to what the
  // notification area keeps (63 and 255 characters). False when the icon is not shown or the
  // shell refused it.
  bool ShowBalloon(const std::string& title, const std::string& text);
  // Whether the icon's callback message (its lParam) tells a click on the balloon.
  static bool IsBalloonClick(LPARAM lParam);

  bool Shown() const { return shown_; }
  const std::wstring& Tip() const { return tip_; }
  int ImageIndex() const { return index_; }
  HICON Icon() const { return current_; }
  HIMAGELIST ImageList() const { return images_.get(); }

 private:
  bool Notify(DWORD operation);
  HICON IconForIndex(int index);

  HWND window_;
  UINT id_;
  UINT callbackMessage_;
  HICON fallback_;
  platform::win32::unique_himagelist images_;
  platform::win32::unique_hicon fixed_;     // a copy of the script's TrayIcon
  platform::win32::unique_hicon fromList_;  // the picture the index chose
  HICON current_ = nullptr;                 // one of the three above
  int index_ = -1;
  std::wstring tip_;
  bool shown_ = false;
};

}  // namespace corvane::shell
