#pragma once
// The settings window: one non-modal window with a tab per page; each page is an object of its
// own (settings/*Page.win32.h) that the frame makes from its arguments, as its page table says.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autostart/AutoStart.h"
#include "core/Outcome.h"
#include "platform/Elevation.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/GdiHandles.win32.h"
#include "presentation/HintBubble.win32.h"
#include "settings/AboutPage.win32.h"
#include "settings/AcmePage.win32.h"
#include "settings/AppearancePages.h"
#include "settings/CustomPage.win32.h"
#include "settings/SchedulerPage.win32.h"
#include "settings/SelfCertPage.win32.h"
#include "settings/SettingsPage.win32.h"
#include "settings/UpdatePage.win32.h"
#include "ui/Dialog.win32.h"
#include "ui/SystemDialogs.win32.h"

namespace corvane::settings {

// Where the window's placement (Left, Top, Width, Height) is kept between openings, under
// HKEY_CURRENT_USER: the scheduler's form store, named for the program and the window's class.
inline constexpr char kFormPlacementKey[] =
    "Software\\ReRudodorevo\\Task Scheduler\\Corvane\\TAboutDiag";

// The operating system's mouse buttons (GetSystemMetrics, SwapMouseButton).
std::unique_ptr<MouseButtons> CreateSystemMouseButtons();

// What the window is made from: where the settings live, what the about pages show, and the
// seams a test replaces. The boxes and choosers come through `dialogs`.
struct SettingsWindowArgs {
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
  std::string productVersion;      // and its ProductVersion
  std::string windowsVersionText;  // as the [Options] section has it
  std::string programFolder;       // with its trailing separator: changelog.txt is there
  std::string programIniPath;      // [AboutText] for the "Apps" page
  std::uint32_t proverbSeed = 0;
  // Every box, question and chooser of the window and its pages; null: the system's.
  ui::SystemDialogs* dialogs = nullptr;
  // "Backup Registry" and "Restore Backup": the settings key, the program's base name for the
  // file name, and (replaced by tests) the registry editor's start.
  std::string settingsKey;  // Software\<exe base name>64
  std::string exeBaseName;
  std::function<void(const std::string& file)> startRegistryEditor;
  // The update page's HTTP client; tests put a local server behind it.
  std::function<std::unique_ptr<platform::HttpClient>()> updateHttp;
  // Auto-start: the program the task starts, and (replaced by tests) the scheduler.
  std::string programPath;
  platform::TaskScheduler* scheduler = nullptr;
  // Whether the program is elevated, and its elevated copy for the task; null: the system's
  // (none when `scheduler` is given: that one is asked directly).
  platform::Elevation* elevation = nullptr;
  // A clicked web address of the licence or "Apps" text; by default the shell opens it.
  std::function<void(const std::wstring& address)> openLink;
  // The certificate page's PFX import and consoles, and how it protects a password it keeps; by
  // default the system's, replaced by tests.
  std::function<Outcome(const std::string& file, const std::string& password)> importPfx;
  // "Trust this CA" and "Remove trust"; by default the current user's trusted roots.
  std::function<Outcome(const std::string& caFile, const std::string& password, bool trust)>
      trustCa;
  std::function<Outcome(const std::wstring& console)> openConsole;
  certificates::SecretProtector protectSecret;
  // The "Let's Encrypt" page's hooks, filled with the system's pieces and then handed here:
  // tests replace the ACME backend and the DNS dialog.
  std::function<void(AcmePageHooks& hooks)> adjustAcme;
  // The "Scheduler" page browses `scheduler` (null: the system's). The wizard and the task
  // properties editor come through these; true when they registered something.
  std::function<bool(platform::TaskScheduler&, const std::string& folder)> newTask;
  std::function<bool(platform::TaskScheduler&, const std::string& folder,
                     const std::string& taskName)>
      editTask;
};

// The tab frame: a modeless dialog (it gets its keys through the thread's message loop) with one
// page per tab, each a child dialog made from the window's arguments, as the page table says.
class SettingsWindow final : public ui::Dialog {
 public:
  static constexpr const wchar_t* kTitle = L"Corvane";

  SettingsWindow(HINSTANCE instance, HWND owner, SettingsWindowArgs args);
  ~SettingsWindow() override;

