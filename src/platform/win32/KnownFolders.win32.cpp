// The system folders behind the built-in script variables. Lookups never throw: a failing
// call gives an empty text or the documented fallback.
#include <windows.h>

#include "platform/KnownFolders.h"

namespace corvane::platform {

namespace {

// Converts UTF-16 to UTF-8 in two passes: the first asks for the byte count, the second fills a
// string of that size. The length is passed explicitly, so no terminating NUL is counted; a single
// "é" gives n = 2. Empty text returns early because the API treats a length of 0 as an error.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

std::wstring EnvironmentValue(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  // An unset variable and an empty one both end up as empty text, which callers take as the cue
  // for their next fallback.
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  // The sizing call counts the terminating NUL and the filling call does not. For "C:\Temp" n is 8
  // and then 7, so this drops the extra character.
  value.resize(n);
  return value;
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
  // test a missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring WindowsFolderW() {
  wchar_t buffer[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, which is not below MAX_PATH,
  // so that case gives empty text like a failure does.
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring SystemFolderW() {
  wchar_t buffer[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring WithTrailingBackslash(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

std::string CurrentVersionValue(const wchar_t* name) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD size = sizeof buffer;
  // RRF_NOEXPAND has to accompany the REG_EXPAND_SZ flag, and leaves references such as
  // %SystemDrive% in the text as stored. RegGetValueW terminates the string itself, so the buffer
  // can be read up to its NUL.
  LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion",
                                name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                                buffer, &size);
  return status == ERROR_SUCCESS ? Narrow(buffer) : std::string();
}

class Win32KnownFolders : public KnownFolders {
 public:
  std::string WindowsFolder() const override { return Narrow(WindowsFolderW()); }
  std::string SystemFolder() const override { return Narrow(SystemFolderW()); }
  std::string SystemDrive() const override {
    std::wstring drive = EnvironmentValue(L"SystemDrive");
    if (drive.empty()) {
      std::wstring windows = WindowsFolderW();
      if (windows.size() >= 2 && windows[1] == L':') {
        drive = windows.substr(0, 2);
      } else if (windows.rfind(L"\\\\", 0) == 0) {
        // For a network path the drive is the server and share: in "\\server\share\win" the
        // searches stop at 8 and 14, and the first 14 characters, "\\server\share", are kept. If
        // either backslash is absent, npos makes substr keep the whole path.
        std::size_t server = windows.find(L'\\', 2);
        std::size_t share = server == std::wstring::npos ? server : windows.find(L'\\', server + 1);
        drive = windows.substr(0, share);
      }
    }
    return drive.empty() ? "C:" : Narrow(drive);
  }
  std::string ProgramFilesFolder() const override { return CurrentVersionValue(L"ProgramFilesDir"); }
  std::string CommonFilesFolder() const override { return CurrentVersionValue(L"CommonFilesDir"); }
  std::string CommandInterpreter() const override {
    // If the system folder cannot be found, no backslash is added to the empty text and the result
    // is plain "cmd.exe".
    return Narrow(WithTrailingBackslash(SystemFolderW()) + L"cmd.exe");
  }
  std::string TempFolder() const override {
    std::wstring folder = EnvironmentValue(L"TMP");
    if (folder.empty() || !IsFolder(folder)) folder = EnvironmentValue(L"TEMP");
    // TMP comes first, then TEMP, then the Windows folder; a variable naming something that is not
    // an existing folder is passed over.
    if (folder.empty() || !IsFolder(folder)) folder = WindowsFolderW();
    wchar_t full[MAX_PATH] = {};
    DWORD n = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    // Makes a relative folder absolute. On failure, or when the full path does not fit, the folder
    // stays as it was found.
    if (n > 0 && n < MAX_PATH) folder.assign(full, n);
    return Narrow(WithTrailingBackslash(folder));
  }
};

}  // namespace

std::unique_ptr<KnownFolders> CreateSystemKnownFolders() {
  return std::make_unique<Win32KnownFolders>();
}

}  // namespace corvane::platform
