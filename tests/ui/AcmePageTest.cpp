// The settings window's "Let's Encrypt" page driven through its controls over a scripted ACME
// session: an order with http-01 challenges served and finalized into the memo, saved and
// loaded, revoked; dns-01 challenges through the DNS dialog ("Done" and "Not yet"); the
// responder made only with the HTTP box ticked and gone after the order or with the window;
// keys made on a worker while the window answers; errors logged and shown. Also the DNS dialog
// itself, as a person sees it.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/SettingsWindow.win32.h"
#include "support/FakeSystemDialogs.h"
#include "support/SettingsWindowFixture.h"
#include "support/WaitUntil.h"
#include "support/WindowDriver.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
namespace w = platform::win32;
namespace acme = certificates::acme;
using settings::AcmePage;

constexpr char kSettingsKey[] = "Software\\corvane-acme-test64";
constexpr char kChain[] = "-----BEGIN CERTIFICATE-----\nLEAF\n-----END CERTIFICATE-----\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What the scripted session and responders did, shared with the test (the session runs on the
// page's worker, the test on the window's thread).
struct Script {
  std::mutex mutex;
  std::condition_variable released;
  bool hold = false;  // NewOrder and key generation wait while it is set
  std::vector<std::string> calls;
  std::vector<std::string> names;  // the order's identifiers (wildcards have only dns-01)
  std::string failFinalize;
  DWORD workerThread = 0;
  int respondersMade = 0, respondersAlive = 0;
  std::vector<std::string> published;
  std::function<void(const std::string&)> responderLog;
  std::string refusePort;  // the responder's construction fails with this text

