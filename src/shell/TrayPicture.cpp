/*
 * Picks the tray picture by bounds: -1, or 3 with three images, skips the list.
 */
#include "shell/TrayPicture.h"

namespace corvane::shell {

TrayPicture ChooseTrayPicture(int index, int listCount, bool hasFixedIcon) {
  if (index >= 0 && index < listCount) return TrayPicture::FromList;
  return hasFixedIcon ? TrayPicture::Fixed : TrayPicture::Fallback;
}

}  // namespace corvane::shell
