// The file and folder choosers every window uses, answered as a user would: the chooser opens
// over its owner with the request's title, a typed name comes back as the chosen path (with the
// default extension added), a cancel gives nothing, and the process's current folder stays.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/Win32Util.win32.h"
#include "support/WaitUntil.h"
#include "ui/FileDialogs.win32.h"

namespace corvane::ui {
namespace {

using testing::WaitUntil;

namespace w = platform::win32;
namespace fs = std::filesystem;

// Waits (on another thread) for the chooser with `title`, then types `name` into its file name
// field and presses OK, or presses Cancel when `name` is empty. Returns whether it found one.
std::thread Answer(const std::wstring& title, const std::wstring& name, std::atomic<bool>& seen) {
  return std::thread([title, name, &seen] {
    HWND dialog = nullptr;
    if (!WaitUntil([&] { return (dialog = FindWindowW(L"#32770", title.c_str())) != nullptr; },
                   std::chrono::seconds(10), std::chrono::milliseconds(25)))
      return;
    seen = true;
    if (name.empty()) {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    // The name field is an edit (edt1) or the edit inside a combo box (cmb13), by version.
    HWND field = GetDlgItem(dialog, 0x480);
    if (!field) {
      HWND combo = GetDlgItem(dialog, 0x47C);
      field = combo ? FindWindowExW(combo, nullptr, L"Edit", nullptr) : nullptr;
      if (!field) field = combo;
    }
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
}

TEST(FileDialogs, ATypedNameComesBackAndACancelGivesNothing) {
  const fs::path folder = fs::temp_directory_path() / "corvane-file-dialogs";
  fs::create_directories(folder);
  std::ofstream(folder / "present.bmp") << "BM";
  const fs::path before = fs::current_path();

  struct Case {
    const wchar_t* what;
    bool save;
    std::wstring typed;
    std::string expected;  // file name, or empty for nothing
  } cases[] = {
      {L"Open an existing file", false, L"present.bmp", "present.bmp"},
      {L"Save under a new name", true, L"backup", "backup.reg"},
      {L"Cancelled", false, L"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(w::WideToUtf8(c.what));
    FileRequest request;
    request.save = c.save;
    request.title = c.what;
    request.filter = c.save ? L"Registry files (*.reg)|*.reg" : L"Bitmaps (*.bmp)|*.bmp|All|*.*";
    request.folder = w::WideToUtf8(folder.wstring());
    request.defaultExtension = c.save ? L"reg" : L"bmp";
    std::atomic<bool> seen{false};
    std::thread answer = Answer(c.what, c.typed, seen);
    const auto chosen = ChooseFile(request);
    answer.join();
    EXPECT_TRUE(seen) << "no chooser with that title";
    if (c.expected.empty()) {
      EXPECT_FALSE(chosen.has_value());
    } else {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(fs::path(w::Utf8ToWide(*chosen)).filename().string(), c.expected);
      EXPECT_TRUE(fs::equivalent(fs::path(w::Utf8ToWide(*chosen)).parent_path(), folder));
    }
    EXPECT_EQ(fs::current_path(), before) << "the chooser moved the current folder";
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace corvane::ui