  void Record(const std::string& call) {
    std::unique_lock lock(mutex);
    calls.push_back(call);
    workerThread = GetCurrentThreadId();
  }
  void WaitWhileHeld() {
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return !hold; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    released.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// A pending challenge, its fields set by name (the record grows with the client).
acme::Challenge PendingChallenge(const std::string& type, const std::string& url,
                                 const std::string& token, const std::string& dnsValue) {
  acme::Challenge challenge;
  challenge.type = type;
  challenge.url = url;
  challenge.status = "pending";
  challenge.token = token;
  challenge.keyAuthorization = token + ".thumb";
  challenge.dnsValue = dnsValue;
  return challenge;
}

class ScriptedSession : public acme::AcmeSession {
 public:
  explicit ScriptedSession(Script& script) : script_(script) {}
  ~ScriptedSession() override { script_.Record("session gone"); }
  void SetAccountKey(const std::string&, const std::string& password) override {
    script_.Record("key " + password);
  }
  std::string Register(const std::string& contact) override {
    script_.Record("register " + contact);
    return "https://ca.test/acct/1";
  }
  acme::Order NewOrder(const std::vector<std::string>& names, const std::string&) override {
    std::string joined;
    for (const auto& n : names) joined += n + " ";
    script_.Record("order " + joined);
    script_.WaitWhileHeld();
    acme::Order order;
    order.url = "https://ca.test/order/7";
    order.status = acme::OrderStatus::Pending;
    for (const auto& name : names) {
      acme::Authorization a;
      a.identifier = name;
      a.wildcard = name.starts_with("*.");
      a.status = "pending";
      if (!a.wildcard)
        a.challenges.push_back(
            PendingChallenge("http-01", "https://ca.test/http/" + name, "tok-" + name, ""));
      a.challenges.push_back(PendingChallenge("dns-01", "https://ca.test/dns/" + name,
                                              "tok-" + name, "digest-" + name));
      order.authorizations.push_back(a);
    }
    std::lock_guard lock(script_.mutex);
    last_ = order;
    return order;
  }
  // The last order as the server has it: submitted challenges are being processed.
  acme::Order Refresh(const std::string& url) override {
    script_.Record("refresh " + url);
    std::lock_guard lock(script_.mutex);
    return last_;
  }
  acme::Order WaitUntilSettled(const std::string& url) override { return Refresh(url); }
  void Submit(const acme::Challenge& challenge) override {
    script_.Record("submit " + challenge.url);
    std::lock_guard lock(script_.mutex);
    for (auto& a : last_.authorizations)
      for (auto& c : a.challenges)
        if (c.url == challenge.url) c.status = "processing";
  }
  std::string Finalize(const std::string& url, const std::string&,
                       const std::string& password) override {
    script_.Record("finalize " + url + " " + password);
    script_.WaitWhileHeld();
    std::string failure;
    {
      std::lock_guard lock(script_.mutex);
      failure = script_.failFinalize;
    }
    if (!failure.empty()) throw acme::AcmeError(failure);
    return kChain;
  }
  void Revoke(const std::string& pem, int reason) override {
    script_.Record("revoke " + std::to_string(reason) + " " + pem.substr(0, 27));
    if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      throw acme::AcmeError("No certificate found in the text to revoke");
  }

 private:
  Script& script_;
  acme::Order last_;
};

class CountedResponder : public acme::HttpChallengeServer {
 public:
  explicit CountedResponder(Script& script) : script_(script) {}
  ~CountedResponder() override {
    std::lock_guard lock(script_.mutex);
    --script_.respondersAlive;
  }
  void Publish(const std::string& token, const std::string& keyAuthorization,
               const std::string& /*domain*/) override {
    std::lock_guard lock(script_.mutex);
    script_.published.push_back(token + "=" + keyAuthorization);
  }

 private:
  Script& script_;
};

class AcmePageTest : public SettingsWindowFixture {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane-acme-test64");
    folder = fs::temp_directory_path() / ("corvane-acme-" + std::to_string(GetCurrentProcessId()) +
                                          "-" + std::to_string(GetTickCount64()));
    fs::create_directories(folder / "keys");
    registry = platform::CreateSystemRegistry();
  }
  void TearDown() override {
    CloseSettings();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane-acme-test64");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void Open() {
    settings::SettingsWindowArgs hooks;
    hooks.registry = registry.get();
    hooks.appearanceKey = std::string(kSettingsKey) + "\\Custom";
    hooks.selfCertKey = std::string(kSettingsKey) + "\\SelfCert";
    hooks.settingsKey = kSettingsKey;
    hooks.programPath = w::WideToUtf8((folder / L"corvane.exe").wstring());
    dialogs.onShow = [this](const ui::Notice& notice) {
      messages.push_back(FakeSystemDialogs::Written(notice));
    };
    dialogs.answer = [this](const ui::Question& question) -> std::optional<int> {
      questions.push_back(question.text);
      return yes ? 0 : 1;
    };
    dialogs.answerText = [this](const ui::TextRequest& request) {
      EXPECT_TRUE(request.masked) << request.caption;
      questions.push_back(request.caption + "|" + request.text);
      return password;
    };
    dialogs.answerFile = [this](const ui::FileRequest& request) {
      fileDialogs.push_back((request.save ? L"save|" : L"open|") + request.title + L"|" +
                            w::Utf8ToWide(request.initialName) + L"|" +
                            request.filter.substr(0, request.filter.find(L'\0')));
      return chosenFile;
    };
    hooks.adjustAcme = [this](settings::AcmePageHooks& acmeHooks) {
      defaultKeyFolder = acmeHooks.keyFolder;
      acmeHooks.attachHint = [this, bubble = acmeHooks.attachHint](HWND control,
                                                                   const std::string& hint) {
        hints[GetDlgCtrlID(control)] = hint;
        bubble(control, hint);
      };
      acmeHooks.keyFolder = folder / "keys";
      acmeHooks.dnsDialog = [this](const std::string& domain, const std::string& digest) {
        questions.push_back("dns " + domain + " " + digest);
        if (dnsHook) dnsHook(domain, digest);
        const bool done = dnsAnswers.empty() ? false : dnsAnswers.front();
        if (!dnsAnswers.empty()) dnsAnswers.erase(dnsAnswers.begin());
        return done;
      };
      if (systemBackend) return;  // the pieces corvane.exe uses
      acmeHooks.backend.openSession = [this](const std::string& url, const std::string&,
                                             std::stop_token) {
        directories.push_back(url);
        return std::unique_ptr<acme::AcmeSession>(std::make_unique<ScriptedSession>(script));
      };
      acmeHooks.backend.openResponder = [this](std::uint16_t port,
                                               std::function<void(const std::string&)> log)
          -> std::unique_ptr<acme::HttpChallengeServer> {
        std::lock_guard lock(script.mutex);
        if (!script.refusePort.empty()) throw acme::AcmeError(script.refusePort);
        ports.push_back(port);
        ++script.respondersMade;
        ++script.respondersAlive;
        script.responderLog = std::move(log);
        return std::make_unique<CountedResponder>(script);
      };
      acmeHooks.backend.generateKey = [this](int bits, const std::string& pw) {
        script.Record("generate " + std::to_string(bits) + " " + pw);
        script.WaitWhileHeld();
        return "-----BEGIN ENCRYPTED PRIVATE KEY-----\nKEY" + pw + "\n";
      };
      acmeHooks.backend.statusMessage = [](acme::OrderStatus status, const std::string& url) {
        return "status " + std::to_string(static_cast<int>(status)) + " " + url;
      };
    };
    OpenSettings(std::move(hooks), settings::PageId::LetsEncrypt);
    page = window->Acme();
    ASSERT_NE(page, nullptr);
  }
  HWND Control(int id) override { return page->Control(id); }
  // Ticked without a word to the page: it reads its boxes when it acts.
  void Tick(int id, bool ticked) { SetTicked(Control(id), ticked); }
  void WaitIdle() {
    ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::seconds(20)));
  }
  void ClickAndWait(int id) {
    Click(id);
    WaitIdle();
  }
  void WriteKeys() {
    std::ofstream(folder / "keys" / "account.key") << "-----BEGIN ENCRYPTED PRIVATE KEY-----\nA\n";
    std::ofstream(folder / "keys" / "domain.key") << "-----BEGIN PRIVATE KEY-----\nD\n";
  }
  int Alive() {
    std::lock_guard lock(script.mutex);
    return script.respondersAlive;
  }
  std::vector<std::string> Submitted() {
    std::vector<std::string> submitted;
    for (const auto& call : script.Calls())
      if (call.starts_with("submit")) submitted.push_back(call.substr(7));
    return submitted;
  }

  fs::path folder, defaultKeyFolder;
  std::unique_ptr<platform::Registry> registry;
  AcmePage* page = nullptr;
  Script script;
  std::vector<std::string> messages, questions, directories;
  std::vector<std::wstring> fileDialogs;
  std::map<int, std::string> hints;
  std::vector<std::uint16_t> ports;
  std::vector<bool> dnsAnswers;
  bool yes = true;
  bool systemBackend = false;
  std::optional<std::string> password = "secret";
  std::optional<std::string> chosenFile;
  std::function<void(const std::string& domain, const std::string& digest)> dnsHook;
};

