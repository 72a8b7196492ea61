// Actions as another process sees their effects: services of the Service Control Manager started
// or left alone, the error box of a failed menu item and the report it leaves on the clipboard.
// Menu items are chosen the way a user would: the tray icon's callback opens the right-click
// menu, the keyboard picks its first item.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "platform/ServiceControlManager.h"
#include "platform/win32/Win32Util.win32.h"
#include "shell/TrayProtocol.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

namespace w = platform::win32;
namespace state = platform::service_state;

std::uint32_t ServiceState(const std::string& name) {
  auto manager = platform::CreateSystemServiceControlManager();
  return manager->OpenService(name, platform::service_access::kQueryStatus)
      ->QueryStatus()
      .currentState;
}

void StartAndWait(const std::string& name) {
  auto manager = platform::CreateSystemServiceControlManager();
  auto service = manager->OpenService(
      name, platform::service_access::kStart | platform::service_access::kQueryStatus);
  service->Start();
  ASSERT_EQ(WaitForState(*service, state::kRunning, 20s).currentState, state::kRunning);
}

// Ends the program through the quit switch, as a user's script would.
// The clipboard's Unicode text; another process (the program itself) may hold the clipboard for a
// moment, so opening it is retried. Nothing when there is no text.
std::optional<std::string> ClipboardText() {
  if (!WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }, 10s, 20ms)) {
    ADD_FAILURE() << "the clipboard stays held by another program";
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = w::WideToUtf8(chars);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void EmptyTheClipboard() {
  ASSERT_TRUE(WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }, 10s, 20ms));
  EmptyClipboard();
  CloseClipboard();
}

// The system's text for `code` as the report gives it: without trailing spaces, line breaks and
// full stops. Built here at run time, as Wine's texts are not Windows'.
std::string ReportedSystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n' ||
                           text.back() == L'.'))
    text.pop_back();
  return w::WideToUtf8(text);
}

std::string ConfigLines(const std::string& id, const std::vector<std::string>& more = {}) {
  std::vector<std::string> lines = {"[Config]", "ID=" + id, "TrayIconAllRunning=0",
                                    "TrayIconSomeRunning=1", "TrayIconNoneRunning=2"};
  lines.insert(lines.end(), more.begin(), more.end());
  return Lines(lines);
}

TEST(StartupAction, StartsTheServiceBeforeStartUpEnds) {
  TestService service;
  ASSERT_EQ(ServiceState(service.Name()), state::kStopped);
  ProgramFolder folder;
  const std::string id = UniqueId("StartupService");
  folder.WriteScript(ConfigLines(id) +
                     Lines({"[Services]", "Name: " + service.Name(), "[StartupAction]",
                            "Action: SERVICE; Service: " + service.Name() +
                                "; ServiceAction: STARTRESUME; Flags: waituntilterminated"}));
  CorvaneProcess corvane(folder);
  ASSERT_NE(corvane.WaitUntilLoaded(id), nullptr) << Describe(corvane);
  // The action waited for the start to finish, so no waiting here.
  EXPECT_EQ(ServiceState(service.Name()), state::kRunning);
  EXPECT_TRUE(corvane.MessageBoxes().empty()) << Describe(corvane);
  QuitAndWait(corvane, id);
}

// At logon a service that will not stop used to take the whole tray program down with it.
TEST(StartupAction, AFailingServiceActionIsShownAndTheProgramRunsOn) {
  TestService service;
  ASSERT_EQ(ServiceState(service.Name()), state::kStopped);
  ProgramFolder folder;
  const std::string id = UniqueId("StartupFails");
  folder.WriteScript(ConfigLines(id) +
                     Lines({"[Services]", "Name: " + service.Name(), "[StartupAction]",
                            "Action: SERVICE; Service: " + service.Name() + "; ServiceAction: STOP",
                            "Action: SERVICE; Service: " + service.Name() +
                                "; ServiceAction: STARTRESUME; Flags: waituntilterminated"}));
  CorvaneProcess corvane(folder);
  const auto box = corvane.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  EXPECT_EQ(box->text.rfind("Could not execute startup action (internal error)\r\n[Exception] "
                            "Could not perform service action:",
                            0),
            0u)
      << box->text;
  Dismiss(*box);
  ASSERT_NE(corvane.WaitUntilLoaded(id), nullptr) << Describe(corvane);
  EXPECT_TRUE(corvane.Running());
  // The rest of the list was skipped.
  EXPECT_EQ(ServiceState(service.Name()), state::kStopped);
  QuitAndWait(corvane, id);
}

