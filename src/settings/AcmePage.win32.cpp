#include "settings/AcmePage.win32.h"

// clang-format off
#include <commctrl.h>
// clang-format on

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "certificates/CertificateEngine.h"
#include "core/TextFile.h"
#include "platform/PrivateFile.h"
#include "platform/win32/Win32Util.win32.h"
#include "ui/Controls.win32.h"
#include "ui/WindowJob.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::settings {

namespace acme = certificates::acme;
using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

namespace {

// A worker asks the window's thread to run a piece of the page (sent: it waits for it).
constexpr UINT kRunOnPage = WM_APP + 50;
// The responder's thread has log lines for the page (posted: it never waits).
constexpr UINT kResponderLog = WM_APP + 51;
// An operation's worker, or the key generation's, has returned: its job holds the result.
constexpr UINT kOperationDone = WM_APP + 52;
constexpr UINT kKeysDone = WM_APP + 53;
constexpr COLORREF kRed = RGB(0xFF, 0, 0);

// Pairs of label and pattern, each ended by a NUL; the list ends at an empty string, so the inner
// NULs have to survive every copy.
constexpr wchar_t kCertificateFilter[] = L"Certificat (*.crt)\0*.crt\0All files(*.*)\0*.*\0";
constexpr std::string_view kCertificateArrivedText = "You can save and use this certificate !";

std::string EditText(HWND edit) { return WideToUtf8(ui::WindowText(edit)); }

// Memos want CR LF; files and the client may bring bare LF.
std::string WithCrLf(const std::string& text) {
  // A CR is added only where an LF has none before it: "a\nb\r\n" becomes "a\r\nb\r\n". Text that
  // already has CR LF passes unchanged, so a second call does no harm.
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Splits at LF and drops the CR that an edit control puts before it. Empty lines between others
// are kept, while a final line break adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as they are, with no conversion of line ends; an empty file gives
  // an empty string.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + Utf8FromPath(file));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside its place and renamed: a key is never left half written, and is closed to
// other users from its first byte.
void WriteWholeFile(const std::filesystem::path& file, const std::string& text,
                    platform::FileAccess access) {
  std::filesystem::create_directories(file.parent_path());
  try {
    platform::ReplaceFileWith(file, text, access);
  } catch (const std::exception& e) {
    // Rethrown with the file's name, since the text ends up in the log and in a notice to the
    // user.
    throw std::runtime_error("Cannot write " + Utf8FromPath(file) + ": " + e.what());
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Between the workers and the page

// What the page and the responder's thread share; the responder may outlive the page, and then
// finds the link cut.
struct AcmePage::Shared {
  explicit Shared(HWND page) : link(page) {}
  ui::WindowLink link;
  std::mutex mutex;
  std::vector<std::string> responderLines;
  std::stop_source stop;
};

// The operation's questions and news, each handled on the window's thread while the worker
// waits, over the worker's link to the page. Once the link is cut (the page has gone) the
// questions get "no" and the news go nowhere.
class AcmePage::Bridge : public acme::AcmeEvents {
 public:
  explicit Bridge(const ui::WindowLink& link) : link_(link) {}

  void Call(const std::function<void(AcmePage&)>& work) {
    link_.Send(kRunOnPage, 0, reinterpret_cast<LPARAM>(&work));
  }
  std::optional<std::string> Password(bool domainKey) override {
    std::optional<std::string> answer;
    Call([&](AcmePage& page) {
      answer = page.AskPassword(domainKey ? "Domain Key" : "Account Key",
                                domainKey ? "Domain password" : "Account password");
    });
    return answer;
  }
  bool HttpChallenge(const std::string& domain, const acme::Challenge& challenge) override {
    bool processed = false;
    Call([&](AcmePage& page) { processed = page.OnHttpChallenge(domain, challenge); });
    return processed;
  }
  bool DnsChallenge(const std::string& domain, const std::string& digest) override {
    bool processed = false;
    Call([&](AcmePage& page) { processed = page.OnDnsChallenge(domain, digest); });
    return processed;
  }
  void Certificate(const std::string& pem) override {
    Call([&](AcmePage& page) { page.OnCertificate(pem); });
  }
  void Log(const std::string& line) override {
    Call([&](AcmePage& page) { page.AddLog(line); });
  }

 private:
  const ui::WindowLink& link_;
};

// ---------------------------------------------------------------------------------------------
// The page

std::string AcmePage::HelpText() {
  // The lines end in CR LF here because the constructor puts the text into the memo through
  // SetText, which converts nothing.
  return "This application allows you to create a certificate for an HTTPS server.\r\n\r\n"
         "1) You need a registered domain name, and a working http site for it.\r\n\r\n"
         "2) Verify that the OpenSSL library is installed.\r\n\r\n"
         "3) PrivateKeys\r\n"
         "You need an Account Key (account.key) and a Domain Key (domain.key). Make them with "
         "the command \"openssl genrsa 4096 > filename,\" or by the application: click "
         "'Initialize Account'. They are kept in %LOCALAPPDATA%\\Corvane\\acme.\r\n\r\n"
         "4) Domain Names\r\n"
         "HTTP Challenge: the authority fetches data from your domain over plain HTTP (port "
         "80); this program answers it while an order runs.\r\n"
         "DNS Challenge: the authority looks for a DNS entry that you set; it also supports "
         "wildcard entries (*.example.org).\r\n"
         "Both support alternate names (one per line under 'Alt names').\r\n\r\n"
         "5) Contact\r\n"
         "Optional: an email address for the expiration notices.\r\n\r\n"
         "6) Staging vs Production\r\n"
         "Use Staging for your tests: its certificates are not trusted by browsers, and its "
         "limits are generous. Production gives trusted certificates, with strict limits.\r\n\r\n"
         "To create a certificate, click the 'Register' button. Once the challenges have been "
         "completed, you can finalize\r\n"
         "the request to obtain the certificate.\r\n"
         "You can also revoke (unregister) a certificate loaded in the memo.";
}

void AcmePage::Build(ui::Form& form, WORD verifyOpenSslId) {
  constexpr DWORD kFlatEdit = WS_BORDER | ES_AUTOHSCROLL | WS_GROUP;
  constexpr DWORD kMultiLine = WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | WS_GROUP;
  form.Label(L"Domaine name", 6, 4, 150, 9);
  form.Edit(kDomain, 6, 13, 150, 12, kFlatEdit, 0);
  form.Label(L"Contact", 6, 29, 150, 9);
  form.Edit(kContact, 6, 38, 150, 12, kFlatEdit, 0);
  form.Label(L"Alt names", 6, 54, 150, 9);
  form.Edit(kAltNames, 6, 63, 150, 36, kMultiLine | ES_WANTRETURN, 0);
  form.Control(WC_COMBOBOXW, kMode, 6, 103, 70, 60,
               WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP);
  form.Check(kHttp, L"Process HTTP Challenges", 6, 120, 150, 10, WS_GROUP);
  form.Check(kDns, L"Process DNS Challenges", 6, 132, 150, 10, WS_GROUP);
  form.Button(kRegister, L"Register", 6, 146, 48, 14, BS_PUSHBUTTON | WS_GROUP);
  // Enabled by SetBusy only after a challenge has been received.
  form.Button(kFinalize, L"Finalize", 57, 146, 48, 14, BS_PUSHBUTTON | WS_DISABLED);
  form.Button(kUnregister, L"Unregister", 108, 146, 48, 14);
  form.Button(kLoad, L"Load...", 6, 163, 73, 14);
  form.Button(kSave, L"Save...", 83, 163, 73, 14, BS_PUSHBUTTON | WS_DISABLED);
  form.Button(kInitAccount, L"Initialize Account", 6, 180, 73, 14);
  // The caller chooses this id, and OnCommand has no case for it.
  form.Button(verifyOpenSslId, L"Verify OpenSSL", 83, 180, 73, 14);
  form.Button(kRenew, L"Renew Certificat", 6, 197, 73, 14, BS_PUSHBUTTON | WS_DISABLED);
  // Shown while a key is made or an operation runs.
  form.Control(PROGRESS_CLASSW, kWorking, 6, 215, 150, 7, PBS_MARQUEE);
  form.Label(L"", 6, 224, 150, 9, kWorkingText);
  form.Edit(kMemo, 162, 4, 398, 150, kMultiLine | ES_WANTRETURN, 0);
  form.Edit(kLog, 162, 158, 398, 74, kMultiLine | WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY, 0);
}

AcmePage::AcmePage(AcmePageHooks hooks) : hooks_(std::move(hooks)) {}

void AcmePage::OnInit() {
  // The workers' link to the page needs the page's window, which is there from now on.
  shared_ = std::make_shared<Shared>(Handle());
  HWND mode = Control(kMode);
  SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Staging"));
  SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Production"));
  SendMessageW(mode, CB_SETCURSEL, 0, 0);
  CheckDlgButton(Handle(), kHttp, BST_CHECKED);
  CheckDlgButton(Handle(), kDns, BST_UNCHECKED);
  SendMessageW(Control(kDomain), EM_SETCUEBANNER, TRUE,
               reinterpret_cast<LPARAM>(L"www.example.org"));
  SendMessageW(Control(kContact), EM_SETCUEBANNER, TRUE,
               reinterpret_cast<LPARAM>(L"admin@example.org"));
  SendMessageW(Control(kMemo), EM_SETLIMITTEXT, 0, 0);
  SendMessageW(Control(kLog), EM_SETLIMITTEXT, 0, 0);
  SendMessageW(Control(kWorking), PBM_SETMARQUEE, TRUE, 30);
  ShowWindow(Control(kWorking), SW_HIDE);
  SetText(kMemo, HelpText());
  SetText(kLog, "Status");
  // The log in red bold, as its texts are the page's warnings.
  logFont_ = ui::BoldVariantOf(Control(kLog));
  SendMessageW(Control(kLog), WM_SETFONT, reinterpret_cast<WPARAM>(logFont_.get()), FALSE);
  logBrush_.reset(CreateSolidBrush(GetSysColor(COLOR_WINDOW)));
  if (hooks_.attachHint) {
    const struct {
      int id;
      const char* hint;
    } hints[] = {
        {kDomain, "Main domain name"},
        {kContact, "An optional contact email"},
        {kAltNames, "Subject Alternative names (SAN) like www.example.org"},
        {kMode, "Use staging for your test !"},
        {kRegister, "Request a certificate for the specified domain"},
        {kFinalize, "Request a certificate for the specified domain"},
        {kUnregister, "Revoke the certificate displayed in the memo"},
        {kLoad, "Load an existing certificate, so you can revoke it"},
        {kSave, "Save the certificate (the content of the memo)"},
    };
    for (const auto& h : hints) hooks_.attachHint(Control(h.id), h.hint);
  }
  Layout();
}

AcmePage::~AcmePage() {
  Closing();
  if (shared_) shared_->link.Cut();
  // The workers call the page no more (their links are cut); they are asked to stop, and the
  // exit waits for them.
  operationJob_.reset();
  keyJob_.reset();
}

void AcmePage::Closing() {
  closed_ = true;
  responder_.reset();
  if (shared_) shared_->stop.request_stop();
  // Once stopped, a session cannot run another operation: the next one starts afresh.
  operations_.reset();
  if (shared_) shared_->stop = std::stop_source();
}

void AcmePage::Layout() {
  RECT area{};
  GetClientRect(Handle(), &area);
  RECT memo{};
  GetWindowRect(Control(kMemo), &memo);
  MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&memo), 2);
  RECT log{};
  GetWindowRect(Control(kLog), &log);
  MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&log), 2);
  // The memo takes what the page gains; the log keeps its height at the bottom.
  constexpr int margin = 8, gap = 6;
  const int logHeight = log.bottom - log.top;
  const int width = area.right - memo.left - margin;
  if (width < 50) return;
  const int logTop = area.bottom - margin - logHeight;
  MoveWindow(Control(kLog), memo.left, logTop, width, logHeight, TRUE);
  MoveWindow(Control(kMemo), memo.left, memo.top, width, std::max(40L, logTop - gap - memo.top),
             TRUE);
}