TEST_F(AcmePageTest, OrdersWithHttpChallengesFinalizesSavesLoadsAndRevokes) {
  Open();
  // The page as it opens.
  EXPECT_FALSE(Enabled(AcmePage::kFinalize));
  EXPECT_FALSE(Enabled(AcmePage::kSave));
  EXPECT_FALSE(Enabled(AcmePage::kRenew));
  EXPECT_TRUE(Enabled(AcmePage::kUnregister));
  EXPECT_EQ(Text(Control(AcmePage::kMode)), "Staging");
  EXPECT_EQ(IsDlgButtonChecked(window->Page(settings::PageId::LetsEncrypt), AcmePage::kHttp),
            BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(window->Page(settings::PageId::LetsEncrypt), AcmePage::kDns),
            BST_UNCHECKED);
  EXPECT_TRUE(Text(Control(AcmePage::kMemo))
                  .starts_with("This application allows you to create a certificate for an "
                               "HTTPS server."));
  EXPECT_EQ(Text(Control(AcmePage::kLog)), "Status");
  EXPECT_EQ(hints[AcmePage::kDomain], "Main domain name");
  EXPECT_EQ(hints[AcmePage::kAltNames], "Subject Alternative names (SAN) like www.example.org");
  EXPECT_EQ(hints[AcmePage::kMode], "Use staging for your test !");
  EXPECT_EQ(hints[AcmePage::kFinalize], hints[AcmePage::kRegister]);
  EXPECT_EQ(hints[AcmePage::kUnregister], "Revoke the certificate displayed in the memo");
  EXPECT_EQ(defaultKeyFolder.filename().wstring(), L"acme");
  EXPECT_EQ(defaultKeyFolder.parent_path().filename().wstring(), L"Corvane");
  EXPECT_TRUE(defaultKeyFolder.is_absolute()) << "never the current folder";
  EXPECT_NE(GetDlgItem(window->Page(settings::PageId::LetsEncrypt),
                       settings::SettingsWindow::kVerifyOpenSsl),
            nullptr);
  SetWindowPos(window->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(window->Handle(), SW_SHOW);
  Set(AcmePage::kDomain, "shop.example.org");
  Set(AcmePage::kContact, "me@example.org");
  Set(AcmePage::kAltNames, "www.example.org\r\n");
  Shoot(window->Handle(), "acme-page");

  // The keys already in the folder are loaded, nothing asked.
  WriteKeys();
  Click(AcmePage::kInitAccount);
  EXPECT_TRUE(page->HasAccountKey());
  EXPECT_TRUE(page->HasDomainKey());
  EXPECT_TRUE(questions.empty());

  // Register: the responder listens on port 80, both challenges are served and submitted.
  ClickAndWait(AcmePage::kRegister);
  EXPECT_EQ(directories, std::vector<std::string>{std::string(acme::kStagingDirectory)});
  EXPECT_EQ(ports, std::vector<std::uint16_t>{80});
  EXPECT_TRUE(page->Listening());
  EXPECT_EQ(questions, std::vector<std::string>{"Account Key|Account password"});
  EXPECT_EQ(script.published,
            (std::vector<std::string>{"tok-shop.example.org=tok-shop.example.org.thumb",
                                      "tok-www.example.org=tok-www.example.org.thumb"}));
  EXPECT_EQ(Submitted(), (std::vector<std::string>{"https://ca.test/http/shop.example.org",
                                                   "https://ca.test/http/www.example.org"}));
  EXPECT_NE(script.workerThread, GetCurrentThreadId()) << "the session ran on the window's thread";
  ASSERT_EQ(page->Challenges().Rows().size(), 2u);
  EXPECT_EQ(page->Challenges().Rows()[0].token, "tok-shop.example.org");
  EXPECT_TRUE(Enabled(AcmePage::kFinalize));
  EXPECT_EQ(messages, std::vector<std::string>{"status 1 https://ca.test/order/7"});

  // The responder's own thread logs a request; the line reaches the page's log.
  std::thread([log = script.responderLog] {
    log("/.well-known/acme-challenge/tok-shop.example.org");
  }).join();
  ASSERT_TRUE(WaitUntil([&] {
    return Contains(Text(Control(AcmePage::kLog)), "/.well-known/acme-challenge/tok-shop");
  }));

  // Finalize: the certificate in the memo, Save enabled, the responder gone.
  messages.clear();
  ClickAndWait(AcmePage::kFinalize);
  EXPECT_EQ(Text(Control(AcmePage::kMemo)),
            "-----BEGIN CERTIFICATE-----\r\nLEAF\r\n-----END CERTIFICATE-----\r\n");
  EXPECT_TRUE(Enabled(AcmePage::kSave));
  EXPECT_EQ(messages, std::vector<std::string>{"You can save and use this certificate !"});
  EXPECT_FALSE(page->Listening());
  EXPECT_EQ(Alive(), 0);
  EXPECT_EQ(script.Calls().back(), "finalize https://ca.test/order/7 ")
      << "a domain key in clear needs no password";
  Shoot(window->Handle(), "acme-page-certificate");

  // Save and load with the page's prompts.
  chosenFile = w::WideToUtf8((folder / L"shop.crt").wstring());
  Click(AcmePage::kSave);
  std::ifstream saved(folder / "shop.crt", std::ios::binary);
  std::stringstream content;
  content << saved.rdbuf();
  EXPECT_EQ(content.str(), Text(Control(AcmePage::kMemo)));
  Set(AcmePage::kMemo, "");
  Click(AcmePage::kLoad);
  EXPECT_EQ(Text(Control(AcmePage::kMemo)),
            "-----BEGIN CERTIFICATE-----\r\nLEAF\r\n-----END CERTIFICATE-----\r\n");
  EXPECT_EQ(fileDialogs, (std::vector<std::wstring>{
                             L"save|Save the Domain certificate|Domain.crt|Certificat (*.crt)",
                             L"open|Load a Domain certificate|Domaine.crt|Certificat (*.crt)"}));

  // Unregister revokes the memo's certificate with reason 0.
  messages.clear();
  ClickAndWait(AcmePage::kUnregister);
  EXPECT_EQ(script.Calls().back(), "revoke 0 -----BEGIN CERTIFICATE-----");
  EXPECT_EQ(messages, std::vector<std::string>{"status 7 "});
}

TEST_F(AcmePageTest, DnsChallengesFollowTheBoxesAndTheDialogsAnswer) {
  WriteKeys();
  Open();
  Click(AcmePage::kInitAccount);
  Set(AcmePage::kDomain, "shop.example.org");
  Set(AcmePage::kAltNames, "*.example.org");
  // DNS only: no responder; "Done" for the first, "Not yet" for the wildcard.
  Tick(AcmePage::kHttp, false);
  Tick(AcmePage::kDns, true);
  dnsAnswers = {true, false};
  ClickAndWait(AcmePage::kRegister);
  EXPECT_EQ(script.respondersMade, 0);
  EXPECT_FALSE(page->Listening());
  EXPECT_EQ(std::vector<std::string>(questions.begin() + 1, questions.end()),
            (std::vector<std::string>{"dns shop.example.org digest-shop.example.org",
                                      "dns *.example.org digest-*.example.org"}));
  EXPECT_EQ(Submitted(), std::vector<std::string>{"https://ca.test/dns/shop.example.org"});
  EXPECT_TRUE(Enabled(AcmePage::kFinalize));
  EXPECT_TRUE(Contains(Text(Control(AcmePage::kLog)),
                       "_acme-challenge.shop IN TXT \"digest-shop.example.org\""));

  // Finalize with a name still "Not yet": the order stays pending, and the page says so at once.
  messages.clear();
  ClickAndWait(AcmePage::kFinalize);
  EXPECT_EQ(messages, std::vector<std::string>{"status 1 https://ca.test/order/7"});
  const auto calls = script.Calls();
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.starts_with("finalize"); }));

  // Both boxes: http-01 where it exists, dns-01 for the wildcard.
  questions.clear();
  Tick(AcmePage::kHttp, true);
  dnsAnswers = {true};
  ClickAndWait(AcmePage::kRegister);
  EXPECT_EQ(script.respondersMade, 1);
  EXPECT_EQ(questions, std::vector<std::string>{"dns *.example.org digest-*.example.org"});

  // Neither box: no dialog, no responder, nothing submitted; the old responder went.
  questions.clear();
  Tick(AcmePage::kHttp, false);
  Tick(AcmePage::kDns, false);
  const std::size_t before = Submitted().size();
  ClickAndWait(AcmePage::kRegister);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(Submitted().size(), before);
  EXPECT_EQ(script.respondersMade, 1);
  EXPECT_EQ(Alive(), 0);

  // "Production" and the registry's directory.
  Select(Control(AcmePage::kMode), 1);
  ClickAndWait(AcmePage::kRegister);
  auto key = registry->CreateKey(platform::RegistryHive::CurrentUser,
                                 std::string(kSettingsKey) + "\\Acme");
  key->WriteString("DirectoryUrl", "https://localhost:14000/dir");
  key->WriteDWord("HttpPort", 5002);
  Tick(AcmePage::kHttp, true);
  ClickAndWait(AcmePage::kRegister);
  EXPECT_EQ(directories, (std::vector<std::string>{std::string(acme::kStagingDirectory),
                                                   std::string(acme::kProductionDirectory),
                                                   "https://localhost:14000/dir"}));
  EXPECT_EQ(ports.back(), 5002);

  // A directory in clear: refused with the setting named, no session, no listener, no order.
  key->WriteString("DirectoryUrl", "http://localhost:14000/dir");
  const int made = script.respondersMade;
  const std::size_t callsBefore = script.Calls().size();
  Click(AcmePage::kRegister);
  EXPECT_FALSE(page->Busy());
  EXPECT_EQ(messages.back(),
            "error: The DirectoryUrl setting (HKEY_CURRENT_USER\\" + std::string(kSettingsKey) +
                "\\Acme) must be an https:// URL, not \"http://localhost:14000/dir\".");
  EXPECT_EQ(directories.size(), 3u);
  EXPECT_EQ(script.respondersMade, made);
  EXPECT_EQ(script.Calls().size(), callsBefore);
}

