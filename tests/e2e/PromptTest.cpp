// The input prompt of a PROMPT variable as the user meets it: a left click runs a list whose run
// action names the variable, the dialog asks, and what was typed reaches the started program
// (the test helper writes a file named after it). Cancelled, the program runs on, starts
// nothing, and reads its script and runs its startup list again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "e2e/Harness.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/PromptDialog.win32.h"
#include "shell/TrayProtocol.h"
#include "support/ScreenShot.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

namespace w = platform::win32;

// The prompt dialog of the process: a dialog window with the prompt's edit field.
HWND PromptDialogOf(DWORD processId) {
  const auto dialogs = VisibleWindowsOf(processId, [](HWND window) {
    return WindowClass(window) == "#32770" && GetDlgItem(window, presentation::kPromptEditId);
  });
  return dialogs.empty() ? nullptr : dialogs.front();
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(w::Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The helper may still hold the file for a moment after it appeared.
::testing::AssertionResult Remove(const std::string& path) {
  if (WaitUntil([&] { return DeleteFileW(w::Utf8ToWide(path).c_str()) != FALSE; }, 10s, 20ms))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "could not delete " << path;
}

HWND ClickAndWaitForPrompt(CorvaneProcess& corvane, HWND mainWindow) {
  PostMessageW(mainWindow, shell::kTrayCallbackMessage, shell::kTrayIconId, WM_LBUTTONDOWN);
  HWND dialog = nullptr;
  WaitUntil([&] { return (dialog = PromptDialogOf(corvane.Id())) != nullptr; }, 20s, 20ms);
  return dialog;
}

TEST(PromptDialog, AsksAndTheRunActionGetsTheAnswerOrNothingWhenCancelled) {
  ProgramFolder folder;
  const std::string id = UniqueId("Prompt");
  const std::string helper = HelperExecutable();
  const std::string startupMark = folder.Path() + "startup.txt";
  folder.WriteScript(Lines({
      "[Config]",
      "ID=" + id,
      "TrayIconAllRunning=0",
      "TrayIconSomeRunning=1",
      "TrayIconNoneRunning=2",
      "[Variables]",
      "Type: static; Name: Here; Value: " + folder.Path(),
      "Type: prompt; Name: Site; PromptCaption: Site name; DefaultValue: web; "
      "PromptText: \"Which site#13should start&#44; please?\"",
      "[StartupAction]",
      "Action: RUN; FileName: " + helper + "; Parameters: --pid=%Here%startup.txt",
      "[LeftClickAction]",
      "Action: RUN; FileName: " + helper + "; Parameters: --pid=%Here%%Site%.txt",
  }));
  CorvaneProcess corvane(folder);
  const HWND window = corvane.WaitUntilLoaded(id);
  ASSERT_NE(window, nullptr) << Describe(corvane);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(startupMark); }, 20s, 20ms));
  ASSERT_TRUE(Remove(startupMark));

  HWND dialog = ClickAndWaitForPrompt(corvane, window);
  ASSERT_NE(dialog, nullptr) << "no prompt; " << Describe(corvane);
  const HWND edit = GetDlgItem(dialog, presentation::kPromptEditId);
  EXPECT_EQ(WindowText(dialog), "Site name");
  EXPECT_EQ(WindowText(GetDlgItem(dialog, presentation::kPromptLabelId)),
            "Which site\r\nshould start, please?");
  EXPECT_EQ(WindowText(edit), "web");
  EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), MAKELRESULT(3, 3));  // caret after, no selection
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 255);
  SaveWindow(dialog, L"e2e-prompt.bmp");
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed"));
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return FileExists(folder.Path() + "typed.txt"); }, 20s, 20ms))
      << Describe(corvane);
  EXPECT_TRUE(WaitUntil([&] { return PromptDialogOf(corvane.Id()) == nullptr; }, 10s, 20ms));

  struct Cancel {
    const char* how;
    std::function<void(HWND dialog)> press;
  };
  const Cancel cancels[] = {
      {"Cancel button", [](HWND d) { SendMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); }},
      {"Escape",
       [](HWND d) {
         PostMessageW(GetDlgItem(d, presentation::kPromptEditId), WM_KEYDOWN, VK_ESCAPE, 0);
       }},
      {"close box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Cancel& cancel : cancels) {
    SCOPED_TRACE(cancel.how);
    dialog = ClickAndWaitForPrompt(corvane, window);
    ASSERT_NE(dialog, nullptr) << "no prompt; " << Describe(corvane);
    // Nothing is remembered from the last answer.
    EXPECT_EQ(WindowText(GetDlgItem(dialog, presentation::kPromptEditId)), "web");
    cancel.press(dialog);
    // The startup list runs again after the reload.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(startupMark); }, 20s, 20ms)) << Describe(corvane);
    ASSERT_TRUE(Remove(startupMark));
    EXPECT_EQ(PromptDialogOf(corvane.Id()), nullptr);
    EXPECT_TRUE(corvane.Running());
    EXPECT_TRUE(corvane.MessageBoxes().empty()) << Describe(corvane);
  }
  // The click list's run action never ran after a cancel; the reload came after it would have.
  EXPECT_FALSE(FileExists(folder.Path() + "web.txt"));
  QuitAndWait(corvane, id);
}

