// The settings window's "Self Signed" page driven through its controls: a CA made, loaded and
// used for a server certificate while the window keeps answering, the name rules with their
// messages and emptied fields, the password question, the pickers' filters, the log in both
// memos, and what the page leaves in the registry when it closes (never a password in clear).
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "certificates/CertificateEngine.h"
#include "certificates/CertificateRules.h"
#include "certificates/RootTrust.h"
#include "fakes/FakeCertificateStore.h"
#include "platform/Registry.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/CaLogWindow.win32.h"
#include "settings/SettingsWindow.win32.h"
#include "support/FakeSystemDialogs.h"
#include "support/SettingsWindowFixture.h"
#include "support/WaitUntil.h"
#include "support/WindowDriver.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
namespace w = platform::win32;
using settings::SelfCertPage;

constexpr wchar_t kKey[] = L"Software\\corvane-selfcert-test64\\SelfCert";

class SelfCertPageTest : public SettingsWindowFixture {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane-selfcert-test64");
    folder =
        fs::temp_directory_path() / ("corvane-selfcert-" + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(GetTickCount64()));
    fs::create_directories(folder);
    registry = platform::CreateSystemRegistry();
    Open();
  }
  void TearDown() override {
    CloseSettings();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane-selfcert-test64");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void Open() {
    settings::SettingsWindowArgs hooks;
    hooks.registry = registry.get();
    hooks.appearanceKey = "Software\\corvane-selfcert-test64\\Custom";
    hooks.selfCertKey = w::WideToUtf8(kKey);
    hooks.settingsKey = "Software\\corvane-selfcert-test64";
    hooks.programPath = w::WideToUtf8((folder / L"corvane.exe").wstring());
    dialogs.onShow = [this](const ui::Notice& notice) {
      messages.push_back(FakeSystemDialogs::Written(notice));
    };
    dialogs.answerText = [this](const ui::TextRequest& request) {
      EXPECT_TRUE(request.masked) << request.caption;
      questions.push_back(request.caption);
      return answer;
    };
    dialogs.answerFile = [this](const ui::FileRequest& request) {
      pickerFolders.push_back(request.folder);
      filters.push_back(request.filter.substr(0, request.filter.find(L'\0')));
      return picked;
    };
    hooks.protectSecret = [](std::string_view secret) {
      std::vector<unsigned char> blob{'P'};
      for (char c : secret) blob.push_back(static_cast<unsigned char>(~c));
      return blob;
    };
    // The current user's roots: the fake (the user's answer to Windows' box is its rootAnswer).
    hooks.trustCa = [this](const std::string& file, const std::string& password, bool trust) {
      trustThreads.push_back(GetCurrentThreadId());
      return certificates::TrustText(roots, PathFromUtf8(file), password, trust);
    };
    hooks.openConsole = [this](const std::wstring& console) {
      consoles.push_back(console);
      return console == L"certlm.msc" ? Outcome::Failed("Access is denied.") : Outcome::Done();
    };
    OpenSettings(std::move(hooks), settings::PageId::SelfSigned);
    page = window->SelfCert();
    ASSERT_NE(page, nullptr);
  }
  void Close() {
    // The window hides at once and is destroyed by its owner, here the reset.
    SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window->Handle()));
    CloseSettings();
  }
  HWND Control(int id) override { return page->Control(id); }
  void Choose(int first, int count, int index) {
    for (int i = 0; i < count; ++i) SetTicked(Control(first + i), i == index);
  }
  void SetSan(int row, const std::string& text) {
    std::wstring wide = w::Utf8ToWide(text);
    ListView_SetItemText(Control(SelfCertPage::kSanGrid), row, 0, wide.data());
  }
  // Clicks a button whose work runs off the window's thread and waits for it; the window answers
  // meanwhile.
  void CreateAndWait(int button) {
    Click(button);
    if (page->Busy()) WaitForWork(button);
  }
  void WaitForWork(int button) {
    DWORD_PTR ignored = 0;
    EXPECT_NE(SendMessageTimeoutW(window->Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored), 0)
        << "the window stopped answering while the key was made";
    EXPECT_FALSE(IsWindowEnabled(Control(button)));
    ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(IsWindowEnabled(Control(button)));
  }
  fs::path Certificates() const { return folder / "bin" / "certificats"; }

  fs::path folder;
  std::unique_ptr<platform::Registry> registry;
  SelfCertPage* page = nullptr;
  std::vector<std::string> messages, questions, pickerFolders;
  std::vector<std::wstring> filters, consoles;
  std::optional<std::string> answer, picked;
  FakeCertificateStore roots;
  std::vector<DWORD> trustThreads;
};