TEST_F(AcmePageTest, ErrorsAreLoggedAndShownAndTheWindowAnswersWhileWorkGoesOn) {
  Open();
  // No keys yet: "Initialize Account" offers both; the keys are made on a worker while the
  // window answers and the progress shows.
  password = "pw";
  {
    std::lock_guard lock(script.mutex);
    script.hold = true;
  }
  Click(AcmePage::kInitAccount);
  const std::string account = w::WideToUtf8((folder / "keys" / "account.key").wstring());
  const std::string domain = w::WideToUtf8((folder / "keys" / "domain.key").wstring());
  EXPECT_EQ(questions,
            (std::vector<std::string>{"Do you want to create the private key '" + account + "' ?",
                                      "Protect your key with a password|Password for " + account,
                                      "Do you want to create the private key '" + domain + "' ?",
                                      "Protect your key with a password|Password for " + domain}));
  EXPECT_TRUE(page->Busy());
  EXPECT_TRUE(GetWindowLongPtrW(Control(AcmePage::kWorking), GWL_STYLE) & WS_VISIBLE);
  DWORD_PTR ignored = 0;
  EXPECT_NE(SendMessageTimeoutW(window->Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored), 0);
  EXPECT_FALSE(Enabled(AcmePage::kRegister));
  script.Release();
  WaitIdle();
  EXPECT_NE(script.workerThread, GetCurrentThreadId());
  EXPECT_EQ(script.Calls(), (std::vector<std::string>{"generate 4096 pw", "generate 4096 pw"}));
  EXPECT_TRUE(fs::is_regular_file(folder / "keys" / "account.key"));
  EXPECT_TRUE(page->HasDomainKey());
  EXPECT_TRUE(Enabled(AcmePage::kRegister));

  // The port is taken: the error is shown and logged, no order is started.
  Set(AcmePage::kDomain, "shop.example.org");
  script.refusePort = "Cannot listen on port 80: the address is in use";
  Click(AcmePage::kRegister);
  EXPECT_FALSE(page->Busy());
  EXPECT_EQ(messages.back(), "error: Cannot listen on port 80: the address is in use");
  EXPECT_TRUE(Contains(Text(Control(AcmePage::kLog)), "the address is in use"));
  script.refusePort.clear();

  // An empty domain: the client's text, and the responder made for it is gone again.
  Set(AcmePage::kDomain, "  ");
  ClickAndWait(AcmePage::kRegister);
  EXPECT_EQ(messages.back(), "error: DomainName is not defined");
  EXPECT_EQ(Alive(), 0);

  // A slow server: the window answers while the order is made.
  Set(AcmePage::kDomain, "shop.example.org");
  {
    std::lock_guard lock(script.mutex);
    script.hold = true;
  }
  Click(AcmePage::kRegister);
  EXPECT_TRUE(page->Busy());
  EXPECT_NE(SendMessageTimeoutW(window->Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored), 0)
      << "the window stopped answering during the order";
  EXPECT_FALSE(Enabled(AcmePage::kRegister));
  script.Release();
  WaitIdle();
  EXPECT_TRUE(page->Listening());

  // A failing finalize: logged, shown, the responder stops.
  {
    std::lock_guard lock(script.mutex);
    script.failFinalize = "Invalid response from http://shop.example.org";
  }
  ClickAndWait(AcmePage::kFinalize);
  EXPECT_EQ(messages.back(), "error: Invalid response from http://shop.example.org");
  EXPECT_FALSE(page->Listening());

  // Unregister with the help text in the memo reaches the client and comes back as its error.
  Set(AcmePage::kMemo, AcmePage::HelpText());
  ClickAndWait(AcmePage::kUnregister);
  EXPECT_EQ(messages.back(), "error: No certificate found in the text to revoke");
  EXPECT_TRUE(Enabled(AcmePage::kUnregister));

  // An order still open when the window closes, with a finalize under way: the responder goes
  // with the window, and what the worker brings afterwards is dropped (no prompt, no box).
  ClickAndWait(AcmePage::kRegister);
  EXPECT_EQ(Alive(), 1);
  {
    std::lock_guard lock(script.mutex);
    script.hold = true;
    script.failFinalize.clear();
  }
  Click(AcmePage::kFinalize);
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Alive(), 0);
  const auto messagesAtClose = messages;
  const auto questionsAtClose = questions;
  script.Release();
  ASSERT_TRUE(WaitUntil([&] {
    const auto calls = script.Calls();
    return std::find(calls.begin(), calls.end(), "session gone") != calls.end();
  }));
  EXPECT_EQ(messages, messagesAtClose);
  EXPECT_EQ(questions, questionsAtClose);
}

