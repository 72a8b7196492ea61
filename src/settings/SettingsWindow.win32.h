#pragma once
// The settings window: one non-modal window with a tab per page, the appearance pages built from
// their page tables and bound to the dialog's copies of the stored values. Pages of later
// versions are tabs without content yet.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <richedit.h>
// clang-format on

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "autostart/AutoStart.h"
#include "platform/Elevation.h"
#include "platform/HttpClient.h"
#include "platform/NetworkInfo.h"
#include "platform/Registry.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/GdiHandles.win32.h"
#include "presentation/HintBubble.win32.h"
#include "settings/AcmePage.win32.h"
#include "ui/DialogTemplate.win32.h"
#include "settings/AppearancePages.h"
#include "settings/ExternalIpLookup.h"
#include "settings/SchedulerPage.win32.h"
#include "settings/SelfCertPage.win32.h"
#include "settings/UpdatePage.win32.h"

namespace corvane::settings {

using ui::DialogTemplate;

// The operating system's mouse buttons (GetSystemMetrics, SwapMouseButton).
std::unique_ptr<MouseButtons> CreateSystemMouseButtons();

struct SettingsHooks {
  platform::Registry* registry = nullptr;
  std::string appearanceKey;  // Software\<exe base name>64\Custom
  std::string selfCertKey;    // Software\<exe base name>64\SelfCert: the window's size
  MouseButtons* mouseButtons = nullptr;
  MouseButtonSwitch* mouseSwitch = nullptr;  // outlives the window
  // Reloads the configuration after a save or reset, behind a wait screen with the text when the
  // program is set to show one.
  std::function<void(const std::string& waitText)> reload;
  // The window has closed and is destroyed; the owner may free the object afterwards (posted).
  std::function<void()> closed;
  // The about pages' texts.
  std::string fileVersion;         // the executable's FileVersion
  std::string windowsVersionText;  // as the [Options] section has it
  std::string programFolder;       // with its trailing separator: changelog.txt is there
  std::string programIniPath;      // [AboutText] for the "Apps" page
  std::uint32_t proverbSeed = 0;
  // Tests replace the information and error boxes.
  std::function<void(const std::string& text, bool error)> message;
  // "Backup Registry" and "Restore Backup": the settings key, the program's base name for the
  // file name, and (replaced by tests) the file dialogs and the registry editor's start.
  std::string settingsKey;  // Software\<exe base name>64
  std::string exeBaseName;
  std::function<std::optional<std::string>(bool save, const std::string& folder,
                                           const std::string& defaultName)>
      chooseFile;
  std::function<void(const std::string& file)> startRegistryEditor;
  // The update page's questions (Yes/No) and download folder; tests replace them.
  std::function<bool(const std::string& text, bool warning)> ask;
  std::function<std::optional<std::string>(const std::string& start)> chooseFolder;
  std::function<std::unique_ptr<platform::HttpClient>()> updateHttp;
  // Auto-start: the program the task starts, and (replaced by tests) the scheduler and the
  // question about the 32-bit edition's task.
  std::string programPath;
  platform::TaskScheduler* scheduler = nullptr;
  std::function<autostart::Choice(const std::string& text)> ask32;
  // Whether the program is elevated, and its elevated copy for the task; null: the system's
  // (none when `scheduler` is given: that one is asked directly).
  platform::Elevation* elevation = nullptr;
  // A clicked web address of the licence or "Apps" text; by default the shell opens it.
  std::function<void(const std::wstring& address)> openLink;
  // The certificate page's password question, file picker, PFX import and consoles, and how it
  // protects a password it keeps; by default the system's, replaced by tests.
  std::function<std::optional<std::string>(const std::string& caption)> askPassword;
  std::function<std::optional<std::string>(const std::string& folder, const std::wstring& filter)>
      chooseCertFile;
  std::function<std::string(const std::string& file, const std::string& password, bool& error)>
      importPfx;
  std::function<std::string(const std::wstring& console)> openConsole;
  certificates::SecretProtector protectSecret;
  // The "Let's Encrypt" page's hooks, filled with the system's pieces and then handed here:
  // tests replace the ACME backend, the questions, the file prompts and the DNS dialog.
  std::function<void(AcmePageHooks& hooks)> adjustAcme;
  // The "Scheduler" page browses `scheduler` (null: the system's). The wizard and the task
  // properties editor come through these; true when they registered something. Tests replace
  // the page's Yes/No warnings and its one-line questions (folder names, target computer).
  std::function<bool(platform::TaskScheduler&, const std::string& folder)> newTask;
  std::function<bool(platform::TaskScheduler&, const std::string& folder,
                     const std::string& taskName)>
      editTask;
  std::function<bool(const std::string& text)> confirm;
  std::function<std::optional<std::string>(const std::string& caption, const std::string& text,
                                           const std::string& proposed)>
      askText;
};

class SettingsWindow {
 public:
  // What a page's handler threw, in the page's own words (the window procedure calls it).
  void OnHandlerError(const std::exception& error);
  static constexpr const wchar_t* kTitle = L"Corvane";
  // The pages in tab order.
  static const std::vector<std::wstring>& PageCaptions();

