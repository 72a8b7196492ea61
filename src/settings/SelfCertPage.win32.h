#pragma once
// The settings window's "Self Signed" page: four sub-pages (domain and SAN names, key and subject
// properties, the CA and the create buttons, the verify log) and the work on certificates; its
// log goes to the certificate log window too (CaLogWindow). Keys are made, and CA and PKCS#12
// files are opened, on a thread of their own: a 4096-bit key takes seconds, a file from
// elsewhere may ask for millions of key derivation rounds, and the tray and the window keep
// answering meanwhile.
// clang-format off
#include <windows.h>
// clang-format on

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/SelfCertForm.h"
#include "core/Outcome.h"
#include "platform/Registry.h"
#include "platform/win32/GdiHandles.win32.h"
#include "settings/SettingsPage.win32.h"
#include "ui/Form.win32.h"
#include "ui/WindowJob.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::settings {

struct SelfCertPageHooks {
  platform::Registry* registry = nullptr;
  std::string keyPath;                  // Software\<exe base name>64\SelfCert
  std::filesystem::path programFolder;  // the certificate folder is bin\certificats below it
  std::vector<std::string> webIpChoices;
  certificates::SecretProtector protect;
  // "Install Certificate in Store": the box's text after an import and whether it failed. Called
  // on the page's worker thread: it reads and checks a file from elsewhere.
  std::function<Outcome(const std::string& file, const std::string& password)> importPfx;
  // "Trust this CA" (trust) and "Remove trust": the CA file's certificate into or out of the
  // current user's trusted roots; the text for the outcome (failed: nothing changed). Called on
  // the page's worker thread: Windows' confirmation box waits for the user's answer there.
  std::function<Outcome(const std::string& caFile, const std::string& password, bool trust)>
      trustCa;
  // Opens a certificate console ("certmgr.msc", "certlm.msc"); failed with the system's reason
  // when it cannot.
  std::function<Outcome(const std::wstring& console)> openConsole;
  std::function<void(HWND control, const std::string& hint)> attachHint;
};

class SelfCertPage final : public SettingsPage {
 public:
  // What a sub-page's handler threw: logged and shown.
  void SubPageError(const std::exception& error) noexcept;
  enum Id : WORD {
    kPager = 300,
    // "Certificate Domain Name"
    kCommonName = 310,
    kClearDomains,
    kKeyPassword,
    kWebIp,
    kCipherFirst,  // six radios
    kSanGrid = kCipherFirst + 6,
    kDomainInfo,
    // " Properties and Certificate Authority "
    kKeyTypeFirst = 330,               // four radios
    kDigestFirst = kKeyTypeFirst + 4,  // nine radios
    kSerialFirst = kDigestFirst + 9,   // two radios
    kCountry = kSerialFirst + 2,
    kOrganization,
    kUnit,
    kAddress,
    kLocality,
    kState,
    kEmail,
    kValidity,
    kClearProperties,
    kPropertiesInfo,
    kFieldsInfo,
    // " Create and Save New Certificate "
    kCaCertFile = 370,
    kSelectCaCert,
    kCaKeyFile,
    kSelectCaKey,
    kCaPassword,
    kCaHint,
    kLoadCa,
    kClearCa,
    kOwnCaLabel,
    kCreateCa,
    kCreateServer,
    kCreateInfo,
    kExternalLog,
    kClearLog,
    kWorking,
    kWorkingText,
    kImportPfx,
    kManageUser,
    kManageMachine,
    kLimitNames,      // "Limit this CA to these names"
    kPermittedNames,  // its list, one name or range a line
    kTrustCa,
    kUntrustCa,
    // "Verify Log"
    kLog = 400,
  };
  static const std::vector<std::wstring>& SubPageCaptions();
  // The outer page holds only the pager; the sub-pages are made as it is.
  static void Build(ui::Form& form);

  explicit SelfCertPage(SelfCertPageHooks hooks);
  ~SelfCertPage() override;

  // Writes the page's values; done as the settings window closes.
  void Save();
  void Closing() override { Save(); }
  // For tests: a certificate is being made.
  bool Busy() const { return busy_; }
  HWND SubPage(int index) const { return subPages_[static_cast<std::size_t>(index)]; }
  void ShowSubPage(int index);
  // The control of that id on whichever sub-page holds it.
  HWND Control(int id) const;
  std::optional<std::string> AskPassword(const std::string& caption);
  std::optional<std::string> ChooseCertificateFile(const std::string& folder);
  void AddLog(const std::string& text);
  const std::filesystem::path& CertificateFolder() const { return folder_; }

 private:
  class SubDialog;
  // The outer page's messages (the pager's notifications), then the sub-pages'.
  void OnInit() override;
  std::optional<INT_PTR> OnNotify(const NMHDR& header) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  INT_PTR OnSubPageMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Command(WORD id, WORD code);
  void Layout();
  void LoadForm();
  certificates::SelfCertForm ReadForm() const;
  void ShowForm(const certificates::SelfCertForm& form);
  std::string Text(int id) const;
  void SetText(int id, const std::string& text);
  int Choice(int first, int count) const;
  void SetChoice(int first, int count, int index);
  std::vector<std::string> SanRows() const;
  void SetSanRows(const std::vector<std::string>& rows);
  bool AskIfEmpty(int passwordId);
  void CreateAuthority();
  void CreateServer();
  void LoadAuthority();
  void ChooseFile(int target);
  void InstallPfx();
  void TrustAuthority(bool trust);
  void OpenConsole(const wchar_t* console);
  // Runs `work` on a thread of its own with the buttons that start work disabled; the closure
  // it returns runs on the page's thread when it is done (an exception is shown as an error).
  void StartJob(std::function<std::function<void()>()> work, const std::string& status);
  void JobDone();
  void ShowError(const std::string& error);
  void ShowSaved(const std::vector<std::filesystem::path>& written, std::string_view message);
  void SetBusy(bool busy, const std::string& status);

  HWND pager_ = nullptr;
  SelfCertPageHooks hooks_;
  std::vector<std::unique_ptr<SubDialog>> subDialogs_;
  std::vector<HWND> subPages_;  // their windows
  std::filesystem::path folder_;
  std::wstring fileFilter_;
  std::unique_ptr<ui::WindowJob<std::function<void()>>> job_;
  bool busy_ = false;
  platform::win32::unique_hbrush yellow_;
};

}  // namespace corvane::settings
