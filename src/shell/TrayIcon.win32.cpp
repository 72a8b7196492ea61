#include "shell/TrayIcon.win32.h"

#include <shellapi.h>

#include <cwchar>
#include <iterator>

#include "platform/win32/ImageLoader.win32.h"
#include "script/ConfigReader.h"
#include "shell/TrayPicture.h"

namespace corvane::shell {

namespace {

// The notification area keeps its texts in fixed buffers with the terminating zero (128
// characters for the tip); a cut never splits a surrogate pair.
std::wstring Truncated(std::wstring tip, std::size_t max) {
  if (tip.size() <= max) return tip;
  std::size_t keep = max;
  if (tip[keep - 1] >= 0xD800 && tip[keep - 1] <= 0xDBFF) --keep;
  tip.resize(keep);
  return tip;
}

}  // namespace

TrayIcon::TrayIcon(HWND window, UINT id, UINT callbackMessage, HICON fallback)
    : window_(window), id_(id), callbackMessage_(callbackMessage), fallback_(fallback) {}

TrayIcon::~TrayIcon() { Remove(); }

void TrayIcon::SetImages(const ImageListModel& images, const TrayIconModel& trayIcon) {
  platform::win32::unique_himagelist list;
  if (images.Count() > 0) {
    list.reset(ImageList_Create(images.ImageWidth, images.ImageHeight, ILC_COLOR32 | ILC_MASK,
                                images.Count(), 4));
    for (const auto& strip : images.Strips) {
      // The loader made the strip's mask from its bottom-left pixel already.
      HBITMAP bitmap = platform::win32::ImageBitmap(*strip);
      HBITMAP mask = platform::win32::ImageMask(*strip);
      if (list && bitmap) ImageList_Add(list.get(), bitmap, mask);
    }
  }
  platform::win32::unique_hicon fixed;
  if (trayIcon.Icon) {
    if (HICON icon = platform::win32::ImageIcon(*trayIcon.Icon)) fixed.reset(CopyIcon(icon));
  }
  // The old pictures go only after the new ones are in place: the shown icon keeps a picture.
  images_ = std::move(list);
  fixed_ = std::move(fixed);
  if (shown_) Notify(NIM_MODIFY);
}

void TrayIcon::SetImageIndex(int index) {
  if (index == index_) return;
  index_ = index;
  if (shown_) Notify(NIM_MODIFY);
}

void TrayIcon::SetTip(const std::string& tip) {
  std::wstring text =
      Truncated(platform::win32::Utf8ToWide(tip), std::size(NOTIFYICONDATAW{}.szTip) - 1);
  if (text == tip_) return;
  tip_ = std::move(text);
  if (shown_) Notify(NIM_MODIFY);
}

void TrayIcon::Show() {
  if (shown_) {
    Notify(NIM_MODIFY);
    return;
  }
  shown_ = Notify(NIM_ADD);
}

void TrayIcon::Restore() {
  if (!shown_) return;
  shown_ = Notify(NIM_ADD);
}

void TrayIcon::Remove() {
  if (shown_ && window_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = id_;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  shown_ = false;
}

bool TrayIcon::ShowBalloon(const std::string& title, const std::string& text) {
  if (!shown_ || !window_) return false;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = id_;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_WARNING;
  const std::wstring wideTitle =
      Truncated(platform::win32::Utf8ToWide(title), std::size(data.szInfoTitle) - 1);
  // An empty text would take the balloon away instead of showing it.
  const std::wstring wideText = Truncated(platform::win32::Utf8ToWide(text.empty() ? " " : text),
                                          std::size(data.szInfo) - 1);
  wcsncpy(data.szInfoTitle, wideTitle.c_str(), std::size(data.szInfoTitle) - 1);
  wcsncpy(data.szInfo, wideText.c_str(), std::size(data.szInfo) - 1);
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The icon keeps the version-0 callback: lParam is the event itself.
bool TrayIcon::IsBalloonClick(LPARAM lParam) { return LOWORD(lParam) == NIN_BALLOONUSERCLICK; }

HICON TrayIcon::IconForIndex(int index) {
  const int count = images_ ? ImageList_GetImageCount(images_.get()) : 0;
  switch (ChooseTrayPicture(index, count, static_cast<bool>(fixed_))) {
    case TrayPicture::FromList:
      // The notification area copies the picture, so the previous one may go now.
      fromList_.reset(ImageList_GetIcon(images_.get(), index, ILD_NORMAL));
      if (fromList_) return fromList_.get();
      return fixed_ ? fixed_.get() : fallback_;
    case TrayPicture::Fixed:
      return fixed_.get();
    case TrayPicture::Fallback:
      break;
  }
  return fallback_;
}

bool TrayIcon::Notify(DWORD operation) {
  if (!window_) return false;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = id_;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = callbackMessage_;
  current_ = IconForIndex(index_);
  data.hIcon = current_;
  wcsncpy(data.szTip, tip_.c_str(), std::size(data.szTip) - 1);
  return Shell_NotifyIconW(operation, &data) != FALSE;
}

}  // namespace corvane::shell