  SettingsWindow(HINSTANCE instance, HWND owner, SettingsHooks hooks);
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND Tabs() const { return tabs_; }
  // The page window of a tab, by its caption; null for an unknown caption.
  HWND Page(const std::wstring& caption) const;
  void ShowPage(int index);
  // The control of a page control's menu half (for a radio: the button of that code); 0 if none.
  int ControlId(const std::wstring& page, std::string_view caption, bool left,
                std::uint32_t code = 0, bool commandButton = false) const;
  int CommandId(PageCommand command) const;
  const DialogCopies& Copies() const { return copies_; }
  // The about page's network parts, for tests: the list's rows, the external IP text, and the
  // interface window for a row (modal: it returns when the window closes).
  int InterfaceRows() const;
  std::string ExternalIpShown() const;
  void OpenInterface(int row) { ShowInterface(row); }
  UpdatePage* Update() const { return updatePage_.get(); }
  SelfCertPage* SelfCert() const { return selfCertPage_.get(); }
  AcmePage* Acme() const { return acmePage_.get(); }
  SchedulerPage* Scheduler() const { return schedulerPage_.get(); }
  // Control ids of the about pages.
  enum AboutId : WORD {
    kVersionLabel = 200,
    kWindowsLabel,
    kProverbLabel,
    kExternalIp,
    kInterfaceList,
    kWhatsNewText,
    kLicenceText,
    kAppsText,
    kLogo,
  };
  // The options page's backup buttons and update notification box.
  enum OptionsId : WORD { kBackupRegistry = 230, kRestoreBackup, kNotifyUpdates, kAutoStart };
  // The "Let's Encrypt" page's OpenSSL check.
  enum LetsEncryptId : WORD { kVerifyOpenSsl = 240 };
  // True while the window stands; after WM_CLOSE it is destroyed.
  bool Open() const { return window_ != nullptr; }

 private:
  enum class Role { Swatch, Font, Radio, Check, Spin, Edit, Browse, Command, MouseCheck };
  struct Binding {
    Role role;
    const PageControl* control = nullptr;
    bool left = false;
    std::uint32_t code = 0;
    PageCommand command = PageCommand::SaveCustom;
    int page = 0;
  };

  INT_PTR OnFrameMessage(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

  void CreatePages(HINSTANCE instance);
  void BuildAppearancePage(class DialogTemplate& layout, const PageDefinition& page, int pageIndex);
  void BuildOptionsExtras(class DialogTemplate& layout, int pageIndex);
  void BuildAboutPage(class DialogTemplate& layout, const std::wstring& caption);
  void FillAboutPages();
  void AttachHints();
  void DisplayData();
  void RefreshTraffic();
  void CopyExternalIp();
  BOOL OpenLink(const ENLINK& notice);
  void BackupOrRestore(bool backup);
  void CreateUpdatePage();
  void CreateSelfCertPage(HINSTANCE instance);
  void CreateAcmePage();
  void CreateSchedulerPage();
  autostart::AutoStartSeams AutoStartSeams();
  void AutoStartClick(HWND page);
  void ShowInterface(int row);
  WORD Bind(Binding binding);
  void Refresh();
  void OnCommand(HWND page, WORD id, WORD code);
  void RunCommand(PageCommand command);
  void ChooseColour(HWND page, const Binding& binding);
  void ChooseFontFor(HWND page, const Binding& binding);
  void BrowsePicture(HWND page, const Binding& binding);
  void Message(const std::string& text, bool error);
  void Close();
  void RestorePlacement();
  void StorePlacement();
  HBRUSH PageBrush(HWND page);
  std::string NameOf(const Binding& binding) const;

  SettingsHooks hooks_;
  HWND window_ = nullptr;
  HWND tabs_ = nullptr;
  std::vector<HWND> pages_;
  std::vector<COLORREF> pageColours_;
  std::vector<platform::win32::unique_hbrush> pageBrushes_;
  std::map<WORD, Binding> bindings_;
  WORD nextId_ = 1000;
  DialogCopies copies_;
  bool refreshing_ = false;
  COLORREF customColours_[16] = {};
  platform::win32::unique_hfont versionFont_, windowsFont_, proverbFont_, whatsNewFont_;
  presentation::HintBubble hints_;
  // The about page's network parts; they post their news to the window from their own threads.
  std::unique_ptr<platform::NetworkInfo> network_;
  std::unique_ptr<platform::NetworkChangeSubscription> networkWatch_;
  platform::NetworkSnapshot snapshot_;
  std::unique_ptr<platform::HttpClient> http_;
  std::unique_ptr<ExternalIpLookup> ipLookup_;
  // What the lookup's thread delivers, and where; shared with the thread, which may outlive us.
  struct IpState {
    std::mutex mutex;
    std::string text = kServiceIpNotAvailable;
    HWND target = nullptr;
  };
  std::shared_ptr<IpState> ipState_ = std::make_shared<IpState>();
  std::vector<bool> boldRows_;
  platform::win32::unique_hfont boldListFont_;
  platform::win32::unique_himagelist routeMarker_;
  std::unique_ptr<UpdatePage> updatePage_;
  std::unique_ptr<SelfCertPage> selfCertPage_;
  std::unique_ptr<AcmePage> acmePage_;
  std::unique_ptr<SchedulerPage> schedulerPage_;
  std::unique_ptr<platform::Elevation> elevation_;
  bool autoStartBusy_ = false, closeAfterAutoStart_ = false;
  std::unique_ptr<platform::TaskScheduler> scheduler_;  // image 0 marks the default route's row
};

}  // namespace corvane::settings