// The page over the system's backend, as corvane.exe has it: real keys are made
// (encrypted, in the key folder) and the responder listens on the HttpPort of
// the settings and lets it go after a failed order.
TEST_F(AcmePageTest, SystemBackend) {
  systemBackend = true;
  // Nothing listens there: the order fails after the responder has started.
  const std::uint16_t port = static_cast<std::uint16_t>(20000 + GetCurrentProcessId() % 10000);
  auto key = registry->CreateKey(platform::RegistryHive::CurrentUser,
                                 std::string(kSettingsKey) + "\\Acme");
  key->WriteString("DirectoryUrl", "https://127.0.0.1:9/directory");
  key->WriteDWord("HttpPort", port);
  Open();
  password = "pw";
  Click(AcmePage::kInitAccount);
  ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::minutes(3)));
  Set(AcmePage::kDomain, "shop.example.org");
  ASSERT_TRUE(page->HasAccountKey());
  ASSERT_TRUE(page->HasDomainKey());
  std::ifstream account(folder / "keys" / "account.key");
  std::string first;
  std::getline(account, first);
  EXPECT_EQ(first, "-----BEGIN ENCRYPTED PRIVATE KEY-----");
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);  // the second finds the port free again
    messages.clear();
    Click(AcmePage::kRegister);
    EXPECT_TRUE(page->Listening());
    ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::minutes(2)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("error: ")) << messages[0];
    EXPECT_FALSE(page->Listening());
  }
}