TEST(RunAction, MissingProgramShowsTheErrorAndLeavesTheReportOnTheClipboard) {
  ProgramFolder folder;
  const std::string id = UniqueId("RunMissing");
  // File name and parameters hold variables: the report gives them as the script wrote them
  // (unexpanded), the parameters as read from their quoted form.
  const std::string fileName = "%Here%no-such-program.exe";
  const std::string quotedParameters = "\"\"\"two words\"\"; %Here%\"";
  const std::string parameters = "\"two words\"; %Here%";
  folder.WriteScript(
      ConfigLines(id) +
      Lines({"[Variables]", "Type: static; Name: Here; Value: " + folder.Path(), "[Menu.Right]",
             "Type: item; Caption: Run it; Action: run; FileName: " + fileName +
                 "; Parameters: " + quotedParameters,
             "Type: item; Caption: E&xit; Action: exit"}));
  CorvaneProcess corvane(folder);
  const HWND window = corvane.WaitUntilLoaded(id);
  ASSERT_NE(window, nullptr) << Describe(corvane);
  EmptyTheClipboard();

  ASSERT_TRUE(ChooseRightMenuItem(corvane, window));
  const auto box = corvane.WaitForMessageBox(20s);
  ASSERT_TRUE(box.has_value()) << "no error box; " << Describe(corvane);
  const std::string report =
      "\r\nCould not execute run action: " + ReportedSystemText(ERROR_FILE_NOT_FOUND) +
      "\r\nAction : Run\r\n" + "Filename: " + fileName + "\r\nParameters: " + parameters + "\r\n";
  EXPECT_EQ(ClipboardText(), report);

  EXPECT_EQ(box->caption, "Corvane");
  const std::string head = "Could not execute menu item (internal error)\r\n[";
  EXPECT_EQ(box->text.substr(0, head.size()), head) << box->text;
  EXPECT_NE(box->text.find("[Exception] " + report + "\r\nMessage copied to the clipboard"),
            std::string::npos)
      << box->text;

  Dismiss(*box);
  ASSERT_TRUE(WaitUntil([&] { return corvane.MessageBoxes().empty(); }, 10s, 20ms));
  EXPECT_TRUE(corvane.Running()) << Describe(corvane);
  QuitAndWait(corvane, id);
}

TEST(CloseServicesAction, LetsGoOfTheServicesWithoutStoppingThem) {
  TestService service;
  StartAndWait(service.Name());
  ProgramFolder folder;
  const std::string id = UniqueId("CloseServices");
  folder.WriteScript(ConfigLines(id, {"ServiceCheckInterval=1"}) +
                     Lines({"[Services]", "Name: " + service.Name(), "[Menu.Right]",
                            "Type: item; Caption: Let go; Action: CloseServices",
                            "Type: item; Caption: E&xit; Action: exit"}));
  CorvaneProcess corvane(folder);
  const HWND window = corvane.WaitUntilLoaded(id);
  ASSERT_NE(window, nullptr) << Describe(corvane);

  ASSERT_TRUE(ChooseRightMenuItem(corvane, window));
  EXPECT_TRUE(corvane.MessageBoxes().empty()) << Describe(corvane);
  EXPECT_TRUE(corvane.Running()) << Describe(corvane);
  EXPECT_EQ(ServiceState(service.Name()), state::kRunning);

  // What shows across process lines that the services were let go: a second "CloseServices"
  // finds none open and says so. The service still runs all the same.
  ASSERT_TRUE(ChooseRightMenuItem(corvane, window));
  const auto box = corvane.WaitForMessageBox(20s);
  ASSERT_TRUE(box.has_value()) << "no error box; " << Describe(corvane);
  EXPECT_EQ(box->text,
            "Could not execute menu item (internal error)\r\n[Exception] Could not perform "
            "built-in action:\r\nNo service has been opened yet!");
  Dismiss(*box);
  ASSERT_TRUE(WaitUntil([&] { return corvane.MessageBoxes().empty(); }, 10s, 20ms));
  EXPECT_TRUE(corvane.Running()) << Describe(corvane);
  EXPECT_EQ(ServiceState(service.Name()), state::kRunning);
  QuitAndWait(corvane, id);
}

}  // namespace
}  // namespace corvane::testing::e2e
