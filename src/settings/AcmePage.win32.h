#pragma once
// The settings window's "Let's Encrypt" page: orders a certificate from an ACME authority
// (Let's Encrypt's staging or production directory, or the one the registry names), answers its
// challenges (the http-01 responder, the DNS dialog), shows and saves the certificate, revokes
// one. Key generation and every request run on a worker thread; the worker's questions (key
// passwords, the DNS dialog) and news come back to the window's thread, so the window answers
// throughout.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "certificates/acme/AcmePage.h"
#include "core/BackgroundJobs.h"
#include "platform/Registry.h"
#include "platform/win32/GdiHandles.win32.h"
#include "settings/DnsDialog.win32.h"
#include "settings/SettingsPage.win32.h"
#include "ui/Form.win32.h"
#include "ui/WindowJob.win32.h"

namespace corvane::settings {

// What the page needs of the ACME pieces; SystemAcmeBackend gives the real ones.
struct AcmeBackend {
  // `trustedRoots`: PEM roots trusted besides the system's (empty: the system's only).
  std::function<std::unique_ptr<certificates::acme::AcmeSession>(
      const std::string& directoryUrl, const std::string& trustedRoots, std::stop_token stop)>
      openSession;
  // Starts listening; throws (the port is taken, no right to bind it) when it cannot.
  std::function<std::unique_ptr<certificates::acme::HttpChallengeServer>(
      std::uint16_t port, std::function<void(const std::string& line)> log)>
      openResponder;
  // A new RSA key as PEM, encrypted with the password (in clear when it is empty).
  std::function<std::string(int bits, const std::string& password)> generateKey;
  // The text that ends an operation, by the order's status.
  std::function<std::string(certificates::acme::OrderStatus status, const std::string& orderUrl)>
      statusMessage;
};
// The ACME client over WinHTTP, the ChallengeResponder, the client's key generator and texts
// (settings/AcmeSystemSession.win32.cpp); a build without the client gets one that says so.
AcmeBackend SystemAcmeBackend();

struct AcmePageHooks {
  platform::Registry* registry = nullptr;
  std::string settingsKey;          // Software\<exe base name>64: its Acme key is read
  std::filesystem::path keyFolder;  // LOCALAPPDATA\Corvane\acme
  // The DNS dialog: true when the user says the record is in place ("Done").
  std::function<bool(const std::string& domain, const std::string& digest)> dnsDialog;
  std::function<void(HWND control, const std::string& hint)> attachHint;
  AcmeBackend backend;
};

class AcmePage final : public SettingsPage {
 public:
  enum Id : WORD {
    kDomain = 500,
    kContact,
    kAltNames,
    kMode,
    kRegister,
    kFinalize,
    kUnregister,
    kLoad,
    kSave,
    kHttp,
    kDns,
    kInitAccount,
    kRenew,
    kMemo,
    kLog,
    kWorking,
    kWorkingText,
  };
  // The DNS dialog's edits.
  using enum DnsDialog::Id;
  static constexpr std::uint16_t kDefaultHttpPort = 80;
  // The Verify OpenSSL button keeps the settings window's id, and its handler there.
  static void Build(ui::Form& form, WORD verifyOpenSslId);
  static std::string HelpText();

  explicit AcmePage(AcmePageHooks hooks);
  ~AcmePage() override;

  // The window closes: the responder stops listening, a running operation is told to stop.
  void Closing() override;

  HWND Control(int id) const { return Item(id); }
  // For tests.
  bool Busy() const { return busy_; }
  bool Listening() const { return responder_ != nullptr; }
  const certificates::acme::ChallengeTable& Challenges() const { return challenges_; }
  const std::string& OrderUrl() const { return orderUrl_; }
  bool HasAccountKey() const { return !accountKey_.empty(); }
  bool HasDomainKey() const { return !domainKey_.empty(); }

 private:
  struct Shared;
  class Bridge;
  enum class Operation { Register, Finalize, Unregister };
  // What an operation's worker hands back: the order as it stands, or why it failed.
  struct OperationResult {
    Operation operation;
    certificates::acme::AcmeOutcome outcome;
    std::optional<std::string> error;
  };
  void OnInit() override;
  bool OnCommand(int id, int code) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Command(WORD id, WORD code);
  void Layout();
  std::string Text(int id) const;
  void SetText(int id, const std::string& text);
  void AddLog(const std::string& line);
  void Error(const std::string& text);
  // A box of this page: an error shows the warning sign.
  void Notify(const std::string& text, bool error);
  std::optional<std::string> AskPassword(const std::string& caption, const std::string& prompt);
  std::optional<std::string> ChooseFile(bool save, const wchar_t* title, const wchar_t* name);
  void SetBusy(bool busy, const std::string& status);
  certificates::acme::AcmeRequest ReadRequest() const;
  void Start(Operation operation);
  void Finished(const OperationResult& result);
  void InitializeAccount();
  void SaveCertificate();
  void LoadCertificate();
  std::uint16_t HttpPort() const;
  // The worker's questions and news, on the window's thread.
  bool OnHttpChallenge(const std::string& domain, const certificates::acme::Challenge& challenge);
  bool OnDnsChallenge(const std::string& domain, const std::string& digest);
  void OnCertificate(const std::string& pem);

  AcmePageHooks hooks_;
  std::shared_ptr<Shared> shared_;
  // The running operation and key generation: they report through `shared_` while the page is
  // there, and the program's exit waits for them.
  std::unique_ptr<ui::WindowJob<OperationResult>> operationJob_;
  std::unique_ptr<ui::WindowJob<bool>> keyJob_;
  std::shared_ptr<certificates::acme::AcmeOperations> operations_;
  std::string operationsUrl_;  // the directory operations_ talks to
  std::string operationsRoots_;  // and the roots it trusts besides the system's
  std::unique_ptr<certificates::acme::HttpChallengeServer> responder_;
  certificates::acme::ChallengeTable challenges_;
  std::string orderUrl_;
  std::string accountKey_, domainKey_;
  bool busy_ = false;
  bool finalizeAllowed_ = false;
  bool closed_ = false;
  platform::win32::unique_hfont logFont_;
  platform::win32::unique_hbrush logBrush_;
};

}  // namespace corvane::settings
