/*
 * Picks the window class for a text with links, switches link detection on, and turns the parent's
 * EN_LINK notices into the clicked address.
 */
#include "platform/win32/RichEdit.win32.h"

#include <vector>

namespace corvane::platform::win32 {

const wchar_t* RichEditClass() {
  static const bool loaded = LoadLibraryW(L"msftedit.dll") != nullptr;
  return loaded ? MSFTEDIT_CLASS : L"EDIT";
}

void EnableLinks(HWND edit) {
  wchar_t name[32] = {};
  GetClassNameW(edit, name, 32);
  if (lstrcmpiW(name, MSFTEDIT_CLASS) != 0) return;
  SendMessageW(edit, EM_AUTOURLDETECT, TRUE, 0);
  // ENM_LINK is added to the mask already set, so the control's other notices keep coming.
  SendMessageW(edit, EM_SETEVENTMASK, 0, SendMessageW(edit, EM_GETEVENTMASK, 0, 0) | ENM_LINK);
}

std::wstring ClickedLink(const ENLINK& notice) {
  if (notice.nmhdr.code != EN_LINK || notice.msg != WM_LBUTTONUP) return {};
  const LONG length = notice.chrg.cpMax - notice.chrg.cpMin;
  // Bounds the buffer that EM_GETTEXTRANGE fills: the range's characters plus a terminating null.
  if (length <= 0 || length > 4096) return {};
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
  TEXTRANGEW range{notice.chrg, text.data()};
  SendMessageW(notice.nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  return text.data();
}

}  // namespace corvane::platform::win32
