#pragma once
// Which picture the notification-area icon shows. Kept apart from the Win32 icon so that the
// choice can be checked without a notification area.

namespace corvane::shell {

enum class TrayPicture {
  FromList,  // the image list's picture at the index
  Fixed,     // the script's TrayIcon file
  Fallback,  // the program's own icon
};

// The index the status pass chose wins whenever the list has a picture there: a fixed icon
// shows only while no index picks one (the load that named it sets no index).
TrayPicture ChooseTrayPicture(int index, int listCount, bool hasFixedIcon);

}  // namespace corvane::shell