// The page against a real ACME server: pebble on the host's loopback (tests/ui/
// acme-page-under-wine.sh starts it and passes its addresses), reached through WinHTTP with
// pebble's TLS root given by the CaBundle setting (Wine's WinHTTP does not consult roots added
// to the user's store). The account and
// domain keys are made by "Initialize Account"; the order's two names are validated through the
// page's own http-01 responder; "Finalize" brings the chain into the memo; "Unregister" revokes
// it; a DNS-only order goes through the DNS dialog with the TXT record set at the test DNS.
// Skipped when the script did not start a server.
std::string Environment(const char* name) {
  wchar_t value[2048] = {};
  const DWORD length = GetEnvironmentVariableW(w::Utf8ToWide(name).c_str(), value, 2048);
  return length > 0 && length < 2048 ? w::WideToUtf8(value) : std::string();
}

TEST_F(AcmePageTest, OrdersFromPebbleThroughTheSystemBackend) {
  const std::string directory = Environment("CORVANE_PEBBLE_DIRECTORY");
  if (directory.empty()) GTEST_SKIP() << "no pebble (run by tests/ui/acme-page-under-wine.sh)";
  const std::string caFile = Environment("CORVANE_PEBBLE_CA");
  const std::string management = Environment("CORVANE_PEBBLE_CHALLTESTSRV");
  const auto httpPort =
      static_cast<std::uint32_t>(std::stoul(Environment("CORVANE_PEBBLE_HTTP_PORT")));

  systemBackend = true;
  auto key = registry->CreateKey(platform::RegistryHive::CurrentUser,
                                 std::string(kSettingsKey) + "\\Acme");
  key->WriteString("DirectoryUrl", directory);
  key->WriteDWord("HttpPort", httpPort);
  // Pebble's TLS root, as a company's own ACME server's root would be given.
  key->WriteString("CaBundle", caFile);
  Open();
  password = "pebble pw";
  Click(AcmePage::kInitAccount);
  ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::minutes(3)));
  ASSERT_TRUE(page->HasAccountKey() && page->HasDomainKey()) << Text(Control(AcmePage::kLog));

  // http-01 for two names, served by the page's responder.
  messages.clear();
  Set(AcmePage::kDomain, "page.wine.test");
  Set(AcmePage::kAltNames, "www.page.wine.test");
  Set(AcmePage::kContact, "ops@wine.test");
  Click(AcmePage::kRegister);
  EXPECT_TRUE(page->Listening());
  ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::minutes(2)));
  EXPECT_TRUE(Enabled(AcmePage::kFinalize)) << Text(Control(AcmePage::kLog));
  for (const auto& message : messages) EXPECT_FALSE(message.starts_with("error: ")) << message;
  messages.clear();
  Click(AcmePage::kFinalize);
  ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::minutes(2)));
  EXPECT_EQ(messages, std::vector<std::string>{"You can save and use this certificate !"})
      << Text(Control(AcmePage::kLog));
  const std::string memo = Text(Control(AcmePage::kMemo));
  EXPECT_TRUE(memo.starts_with("-----BEGIN CERTIFICATE-----")) << memo.substr(0, 200);
  EXPECT_FALSE(page->Listening()) << "the responder outlived the order";
  EXPECT_TRUE(Contains(Text(Control(AcmePage::kLog)), "/.well-known/acme-challenge/"));

  // Revoked with the account key.
  messages.clear();
  Click(AcmePage::kUnregister);
  ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::minutes(2)));
  ASSERT_FALSE(messages.empty());
  for (const auto& message : messages) EXPECT_FALSE(message.starts_with("error: ")) << message;

  // dns-01 only: the dialog's answer comes after the record is set at the test DNS.
  Tick(AcmePage::kHttp, false);
  Tick(AcmePage::kDns, true);
  auto http = platform::CreateSystemHttpClient();
  std::vector<std::string> records;
  // The dialog is answered from the page's hook: set the TXT record, then "Done".
  dnsAnswers = {true};
  messages.clear();
  Set(AcmePage::kDomain, "dns.wine.test");
  Set(AcmePage::kAltNames, "");
  platform::HttpClient* client = http.get();
  const std::string setTxt = management + "/set-txt";
  dnsHook = [&](const std::string& domain, const std::string& digest) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = setTxt;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = R"({"host":"_acme-challenge.)" + domain + R"(.","value":")" + digest + R"("})";
    const auto reply = client->Send(request, {});
    records.push_back(domain + " " + std::to_string(reply.status));
  };
  Click(AcmePage::kRegister);
  EXPECT_FALSE(page->Listening());
  ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::minutes(2)));
  EXPECT_EQ(records, std::vector<std::string>{"dns.wine.test 200"});
  Click(AcmePage::kFinalize);
  ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, std::chrono::minutes(2)));
  EXPECT_EQ(messages.back(), "You can save and use this certificate !")
      << Text(Control(AcmePage::kLog));
}