// The entry of [PromptCustom] named after the variable gives the prompt its colours (and its
// font size, which the picture shows).
TEST(PromptDialog, ShowsTheColoursOfItsPromptCustomEntry) {
  ProgramFolder folder;
  const std::string id = UniqueId("PromptLook");
  const std::string helper = HelperExecutable();
  folder.WriteScript(Lines({
      "[Config]",
      "ID=" + id,
      "TrayIconAllRunning=0",
      "TrayIconSomeRunning=1",
      "TrayIconNoneRunning=2",
      "[PromptCustom]",
      "PromptKey0=Default,10,$00FCFDFE,$00000000,$00FCFDFE,$00000000",
      "PromptKey1=Site,14,$00E0FFE0,$00004000,$00FFE0C0,$00800000",
      "[Variables]",
      "Type: prompt; Name: Site; PromptCaption: Site name; DefaultValue: web; "
      "PromptText: \"Which site should start?\"",
      "[LeftClickAction]",
      "Action: RUN; FileName: " + helper + "; Parameters: --pid=%Site%.txt",
  }));
  CorvaneProcess corvane(folder);
  const HWND window = corvane.WaitUntilLoaded(id);
  ASSERT_NE(window, nullptr) << Describe(corvane);
  const HWND dialog = ClickAndWaitForPrompt(corvane, window);
  ASSERT_NE(dialog, nullptr) << "no prompt; " << Describe(corvane);
  const HWND edit = GetDlgItem(dialog, presentation::kPromptEditId);

  // The window's colour beside the label, the input line's at the far end of the line.
  ASSERT_TRUE(Capture::WaitUntilOnScreen(dialog));
  SaveWindow(dialog, L"e2e-prompt-styled.bmp");
  RECT client{}, line{};
  GetClientRect(dialog, &client);
  MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
  GetWindowRect(edit, &line);
  const Capture shot =
      Capture::OfScreen(RECT{client.left, client.top, client.left + 4, client.top + 4});
  ASSERT_EQ(shot.pixels.size(), 16u);
  EXPECT_EQ(shot.pixels[5], 0xE0FFE0u);
  const Capture inLine = Capture::OfScreen(RECT{line.right - 8, (line.top + line.bottom) / 2,
                                                line.right - 6, (line.top + line.bottom) / 2 + 2});
  ASSERT_EQ(inLine.pixels.size(), 4u);
  EXPECT_EQ(inLine.pixels[0], 0xC0E0FFu);

  SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return PromptDialogOf(corvane.Id()) == nullptr; }, 10s, 20ms));
  QuitAndWait(corvane, id);
}

}  // namespace
}  // namespace corvane::testing::e2e
