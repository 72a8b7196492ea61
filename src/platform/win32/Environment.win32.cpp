#include "platform/Environment.h"

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::Utf8ToWide;
using win32::WideToUtf8;

class Win32Environment : public Environment {
 public:
  std::vector<std::string> Arguments() const override {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    win32::unique_hlocal owner(win32::ThrowLastErrorIfNull(argv));
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(argv[i]));
    return arguments;
  }

  std::optional<std::string> Variable(const std::string& name) const override {
    const std::wstring wideName = Utf8ToWide(name);
    std::wstring value(256, L'\0');
    for (;;) {
      // A variable set to "" also gives 0, without touching the last error.
      SetLastError(ERROR_SUCCESS);
      const DWORD length =
          GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (length == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (error != ERROR_SUCCESS) win32::ThrowWin32Error(error);
        return std::string();
      }
      // Too small: the length given counts the terminating NUL. The variable may grow in between,
      // hence the loop.
      if (length >= value.size()) {
        value.resize(length);
        continue;
      }
      value.resize(length);
      return WideToUtf8(value);
    }
  }

  std::string ExecutablePath() const override {
    // Paths may be longer than MAX_PATH; a full buffer means the path was cut short.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      win32::ThrowLastErrorIf(length == 0);
      if (length < path.size()) {
        path.resize(length);
        return WideToUtf8(path);
      }
      if (path.size() >= 32768) win32::ThrowWin32Error(ERROR_INSUFFICIENT_BUFFER);
      path.resize(path.size() * 2);
    }
  }
};

}  // namespace

std::unique_ptr<Environment> CreateProcessEnvironment(std::vector<std::string>) {
  return std::make_unique<Win32Environment>();
}

}  // namespace corvane::platform
