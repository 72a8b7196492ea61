#include "platform/SystemInfo.h"

#include <cwchar>
#include <iterator>
#include <vector>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

using win32::Utf8ToWide;
using win32::WideToUtf8;

namespace {

std::string ExecutableVersionValue(const wchar_t* name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};

  std::vector<std::wstring> tables;
  struct Translation {
    WORD language, codePage;
  };
  Translation* translations = nullptr;
  UINT bytes = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &bytes)) {
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
      wchar_t name[16];
      swprintf(name, std::size(name), L"%04x%04x", translations[i].language,
               translations[i].codePage);
      tables.emplace_back(name);
    }
  }
  tables.emplace_back(L"040904b0");
  for (const auto& table : tables) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\" + table + L"\\" + name;
    if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) &&
        value && length > 0) {
      return WideToUtf8(std::wstring_view(value, wcsnlen(value, length)));
    }
  }
  return {};
}

}  // namespace

std::string ExecutableFileVersion() { return ExecutableVersionValue(L"FileVersion"); }
std::string ExecutableProductVersion() { return ExecutableVersionValue(L"ProductVersion"); }

OsVersion RunningOsVersion() {
  // GetVersionEx reports what the manifest claims to support; the kernel's own call does not.
  OsVersion os;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    auto get = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (get && get(&info) == 0) {
      os.major = info.dwMajorVersion;
      os.minor = info.dwMinorVersion;
      os.build = info.dwBuildNumber;
    }
  }
  os.is64Bit = sizeof(void*) == 8;
  return os;
}

namespace {

std::wstring WindowTitle(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

// Another program's window may carry the same title; only our class is an instance. The title
// is compared here because FindWindow ignores letter case, and identities do not.
HWND FindInstanceWindow(const std::wstring& windowClass, const std::wstring& title) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, windowClass.c_str(), nullptr)) != nullptr)
    if (WindowTitle(window) == title) return window;
  return nullptr;
}

}  // namespace

QuitOutcome CloseInstanceWindow(const std::string& windowClass, const std::string& title,
                                std::chrono::milliseconds answerTimeout,
                                std::chrono::milliseconds endTimeout) {
  const HWND window = FindInstanceWindow(Utf8ToWide(windowClass), Utf8ToWide(title));
  if (!window) return QuitOutcome::NoInstance;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  // Opened before the request, so that the id cannot name a newer process by the time we wait.
  // Another user's elevated instance may refuse it; its window going is then all we can see.
  win32::unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, processId));

  // A hung instance must not hang this start as well. The time covers the pause at the end of
  // an instance's start-up, in which it handles no messages.
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                           static_cast<UINT>(answerTimeout.count()), &ignored))
    return QuitOutcome::NotClosed;

  // The instance lets go of its single-instance mutex only when its process ends: a start
  // that follows the quit at once must not find the mutex still held.
  if (process) {
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(endTimeout.count())) == WAIT_OBJECT_0)
      return QuitOutcome::Closed;
  } else {
    const auto deadline = std::chrono::steady_clock::now() + endTimeout;
    while (IsWindow(window) && std::chrono::steady_clock::now() < deadline) Sleep(20);
  }
  return IsWindow(window) ? QuitOutcome::NotClosed : QuitOutcome::Closed;
}

}  // namespace corvane::platform