TEST_F(SelfCertPageTest, MakesACaLoadsItAndSignsAServerCertificate) {
  EXPECT_TRUE(fs::is_directory(Certificates())) << "the folder is made when the page opens";
  EXPECT_EQ(Text(Control(SelfCertPage::kCommonName)), "");
  EXPECT_EQ(Text(Control(SelfCertPage::kWebIp)), "127.0.0.1");
  EXPECT_EQ(ListView_GetItemCount(Control(SelfCertPage::kSanGrid)), 9);
  EXPECT_EQ(Text(Control(SelfCertPage::kValidity)), "366");
  EXPECT_EQ(Text(Control(SelfCertPage::kLog)).rfind("SSL/TLS DLL: OpenSSL 3", 0), 0u);
  // A look at each sub-page (selfcert-N.bmp beside the test program).
  SetWindowPos(window->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  for (int i = 0; i < 4; ++i) {
    page->ShowSubPage(i);
    Shoot(window->Handle(), "selfcert-" + std::to_string(i));
  }

  // The CA: the smallest key keeps the test short; the name keeps its case and spaces.
  Set(SelfCertPage::kCommonName, "Test Own CA");
  Set(SelfCertPage::kKeyPassword, "pw with & and >");
  Choose(SelfCertPage::kKeyTypeFirst, 4, 0);
  Choose(SelfCertPage::kCipherFirst, 6, 5);
  Set(SelfCertPage::kOrganization, "Corvane Tests");
  CreateAndWait(SelfCertPage::kCreateCa);
  EXPECT_EQ(messages, std::vector<std::string>{"CA certificate created successfully"});
  const fs::path pfx = Certificates() / "Test_Own_CA.pfx";
  EXPECT_TRUE(fs::is_regular_file(pfx));

  // Loaded with a wrong and then the right password, off the window's thread: the file's own
  // iteration counts decide how long opening it takes.
  Set(SelfCertPage::kCaCertFile, w::WideToUtf8(pfx.wstring()));
  Set(SelfCertPage::kCaPassword, "wrong");
  Click(SelfCertPage::kLoadCa);
  EXPECT_TRUE(page->Busy()) << "the CA file was opened on the window's thread";
  WaitForWork(SelfCertPage::kLoadCa);
  EXPECT_EQ(Text(Control(SelfCertPage::kOwnCaLabel)),
            "Failed to load Own CA\n\rCertificate and private key do not match");
  Set(SelfCertPage::kCaPassword, "pw with & and >");
  CreateAndWait(SelfCertPage::kLoadCa);
  EXPECT_NE(Text(Control(SelfCertPage::kOwnCaLabel)).find("Test Own CA"), std::string::npos)
      << Text(Control(SelfCertPage::kOwnCaLabel));

  // The server certificate: name and SAN cells as typed, used trimmed and lower-cased.
  messages.clear();
  Set(SelfCertPage::kCommonName, "  WWW.Site.TEST ");
  SetSan(0, " API.Site.Test");
  SetSan(2, "10.0.0.7");
  CreateAndWait(SelfCertPage::kCreateServer);
  EXPECT_EQ(messages, std::vector<std::string>{"SSL certificate created successfully"});
  EXPECT_EQ(Text(Control(SelfCertPage::kCommonName)), "www.site.test");
  for (const char* name :
       {"www.site.test-certonly.pem", "www.site.test-privatekey.pem", "www.site.test-inters.pem"})
    EXPECT_TRUE(fs::is_regular_file(Certificates() / name)) << name;
  wchar_t cell[64] = {};
  ListView_GetItemText(Control(SelfCertPage::kSanGrid), 0, 0, cell, 64);
  EXPECT_STREQ(cell, L"api.site.test");
  for (const auto& entry : fs::directory_iterator(Certificates()))
    EXPECT_NE(entry.path().filename().wstring().rfind(L"OwnCA-", 0), 0u);
  // Both logs tell what was saved.
  const std::string log = Text(Control(SelfCertPage::kLog));
  EXPECT_NE(log.find("www.site.test-privatekey.pem"), std::string::npos) << log;
  EXPECT_EQ(Text(settings::CaLogWindow::Instance().Memo()), log);

  // "Install Certificate in Store" with the CA's file: a wrong password changes nothing and says
  // so; Cancel at the password says nothing.
  messages.clear();
  picked = w::WideToUtf8(pfx.wstring());
  answer = "not the password";
  Click(SelfCertPage::kImportPfx);
  EXPECT_TRUE(page->Busy()) << "the file's password was checked on the window's thread";
  WaitForWork(SelfCertPage::kImportPfx);
  answer.reset();
  Click(SelfCertPage::kImportPfx);
  EXPECT_EQ(messages, std::vector<std::string>{"error: Password Incorrect"});
  EXPECT_EQ(questions, (std::vector<std::string>{"Certificate Password", "Certificate Password"}));

  // Closing keeps the fields, and the passwords only in their protected form.
  Close();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  const auto value = [&](const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return std::string();
    std::string bytes(size, '\0');
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    return bytes;
  };
  EXPECT_EQ(w::WideToUtf8(reinterpret_cast<const wchar_t*>(value(L"CertSANGrid").c_str())),
            "api.site.test,10.0.0.7");
  EXPECT_EQ(value(L"PrivKeyPassword_Text"), std::string(2, '\0'));  // an empty REG_SZ
  EXPECT_EQ(value(L"CAPkeyPw_Protected").substr(0, 1), "P");
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    const std::string bytes = value(name);
    for (const std::string& secret :
         {std::string("pw with"), std::string("p\0w\0 \0w\0i\0t\0h", 13)})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << w::WideToUtf8(name);
  }
  RegCloseKey(key);

  // The next opening restores the kept fields and gives the grid a row per kept name + 9.
  Open();
  EXPECT_EQ(Text(Control(SelfCertPage::kOrganization)), "Corvane Tests");
  EXPECT_EQ(Text(Control(SelfCertPage::kCaPassword)), "");
  EXPECT_EQ(ListView_GetItemCount(Control(SelfCertPage::kSanGrid)), 11);
  EXPECT_EQ(SendMessageW(Control(SelfCertPage::kKeyTypeFirst), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// The certificate folder is the user's too: files named like anything the engine might make
// stay, through a CA of that kind of name and a rejected server name.
TEST_F(SelfCertPageTest, TheUsersFilesInTheCertificateFolderStay) {
  const std::vector<std::string> users = {"OwnCA-Home.pfx", "OwnCA-1-site.pem"};
  for (const std::string& name : users) std::ofstream(Certificates() / name) << "the user's";
  Set(SelfCertPage::kCommonName, "OwnCA-Lab");
  Set(SelfCertPage::kKeyPassword, "pw");
  Choose(SelfCertPage::kKeyTypeFirst, 4, 0);
  CreateAndWait(SelfCertPage::kCreateCa);
  EXPECT_EQ(messages, std::vector<std::string>{"CA certificate created successfully"});
  Set(SelfCertPage::kCommonName, "intranet");
  CreateAndWait(SelfCertPage::kCreateServer);
  EXPECT_TRUE(fs::is_regular_file(Certificates() / "OwnCA-Lab.pfx"));
  for (const std::string& name : users)
    EXPECT_TRUE(fs::is_regular_file(Certificates() / name)) << name;
}

// "Limit this CA to these names": off at first with the local names listed; ticked, the CA gets
// them and its server certificates stay inside; a bad entry is refused with the rule's words.
TEST_F(SelfCertPageTest, ACaLimitedToTheListedNames) {
  EXPECT_EQ(SendMessageW(Control(SelfCertPage::kLimitNames), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(Text(Control(SelfCertPage::kPermittedNames)),
            "localhost\r\n.localhost\r\n.test\r\n127.0.0.0/8\r\n::1/128");
  SetWindowPos(window->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  page->ShowSubPage(2);
  Shoot(window->Handle(), "selfcert-limits");

  Set(SelfCertPage::kCommonName, "Limited CA");
  Set(SelfCertPage::kKeyPassword, "pw");
  Choose(SelfCertPage::kKeyTypeFirst, 4, 0);
  SetTicked(Control(SelfCertPage::kLimitNames), true);
  Set(SelfCertPage::kPermittedNames, "localhost\r\n*.test\r\n");
  CreateAndWait(SelfCertPage::kCreateCa);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("\"*.test\" cannot be used: a wildcard"), std::string::npos)
      << messages[0];
  EXPECT_FALSE(fs::exists(Certificates() / "Limited_CA.pfx"));
  EXPECT_EQ(Text(Control(SelfCertPage::kCommonName)), "Limited CA") << "kept for a second try";

  messages.clear();
  Set(SelfCertPage::kPermittedNames, " LocalHost\r\n\r\n.Test.\r\n");
  CreateAndWait(SelfCertPage::kCreateCa);
  EXPECT_EQ(messages, std::vector<std::string>{"CA certificate created successfully"});
  EXPECT_EQ(Text(Control(SelfCertPage::kPermittedNames)), "localhost\r\n.test");

  messages.clear();
  Set(SelfCertPage::kCaCertFile, w::WideToUtf8((Certificates() / "Limited_CA.pfx").wstring()));
  Set(SelfCertPage::kCaPassword, "pw");
  Set(SelfCertPage::kCommonName, "bank.example");
  CreateAndWait(SelfCertPage::kCreateServer);
  EXPECT_EQ(messages, std::vector<std::string>{
                          "error: The name \"bank.example\" is outside this CA's name constraints "
                          "(permitted: localhost, .test; excluded: 0.0.0.0/0, ::/0)."});
  EXPECT_NE(Text(Control(SelfCertPage::kOwnCaLabel)).find("names limited to"), std::string::npos)
      << Text(Control(SelfCertPage::kOwnCaLabel));
  EXPECT_FALSE(fs::exists(Certificates() / "bank.example-certonly.pem"));
  messages.clear();
  Set(SelfCertPage::kCommonName, "app.test");
  CreateAndWait(SelfCertPage::kCreateServer);
  EXPECT_EQ(messages, std::vector<std::string>{"SSL certificate created successfully"});

  // Kept for the next opening, ticked.
  Close();
  Open();
  EXPECT_EQ(SendMessageW(Control(SelfCertPage::kLimitNames), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Text(Control(SelfCertPage::kPermittedNames)), "localhost\r\n.test");
}

TEST_F(SelfCertPageTest, RejectedNamesPasswordQuestionPickersAndConsoles) {
  // Names the rules refuse: the message, and the name, password and SAN cells emptied.
  const struct {
    int button;
    std::string name;
    std::string message;
  } rejected[] = {
      {SelfCertPage::kCreateCa, "my.ca",
       "error: " + std::string(certificates::kCaNameWithDotsText)},
      {SelfCertPage::kCreateServer, "intranet",
       "error: " + std::string(certificates::kServerNameWithoutDotText)},
  };
  for (const auto& r : rejected) {
    SCOPED_TRACE(r.name);
    messages.clear();
    Set(SelfCertPage::kCommonName, r.name);
    Set(SelfCertPage::kKeyPassword, "pw");
    SetSan(1, "a.test");
    CreateAndWait(r.button);
    EXPECT_FALSE(page->Busy());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), r.message);
    EXPECT_EQ(Text(Control(SelfCertPage::kCommonName)), "");
    EXPECT_EQ(Text(Control(SelfCertPage::kKeyPassword)), "");
    wchar_t cell[64] = {};
    ListView_GetItemText(Control(SelfCertPage::kSanGrid), 1, 0, cell, 64);
    EXPECT_STREQ(cell, L"");
  }

  // No password: asked once; Cancel ends quietly, an empty answer is refused.
  messages.clear();
  Set(SelfCertPage::kCommonName, "Quiet CA");
  answer.reset();
  Click(SelfCertPage::kCreateCa);
  EXPECT_EQ(questions, std::vector<std::string>{"You have forgotten to type in your Password"});
  EXPECT_TRUE(messages.empty());
  answer = "";
  Click(SelfCertPage::kCreateCa);
  EXPECT_EQ(messages,
            std::vector<std::string>{"error: You have forgotten to type in your Password"});
  EXPECT_FALSE(fs::exists(Certificates() / "Quiet_CA.pfx"));

  // The CA picker starts in the certificate folder and puts it in the field; after an import
  // the pickers offer only .pfx files.
  picked.reset();
  Click(SelfCertPage::kSelectCaCert);
  const std::string folderText = w::WideToUtf8(Certificates().wstring()) + "\\";
  EXPECT_EQ(Text(Control(SelfCertPage::kCaCertFile)), folderText);
  EXPECT_EQ(pickerFolders.back(), folderText);
  EXPECT_EQ(filters.back(), L"Certs *.pem;*.cer;*.crt;*.der;*.p12;*.pfx;*.p7*;*.spc");
  Click(SelfCertPage::kImportPfx);
  EXPECT_EQ(filters.back(), L"Certificate (*.pfx)");
  Click(SelfCertPage::kSelectCaKey);
  EXPECT_EQ(filters.back(), L"Certificate (*.pfx)");

  // The consoles: the system's reason is shown when one cannot be opened.
  messages.clear();
  Click(SelfCertPage::kManageUser);
  Click(SelfCertPage::kManageMachine);
  EXPECT_EQ(consoles, (std::vector<std::wstring>{L"certmgr.msc", L"certlm.msc"}));
  EXPECT_EQ(messages, std::vector<std::string>{"error: Access is denied."});

  // Clear buttons.
  Set(SelfCertPage::kOrganization, "O");
  Set(SelfCertPage::kValidity, "12");
  Click(SelfCertPage::kClearProperties);
  EXPECT_EQ(Text(Control(SelfCertPage::kOrganization)), "");
  EXPECT_EQ(Text(Control(SelfCertPage::kValidity)), "12");
  Click(SelfCertPage::kClearLog);
  EXPECT_EQ(Text(Control(SelfCertPage::kLog)), "");
  EXPECT_EQ(Text(settings::CaLogWindow::Instance().Memo()), "");
  // "Verify OpenSSL" on the next page tells the linked version; nothing lands in a folder of
  // all users.
  messages.clear();
  HWND letsEncrypt = window->Page(settings::PageId::LetsEncrypt);
  Click(GetDlgItem(letsEncrypt, settings::SettingsWindow::kVerifyOpenSsl));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Status for OpenSSL Files:\n\rOpenSSL 3.", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("nothing is downloaded"), std::string::npos) << messages[0];
  wchar_t programData[MAX_PATH] = {};
  GetEnvironmentVariableW(L"ProgramData", programData, MAX_PATH);
  EXPECT_FALSE(fs::exists(fs::path(programData) / L"ICS-OpenSSL"));

  // The log window: its memo fills it at any size, and closing only hides it (the log goes on).
  HWND logWindow = settings::CaLogWindow::Instance().Handle();
  HWND logMemo = settings::CaLogWindow::Instance().Memo();
  wchar_t className[64] = {};
  GetClassNameW(logWindow, className, 64);
  EXPECT_STREQ(className, L"TCertLogWin");
  Click(SelfCertPage::kExternalLog);
  EXPECT_TRUE(IsWindowVisible(logWindow));
  RECT client{};
  GetClientRect(logWindow, &client);
  EXPECT_EQ(client.right, 799);
  EXPECT_EQ(client.bottom, 442);
  SetWindowPos(logWindow, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Shoot(logWindow, "selfcert-log-window");
  SetWindowPos(logWindow, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(logWindow, &client);
  RECT memo{};
  GetWindowRect(logMemo, &memo);
  EXPECT_EQ(memo.right - memo.left, client.right);
  EXPECT_EQ(memo.bottom - memo.top, client.bottom);
  SendMessageW(logWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(logWindow));
  EXPECT_TRUE(IsWindow(logWindow)) << "closed, the log window would lose its text";
  page->AddLog("after the close");
  EXPECT_NE(Text(logMemo).find("after the close"), std::string::npos);
  // Shown again at the size it was given.
  Click(SelfCertPage::kExternalLog);
  EXPECT_TRUE(IsWindowVisible(logWindow));
  SendMessageW(logWindow, WM_CLOSE, 0, 0);
}

// "Trust this CA" and "Remove trust" with the CA of the CA fields: the store is asked off the
// window's thread (Windows' confirmation box waits there for the user), the outcome goes to the
// log and a box, and the user's No is an error that changed nothing.
TEST_F(SelfCertPageTest, TrustButtonsAskTheStoreOffTheWindowThread) {
  certificates::AuthorityRequest request;
  request.commonName = "Trusted Test CA";
  request.keyBits = 1024;
  request.password = "ca pw";
  const fs::path pfx = certificates::CreateAuthority(request, folder);
  const std::string der = certificates::ReadRootCertificate(pfx, request.password);
  const std::string ca =
      "The CA \"CN=Trusted Test CA\" (thumbprint " + certificates::Thumbprint(der) + ")";
  Set(SelfCertPage::kCaCertFile, w::WideToUtf8(pfx.wstring()));

  // A PKCS#12 file needs its password: asked for, and Cancel does nothing.
  answer.reset();
  Click(SelfCertPage::kTrustCa);
  EXPECT_EQ(questions, std::vector<std::string>{"You have forgotten to type in your Password"});
  EXPECT_TRUE(trustThreads.empty());

  Set(SelfCertPage::kCaPassword, "ca pw");
  const struct {
    int button;
    std::optional<platform::RootStoreResult> answer;
    std::string message;
    bool trustedAfter;
  } clicks[] = {
      {SelfCertPage::kTrustCa, {}, ca + " is now trusted by this user's Windows.", true},
      {SelfCertPage::kUntrustCa, platform::RootStoreResult{platform::RootStoreStatus::Declined, {}},
       "error: " + std::string(certificates::kUntrustDeclinedText), true},
      {SelfCertPage::kUntrustCa, {}, ca + " is no longer trusted by this user's Windows.", false},
      {SelfCertPage::kTrustCa, platform::RootStoreResult{platform::RootStoreStatus::Declined, {}},
       "error: " + std::string(certificates::kTrustDeclinedText), false},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.message);
    messages.clear();
    roots.rootAnswer = c.answer;
    Click(c.button);
    EXPECT_TRUE(page->Busy()) << "the store was asked on the window's thread";
    WaitForWork(c.button);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(roots.roots.size(), c.trustedAfter ? 1u : 0u);
    const std::string log = Text(Control(SelfCertPage::kLog));
    const std::string logged = c.message.starts_with("error: ") ? c.message.substr(7) : c.message;
    EXPECT_NE(log.find(logged), std::string::npos) << log;
  }
  for (const DWORD thread : trustThreads) EXPECT_NE(thread, GetCurrentThreadId());
  EXPECT_EQ(trustThreads.size(), 4u);
}

}  // namespace
}  // namespace corvane::testing
