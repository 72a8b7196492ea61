#include "autostart/RegistryEditor.win32.h"

#include <shellapi.h>

#include "core/Exceptions.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::autostart {

void StartRegistryEditor(HWND owner, const std::string& file) {
  using platform::win32::ThrowWin32Error;
  // A quote would end the parameter early and let the rest of the name become more of the
  // editor's command line; no Windows file name holds one.
  if (file.find('"') != std::string::npos) ThrowWin32Error(ERROR_INVALID_NAME);
  wchar_t windows[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) platform::win32::ThrowLastError();
  const std::wstring editor = std::wstring(windows, length) + L"\\regedit.exe";
  const std::wstring parameter = L"\"" + platform::win32::Utf8ToWide(file) + L"\"";
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NO_UI: a failure is the program's to report, with the system's text for its code.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = owner;
  info.lpVerb = L"open";
  info.lpFile = editor.c_str();
  info.lpParameters = parameter.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) platform::win32::ThrowLastError();
}

}  // namespace corvane::autostart
