// "Restore Backup" starts the system's registry editor through the shell with the file as its one
// quoted parameter. Wine's editor imports a file given on its command line without asking, so
// the value arriving in the registry shows that the editor got the whole path.
#include <gtest/gtest.h>

#include "autostart/RegistryEditor.win32.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/ServiceFixture.h"

namespace corvane {
namespace {

namespace w = platform::win32;

constexpr const wchar_t* kKey = L"Software\\CorvaneRegistryEditorTest";

std::wstring Restored() {
  wchar_t value[64] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"Restored", RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return {};
  return value;
}

TEST(RegistryEditor, ImportsTheChosenFileWhosePathHasSpaces) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      std::wstring(temp) + L"corvane backup & restore " + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::string file = w::WideToUtf8(folder) + "\\my settings.reg";
  WriteTextFile(
      file,
      {"Windows Registry Editor Version 5.00", "",
       "[HKEY_CURRENT_USER\\Software\\CorvaneRegistryEditorTest]", "\"Restored\"=\"yes\""},
      TextEncoding::Utf16LE);

  EXPECT_NO_THROW(autostart::StartRegistryEditor(nullptr, file));
  EXPECT_TRUE(testing::WaitUntil([] { return Restored() == L"yes"; }, std::chrono::seconds(30)));

  // No file name holds a quote; one that does would split the editor's parameter.
  try {
    autostart::StartRegistryEditor(nullptr, file + "\" /s \"C:\\other.reg");
    ADD_FAILURE() << "started";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<std::uint32_t>(ERROR_INVALID_NAME));
  }

  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  DeleteFileW(w::Utf8ToWide(file).c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace corvane