std::string AcmePage::Text(int id) const { return EditText(Control(id)); }

void AcmePage::SetText(int id, const std::string& text) {
  SetWindowTextW(Control(id), Utf8ToWide(text).c_str());
}

// Rewrites the whole control and must run on the window's thread; workers come here through
// Bridge.
void AcmePage::AddLog(const std::string& line) {
  std::string text = Text(kLog);
  if (!text.empty()) text += "\r\n";
  text += WithCrLf(line);
  SetText(kLog, text);
  // Setting the text moves the view back to the top, so it is scrolled by more lines than there
  // are, which stops at the last one.
  SendMessageW(Control(kLog), EM_LINESCROLL, 0, 999999);
}

void AcmePage::Error(const std::string& text) {
  AddLog(text);
  Notify(text, true);
}

void AcmePage::Notify(const std::string& text, bool error) {
  Dialogs().Show(Owner(), ui::Notice{text, error ? ui::Tone::Warning : ui::Tone::Information,
                                     L"Corvane", L""});
}

std::optional<std::string> AcmePage::AskPassword(const std::string& caption,
                                                 const std::string& prompt) {
  ui::TextRequest request;
  request.caption = caption;
  request.text = prompt;
  request.masked = true;
  return Dialogs().AskText(Owner(), request);
}

