#include "platform/Shell.h"

#include "platform/SystemMessages.h"

namespace corvane::platform {

namespace {

constexpr std::uint8_t kShowNormal = 1;  // SW_SHOWNORMAL

// The system error code that stands for one of the shell's own values, for when the shell left
// no last error.
std::uint32_t ErrorCodeOfShellValue(std::uint32_t value) {
  switch (value) {
    case 0:
      return 14;    // ERROR_OUTOFMEMORY
    case 26:        // SE_ERR_SHARE
      return 32;    // ERROR_SHARING_VIOLATION
    case 27:        // SE_ERR_ASSOCINCOMPLETE
    case 31:        // SE_ERR_NOASSOC
      return 1155;  // ERROR_NO_ASSOCIATION
    case 28:        // SE_ERR_DDETIMEOUT
    case 29:        // SE_ERR_DDEFAIL
    case 30:        // SE_ERR_DDEBUSY
      return 1156;  // ERROR_DDE_FAIL
    case 32:        // SE_ERR_DLLNOTFOUND
      return 1157;  // ERROR_DLL_NOT_FOUND
    default:        // 2, 3, 5, 8, 11 are the system's codes already
      return value;
  }
}

}  // namespace

Outcome OpenWithShell(Shell& shell, const std::string& file) {
  const std::uint32_t value = shell.Execute("open", file, "", "", kShowNormal);
  if (value > 32) return Outcome::Done();
  const std::uint32_t lastError = shell.LastError();
  const std::uint32_t code = lastError != 0 ? lastError : ErrorCodeOfShellValue(value);
  std::string text = SystemErrorMessage(code);
  if (text.empty()) text = "System error " + std::to_string(code) + ".";
  return Outcome::Failed(std::move(text));
}

}  // namespace corvane::platform
