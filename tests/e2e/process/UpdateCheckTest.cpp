// The start-up update check as another process sees it: with notifications wanted and an update
// page address set, the first start asks the page and shows one box for a newer version; a page
// that never answers leaves the tray answering and the program free to quit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/process/Harness.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/LocalHttpServer.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

namespace w = platform::win32;

// The settings reach the program through the current user's registry, so a test calls Want before
// it starts the process. The key is deleted before each test as well as after, which also clears
// what an interrupted run left behind.
class UpdateCheckTest : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kKey = L"Software\\corvane64\\Update";
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  static void Want(const std::string& url) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::wstring wide = w::Utf8ToWide(url);
    // The registry takes the size in bytes, terminator included: "True" is 4 characters plus 1,
    // times 2 bytes, so 10.
    RegSetValueExW(key, L"PageUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"CheckUpdate", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"True"),
                   5 * sizeof(wchar_t));
    RegCloseKey(key);
  }
};

TEST_F(UpdateCheckTest, TheFirstStartAsksThePageAndTellsOfANewerVersion) {
  LocalHttpServer server([](const std::string& target) -> std::optional<std::string> {
    // Any other path gets a 404 with no version in it, so the box can only come from the
    // configured page.
    if (target != "/update.html") return LocalHttpServer::Reply(404, "");
    return LocalHttpServer::Reply(
        200,
        "<META NAME=\"qlProduct\" CONTENT=\"Corvane\">\n<META NAME=\"qlVersion\" "
        "CONTENT=\"99.1\">\n");
  });
  Want(server.Url("/update.html"));
  ProgramFolder folder;
  const std::string id = UniqueId("UpdateCheck");
  folder.WriteScript(MinimalScript(id));
  CorvaneProcess corvane(folder);
  const auto box = corvane.WaitForMessageBox(40s);
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  // rfind with position 0 matches only at the start of the text. The check stops before the
  // current version's number, so it holds for any build.
  EXPECT_EQ(
      box->text.rfind("New Update Available:\r\nCorvane(zeffomanager)\r\nCurrent Version: ", 0), 0u)
      << box->text;
  // The closing dot is part of the match, so a version such as 99.15 would not pass.
  EXPECT_NE(box->text.find("\r\nNew Version: 99.1."), std::string::npos) << box->text;
  const auto heads = server.RequestHeads();
  // Exactly one request is expected; stopping here on any other count also protects the index
  // below.
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].rfind("GET /update.html HTTP/1.1", 0), 0u) << heads[0];
  Dismiss(*box);
  ASSERT_TRUE(WaitUntil([&] { return corvane.MessageBoxes().empty(); }, 10s, 20ms));
  EXPECT_TRUE(corvane.Running()) << Describe(corvane);
  QuitAndWait(corvane, id);
}

TEST_F(UpdateCheckTest, APageThatNeverAnswersHoldsNeitherTheTrayNorTheQuit) {
  // An empty optional means no reply is sent. The server is declared before the process and so
  // destroyed after it, keeping the request unanswered through the quit.
  LocalHttpServer server([](const std::string&) -> std::optional<std::string> { return {}; });
  Want(server.Url("/update.html"));
  ProgramFolder folder;
  const std::string id = UniqueId("UpdateHang");
  folder.WriteScript(MinimalScript(id));
  CorvaneProcess corvane(folder);
  const HWND window = corvane.WaitUntilLoaded(id);
  ASSERT_NE(window, nullptr) << Describe(corvane);
  // The probes mean something only while a request is outstanding, so wait until the server has
  // received one.
  ASSERT_TRUE(WaitUntil([&] { return !server.RequestHeads().empty(); }, 20s, 20ms));
  for (int i = 0; i < 3; ++i) {
    DWORD_PTR ignored = 0;
    // A zero return means the window did not handle the message within 2 seconds. Three probes
    // with half-second pauses cover a stretch of the wait, not just one moment.
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored), 0u)
        << "the tray does not answer while the page is asked";
    Sleep(500);
  }
  EXPECT_TRUE(corvane.MessageBoxes().empty()) << Describe(corvane);
  QuitAndWait(corvane, id);
  EXPECT_FALSE(corvane.Running());
}

}  // namespace
}  // namespace corvane::testing::e2e