std::optional<std::string> AcmePage::ChooseFile(bool save, const wchar_t* title,
                                                const wchar_t* name) {
  ui::FileRequest request;
  request.owner = Owner();
  request.save = save;
  request.title = title;
  request.filter = std::wstring(kCertificateFilter, std::size(kCertificateFilter) - 1);
  request.initialName = WideToUtf8(name);
  request.defaultExtension = L"CRT";
  return Dialogs().ChooseFile(request);
}

// Buttons that begin work are off while a job runs. Finalize also depends on finalizeAllowed_,
// which a challenge sets during the run, so the button comes alive at the end of that job.
void AcmePage::SetBusy(bool busy, const std::string& status) {
  busy_ = busy;
  for (int id : {kRegister, kUnregister, kInitAccount, kLoad})
    EnableWindow(Control(id), busy ? FALSE : TRUE);
  EnableWindow(Control(kFinalize), !busy && finalizeAllowed_ ? TRUE : FALSE);
  ShowWindow(Control(kWorking), busy ? SW_SHOW : SW_HIDE);
  SetText(kWorkingText, status);
}

// The registry can replace the default port; a missing registry, key or value and a failed read
// all fall back to it.
std::uint16_t AcmePage::HttpPort() const {
  if (!hooks_.registry) return kDefaultHttpPort;
  try {
    const auto key =
        hooks_.registry->OpenKey(platform::RegistryHive::CurrentUser,
                                 hooks_.settingsKey + "\\" + std::string(acme::kAcmeSubKey), false);
    if (!key) return kDefaultHttpPort;
    const auto port = key->ReadDWord(std::string(acme::kHttpPortSetting));
    // Tested before the cast to 16 bits, which would otherwise turn 65616 into port 80 without
    // notice.
    if (!port || *port == 0 || *port > 65535) return kDefaultHttpPort;
    return static_cast<std::uint16_t>(*port);
  } catch (const std::exception&) {
    return kDefaultHttpPort;
  }
}

