// The start-up update check as another process sees it: with notifications wanted and an update
// page address set, a plain http page is never asked, and an https page that never answers leaves
// the tray answering and the program free to quit. (The box for a newer version is shown by the
// in-process test, which can stand a local server in for an https host.)
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/Harness.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/LocalHttpServer.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

namespace w = platform::win32;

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
    RegSetValueExW(key, L"PageUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"CheckUpdate", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"True"),
                   5 * sizeof(wchar_t));
    RegCloseKey(key);
  }
};

// A page over plain http could be changed on the way: the check does not even ask it, and says
// nothing at start (its failures are silent there).
TEST_F(UpdateCheckTest, APlainHttpPageIsNeverAsked) {
  LocalHttpServer server([](const std::string&) -> std::optional<std::string> {
    return LocalHttpServer::Reply(
        200,
        "<META NAME=\"qlProduct\" CONTENT=\"Corvane\">\n<META NAME=\"qlVersion\" "
        "CONTENT=\"99.1\">\n");
  });
  Want(server.Url("/update.html"));
  ProgramFolder folder;
  const std::string id = UniqueId("UpdatePlain");
  folder.WriteScript(MinimalScript(id));
  CorvaneProcess corvane(folder);
  ASSERT_NE(corvane.WaitUntilLoaded(id), nullptr) << Describe(corvane);
  // The https twin of this check connects within a second or two; give it ample time.
  EXPECT_FALSE(WaitUntil([&] { return server.Connections() > 0; }, 8s, 50ms));
  EXPECT_TRUE(corvane.MessageBoxes().empty()) << Describe(corvane);
  QuitAndWait(corvane, id);
}

TEST_F(UpdateCheckTest, APageThatNeverAnswersHoldsNeitherTheTrayNorTheQuit) {
  // An https address whose server accepts the connection and never says a word.
  LocalHttpServer server([](const std::string&) -> std::optional<std::string> { return {}; });
  const std::string plain = server.Url("/update.html");
  Want("https://" + plain.substr(plain.find("://") + 3));
  ProgramFolder folder;
  const std::string id = UniqueId("UpdateHang");
  folder.WriteScript(MinimalScript(id));
  CorvaneProcess corvane(folder);
  const HWND window = corvane.WaitUntilLoaded(id);
  ASSERT_NE(window, nullptr) << Describe(corvane);
  ASSERT_TRUE(WaitUntil([&] { return server.Connections() > 0; }, 20s, 20ms));
  for (int i = 0; i < 3; ++i) {
    DWORD_PTR ignored = 0;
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