  // What the frame's handler threw, over the window.
  void OnHandlerError(const std::exception& error) noexcept override;

  HWND Tabs() const { return tabs_; }
  HWND Page(PageId page) const {
    const auto& made = pages_[static_cast<std::size_t>(page)];
    return made ? made->Handle() : nullptr;
  }
  void ShowPage(PageId page);
  // The control of a look page's control for a menu half (for a radio: the button of that
  // code); 0 if none.
  int ControlId(PageId page, std::string_view caption, bool left, std::uint32_t code = 0) const;
  // The button of a look page's command (the first page that has it); 0 if none.
  int CommandId(PageCommand command) const;
  const DialogCopies& Copies() const { return custom_.copies; }
  AboutPage* About() const { return PageObject<AboutPage>(PageId::About); }
  // The about page's network parts, for tests: the list's rows, the external IP text, and the
  // interface window for a row (modal: it returns when the window closes).
  int InterfaceRows() const { return About()->InterfaceRows(); }
  std::string ExternalIpShown() const { return About()->ExternalIpShown(); }
  void OpenInterface(int row) { About()->ShowInterface(row); }
  UpdatePage* Update() const { return PageObject<UpdatePage>(PageId::Update); }
  SelfCertPage* SelfCert() const { return PageObject<SelfCertPage>(PageId::SelfSigned); }
  AcmePage* Acme() const { return PageObject<AcmePage>(PageId::LetsEncrypt); }
  SchedulerPage* Scheduler() const { return PageObject<SchedulerPage>(PageId::Scheduler); }
  // The pages' control ids, as tests name them.
  using enum AboutId;
  using enum OptionsId;
  using enum LetsEncryptId;
  // True while the window stands; after WM_CLOSE it is destroyed.
  bool Open() const { return Handle() != nullptr; }

 private:
  // A tab: its caption and colour, how its page is laid out, and how its object is made.
  struct PageEntry;
  static const std::array<PageEntry, kPageCount>& PageTable();

  template <typename T>
  T* PageObject(PageId page) const {
    return static_cast<T*>(pages_[static_cast<std::size_t>(page)].get());
  }

  std::optional<INT_PTR> OnNotify(const NMHDR& header) override;
  void OnClose() override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  void CreatePages();
  std::unique_ptr<SettingsPage> MakeAboutPage(PageId id, CustomPage::Bindings bindings);
  std::unique_ptr<SettingsPage> MakeTextPage(PageId id, CustomPage::Bindings bindings);
  std::unique_ptr<SettingsPage> MakeUpdatePage(PageId id, CustomPage::Bindings bindings);
  std::unique_ptr<SettingsPage> MakeOptionsPage(PageId id, CustomPage::Bindings bindings);
  std::unique_ptr<SettingsPage> MakeCustomPage(PageId id, CustomPage::Bindings bindings);
  std::unique_ptr<SettingsPage> MakeSchedulerPage(PageId id, CustomPage::Bindings bindings);
  std::unique_ptr<SettingsPage> MakeSelfCertPage(PageId id, CustomPage::Bindings bindings);
  std::unique_ptr<SettingsPage> MakeAcmePage(PageId id, CustomPage::Bindings bindings);
  void Message(const std::string& text, bool error);
  void Close();
  void RestorePlacement();
  void MakeTabIcons();
  // The client area's size in pixels; then the window within its monitor's work area; then the
  // tabs over the client area and the pages below the tabs, scrolling where they do not fit.
  void SizeClientTo(int width, int height);
  void FitToWorkArea();
  void Layout();
  void StorePlacement();

  SettingsWindowArgs args_;
  std::unique_ptr<ui::SystemDialogs> ownDialogs_;  // when none were given
  ui::SystemDialogs* dialogs_ = nullptr;
  presentation::HintBubble hints_;
  CustomPagesState custom_;
  HWND tabs_ = nullptr;
  // Each tab's page object, its laid-out size in pixels and its colour, in the order of PageId.
  std::array<std::unique_ptr<SettingsPage>, kPageCount> pages_;
  std::array<SIZE, kPageCount> pageSizes_{};
  std::array<platform::win32::unique_hbrush, kPageCount> pageBrushes_;
  platform::win32::unique_himagelist tabIcons_;
};

}  // namespace corvane::settings