acme::AcmeRequest AcmePage::ReadRequest() const {
  acme::AcmeRequest request;
  request.domain = Text(kDomain);
  request.contact = Text(kContact);
  request.altNames = Lines(Text(kAltNames));
  request.accountKeyPem = accountKey_;
  request.domainKeyPem = domainKey_;
  request.httpChallenges = IsDlgButtonChecked(Handle(), kHttp) == BST_CHECKED;
  request.dnsChallenges = IsDlgButtonChecked(Handle(), kDns) == BST_CHECKED;
  return request;
}

void AcmePage::Start(Operation operation) {
  if (busy_) return;
  const acme::AcmeRequest request = ReadRequest();
  const int mode = static_cast<int>(SendMessageW(Control(kMode), CB_GETCURSEL, 0, 0));
  std::string url;
  try {
    url = acme::DirectoryUrlFor(
        mode, hooks_.registry ? acme::DirectoryOverride(*hooks_.registry, hooks_.settingsKey)
                              : std::nullopt);
    const std::string roots =
        hooks_.registry ? acme::TrustedRootsFromSettings(*hooks_.registry, hooks_.settingsKey) : "";
    if (!operations_ || operationsUrl_ != url || operationsRoots_ != roots) {
      operations_ = std::make_shared<acme::AcmeOperations>(
          hooks_.backend.openSession(url, roots, shared_->stop.get_token()));
      operationsUrl_ = url;
      operationsRoots_ = roots;
    }
    if (operation == Operation::Register) {
      // A new order: the last one's tokens are served no longer, and the port is free again.
      responder_.reset();
      if (request.httpChallenges) {
        std::weak_ptr<Shared> shared = shared_;
        responder_ = hooks_.backend.openResponder(HttpPort(), [shared](const std::string& line) {
          const auto alive = shared.lock();
          if (!alive) return;
          std::lock_guard lock(alive->mutex);
          alive->responderLines.push_back(line);
          alive->link.Post(kResponderLog);
        });
      }
    }
  } catch (const std::exception& e) {
    responder_.reset();
    Error(e.what());
    return;
  }
  const char* verb = operation == Operation::Register   ? "Registering "
                     : operation == Operation::Finalize ? "Finalizing "
                                                        : "Revoking the certificate of ";
  SetBusy(true, verb + request.domain + " at " + url);
  AddLog(std::string(verb) + request.domain + " (" + url + ")");
  operationJob_ = std::make_unique<ui::WindowJob<OperationResult>>(
      Handle(), kOperationDone,
      [operations = operations_, operation, request, orderUrl = orderUrl_,
       certificate = Text(kMemo)](std::stop_token, const ui::WindowLink& link) {
        Bridge events(link);
        OperationResult result{operation, {}, std::nullopt};
        try {
          switch (operation) {
            case Operation::Register:
              result.outcome = operations->Register(request, events);
              break;
            case Operation::Finalize:
              result.outcome = operations->Finalize(request, orderUrl, events);
              break;
            case Operation::Unregister:
              result.outcome = operations->Unregister(request, certificate, events);
              break;
          }
        } catch (const std::exception& e) {
          result.error = e.what();
          if (result.error->empty()) result.error = "The operation failed";
        }
        return result;
      });
}