// The dialog, checked as it opens and photographed while it stands, then closed with each
// button from its own modal loop.
TEST(AcmeDnsDialogTest, ShowsTheEntryValueAndZoneLine) {
  std::string caption, entry, value, line, face;
  RECT client{};
  const auto inspect = [&](HWND dialog) {
    caption = Text(dialog);
    GetClientRect(dialog, &client);
    entry = Text(dialog, AcmePage::kDnsEntry);
    value = Text(dialog, AcmePage::kDnsValue);
    line = Text(dialog, AcmePage::kDnsLine);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    face = w::WideToUtf8(font.lfFaceName);
  };
  const auto answer = [](int button, bool photograph) {
    const WindowQuery dialog{L"DNS Challenge", true, L""};
    return std::vector<ModalSteps::Step>{ModalSteps::Settle(),
                                         ModalSteps::On(dialog, [button, photograph](HWND d) {
                                           if (photograph) Shoot(d, "acme-dns-dialog");
                                           Press(d, button);
                                         })};
  };
  {
    ModalSteps steps(answer(IDOK, true));
    EXPECT_TRUE(
        settings::ShowDnsChallengeDialog(nullptr, "*.shop.example.org", "q1w2-e3_r4", inspect));
    EXPECT_TRUE(steps.Done());
  }
  EXPECT_EQ(caption, "DNS Challenge");
  EXPECT_EQ(client.right, 529);
  EXPECT_EQ(client.bottom, 248);
  EXPECT_EQ(face, "Segoe UI");
  EXPECT_EQ(entry, "_acme-challenge.shop");
  EXPECT_EQ(value, "q1w2-e3_r4");
  EXPECT_EQ(line, "_acme-challenge.shop IN TXT \"q1w2-e3_r4\"");
  {
    ModalSteps steps(answer(IDCANCEL, false));
    EXPECT_FALSE(settings::ShowDnsChallengeDialog(nullptr, "example.co.uk", "v", inspect));
    EXPECT_TRUE(steps.Done());
  }
  EXPECT_EQ(entry, "_acme-challenge.example.co.uk");
}

}  // namespace
}  // namespace corvane::testing