void AcmePage::Finished(const OperationResult& result) {
  SetBusy(false, "");
  const Operation operation = result.operation;
  const acme::AcmeOutcome& outcome = result.outcome;
  const bool orderOpen = outcome.status == acme::OrderStatus::Pending ||
                         outcome.status == acme::OrderStatus::Processing;
  if (result.error) {
    // A failed order needs its challenges answered no more.
    if (operation != Operation::Unregister) responder_.reset();
    Error(*result.error);
    return;
  }
  if (operation == Operation::Register) orderUrl_ = outcome.orderUrl;
  if (operation != Operation::Unregister && !orderOpen) responder_.reset();
  const std::string text = hooks_.backend.statusMessage(outcome.status, outcome.orderUrl);
  AddLog(text);
  // After the certificate its own message has said what comes next.
  if (!outcome.certificate) Notify(text, false);
}

bool AcmePage::OnHttpChallenge(const std::string& domain, const acme::Challenge& challenge) {
  // Recorded even when no responder runs. Note the argument order: the domain comes first here and
  // last in Publish.
  challenges_.Set(domain, challenge.token, challenge.keyAuthorization);
  finalizeAllowed_ = true;
  // The responder exists only if the HTTP box was checked when Register began; changing the box
  // later has no effect on this order.
  const bool processed = responder_ != nullptr;
  // The worker is waiting for the answer, so the token is published before the operation goes on.
  if (processed) responder_->Publish(challenge.token, challenge.keyAuthorization, domain);
  AddLog("HTTP Challenge for " + domain + " : " + challenge.token +
         (processed ? "" : " (not processed: \"Process HTTP Challenges\" was clear)"));
  return processed;
}

bool AcmePage::OnDnsChallenge(const std::string& domain, const std::string& digest) {
  finalizeAllowed_ = true;
  // Logged before the dialog opens, so the zone line can still be read and copied after the dialog
  // has closed.
  AddLog("DNS Challenge for " + domain + " : " +
         acme::DnsZoneLine(acme::DnsEntryName(domain), digest));
  const bool done = hooks_.dnsDialog(domain, digest);
  if (!done) AddLog("DNS Challenge not yet in place for " + domain);
  return done;
}

void AcmePage::OnCertificate(const std::string& pem) {
  SetText(kMemo, WithCrLf(pem));
  EnableWindow(Control(kSave), TRUE);
  // A click during the running operation is ignored, because Start returns while busy_ is set.
  EnableWindow(Control(kUnregister), TRUE);
  AddLog(std::string(kCertificateArrivedText));
  Notify(std::string(kCertificateArrivedText), false);
}

void AcmePage::InitializeAccount() {
  if (busy_) return;
  // A key whose writing was cut short (the program ended) is not left in clear.
  platform::RemoveStaleTemporaries(hooks_.keyFolder);
  struct Wanted {
    std::filesystem::path file;
    std::string password;
    bool domain;
  };
  std::vector<Wanted> wanted;
  for (const bool domain : {false, true}) {
    const std::filesystem::path file =
        hooks_.keyFolder / std::string(domain ? acme::kDomainKeyFile : acme::kAccountKeyFile);
    const std::string name = Utf8FromPath(file);
    std::error_code missing;
    if (std::filesystem::is_regular_file(file, missing)) {
      try {
        (domain ? domainKey_ : accountKey_) = ReadWholeFile(file);
        AddLog("Loaded " + name);
      } catch (const std::exception& e) {
        Error(e.what());
      }
      continue;
    }
    if (!Confirm("Do you want to create the private key '" + name + "' ?")) continue;
    const auto password = AskPassword("Protect your key with a password", "Password for " + name);
    if (!password) continue;
    wanted.push_back({file, *password, domain});
  }
  if (wanted.empty()) return;
  SetBusy(true, "Generating a " + std::to_string(acme::kAcmeKeyBits) + "-bit RSA key...");
  AddLog("Generating " + std::to_string(wanted.size()) + " RSA key(s) of " +
         std::to_string(acme::kAcmeKeyBits) + " bits");
  keyJob_ = std::make_unique<ui::WindowJob<bool>>(
      Handle(), kKeysDone,
      [generate = hooks_.backend.generateKey, wanted](std::stop_token, const ui::WindowLink& link) {
        Bridge events(link);
        for (const Wanted& key : wanted) {
          // Each key reaches the page as soon as it is written: the other may take a while.
          std::optional<std::string> pem, error;
          try {
            pem = generate(acme::kAcmeKeyBits, key.password);
            WriteWholeFile(key.file, *pem, platform::FileAccess::OwnerOnly);
          } catch (const std::exception& e) {
            error = e.what();
          }
          events.Call([&](AcmePage& page) {
            if (error) {
              page.Error(*error);
              return;
            }
            (key.domain ? page.domainKey_ : page.accountKey_) = *pem;
            page.AddLog("Saved " + Utf8FromPath(key.file) +
                        (key.password.empty() ? " (no password)" : " (protected by its password)"));
          });
        }
        return true;
      });
}

void AcmePage::SaveCertificate() {
  const auto file = ChooseFile(true, L"Save the Domain certificate", L"Domain.crt");
  if (!file) return;
  try {
    // Saves the memo as it stands, including the user's edits. A certificate is public, so it gets
    // default access where the keys are limited to their owner.
    WriteWholeFile(PathFromUtf8(*file), Text(kMemo), platform::FileAccess::Default);
    AddLog("Saved " + *file);
  } catch (const std::exception& e) {
    Error(e.what());
  }
}

void AcmePage::LoadCertificate() {
  const auto file = ChooseFile(false, L"Load a Domain certificate", L"Domaine.crt");
  if (!file) return;
  try {
    // The file is read before the memo is touched, so a failed read leaves the earlier text in
    // place.
    SetText(kMemo, WithCrLf(ReadWholeFile(PathFromUtf8(*file))));
    EnableWindow(Control(kUnregister), TRUE);
    AddLog("Loaded " + *file);
  } catch (const std::exception& e) {
    Error(e.what());
  }
}

void AcmePage::Command(WORD id, WORD code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case kRegister:
      Start(Operation::Register);
      break;
    case kFinalize:
      if (finalizeAllowed_) Start(Operation::Finalize);
      break;
    case kUnregister:
      Start(Operation::Unregister);
      break;
    case kInitAccount:
      InitializeAccount();
      break;
    case kSave:
      SaveCertificate();
      break;
    case kLoad:
      LoadCertificate();
      break;
    default:
      break;
  }
}

bool AcmePage::OnCommand(int id, int code) {
  if (id == kVerifyOpenSsl && code == BN_CLICKED) {
    Tell(certificates::VerifyOpenSslText(), false);
    return true;
  }
  if (id < kDomain || id > kWorkingText) return false;
  Command(static_cast<WORD>(id), static_cast<WORD>(code));
  return true;
}

INT_PTR AcmePage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRunOnPage:
      // Once the window has closed a worker's questions get "no" and its news go nowhere: no
      // prompt or box stands over a window that is gone.
      if (!closed_) (*reinterpret_cast<const std::function<void(AcmePage&)>*>(lParam))(*this);
      return TRUE;
    case kOperationDone:
      // Once the window has closed nothing more is shown: the job is only let go.
      if (operationJob_)
        if (auto done = operationJob_->Take(); done && !closed_) Finished(*done);
      return TRUE;
    case kKeysDone:
      if (keyJob_ && keyJob_->Take() && !closed_) SetBusy(false, "");
      return TRUE;
    case kResponderLog: {
      std::vector<std::string> lines;
      {
        std::lock_guard lock(shared_->mutex);
        lines.swap(shared_->responderLines);
      }
      for (const std::string& line : lines) AddLog(line);
      return TRUE;
    }
    case WM_SIZE:
      Layout();
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lParam) != Control(kLog)) break;
      SetTextColor(reinterpret_cast<HDC>(wParam), kRed);
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<INT_PTR>(logBrush_.get());
    default:
      break;
  }
  return SettingsPage::OnMessage(message, wParam, lParam);
}

}  // namespace corvane::settings
