#pragma once
// The main form's logic, free of any window system: the configuration load, the status passes,
// click dispatch and the pop-up refresh. The Win32 main window owns one and forwards its
// events here; everything it must show goes back out through MainFormHost.
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "platform/SystemSeams.h"
#include "presentation/AppearanceStore.h"
#include "presentation/MenuStyleRules.h"
#include "script/ScriptLoad.h"
#include "shell/MainFormHost.h"
#include "shell/ServiceWatch.h"
#include "update/UpdateCheck.h"

namespace corvane {

struct MainFormSeams : platform::SystemSeams {
  // Shows the input prompt: the typed text, or nullopt when the user cancels (the form then
  // abandons the action and reloads). None: prompt variables answer their default value.
  PromptHandler prompt;
};

// What the last status pass found; the splash screen reads it.
struct ServiceStatusTables {
  static constexpr int kSlots = 101;
  int ServiceCount = 0;
  std::array<std::string, kSlots> RunningServiceNames;
  std::array<std::string, kSlots> StoppedServiceNames;
  std::string CurrentHintText;
};

// What the program says before it ends because a prompt of its first load was cancelled;
// `promptName` is the prompt variable's name (empty: not known).
std::string FirstLoadCancelledText(const std::string& promptName);

// The [ScreenWaitMessage] values a load keeps for later (the settings dialog, reloads).
struct ShellIniValues {
  int LongProcessing = 0;
  int LongProcessingScreen = 0;
  std::string ReloadWaitText;
};

enum class TrayMouseButton { Left, Right, Middle };

// What a menu opens with: the appearance values and style sections as they are now, and what
// is wrong with them (shown once the menu has closed).
struct MenuStyleState {
  presentation::AppearanceCache appearance;
  presentation::MenuStyleRules rules;
  std::vector<presentation::StyleProblem> problems;
};

class TMainForm {
 public:
  TMainForm(shell::MainFormHost& host, MainFormSeams seams);
  // Destruction: the timer off, both menus cleared, every list freed, services closed.
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // Creation after the window exists: ReadConfig, then the startup action list (which runs
  // even when the load failed or refused a second instance). A failing startup action is shown
  // in an error box and the rest of its list is skipped; the program runs on.
  void Create();

  // Reads the script into a new model and puts it in place only when the read succeeded: a
  // failed reload shows its error and leaves the menus, services and timer of the last load
  // working. A failed first load ends the program. A failed write of the program INI file's own
  // entries shows one warning and the load goes on with the script it read.
  void ReadConfig();
  void ClearMenus();

  // Status passes: the timer's (sets the tray hint) and the splash screen's (does not).
  void CheckServicesTimerTimer();
  void ResetTimer();
  // A watched service changed state (the system said so): one status pass at once.
  void ServiceStateChanged();
  // The restart timer's tick: starts the services whose restart is due.
  void RestartTimerTimer();
  // A click on a service notice: its log file, or the Services console when it named none.
  // A failure is shown like a failing menu item's.
  void ServiceNoticeClicked(const std::string& logPath);
  // The "Notify me when a service stops" setting is read again (the settings window saved it).
  void ReadNotifySetting();
  // The clock of the restarts' back-off (tests set one of their own); the steady clock otherwise.
  std::function<std::chrono::steady_clock::time_point()> Clock;

  // Click lists: errors are shown by ExceptionMsgBox, a silent abort is ignored.
  void TrayIconMouseDown(TrayMouseButton button);
  void TrayIconDblClick();
  // Runs the item's action; errors are shown by ExceptionMsgBox, a silent abort is ignored.
  void SelectMenuItem(MenuItem& item);
  // Before a pop-up opens: enables action items by CanExecute, fills service captions and
  // sets service glyphs by state.
  void LeftRightClickPopupPopup(PopupMenuModel& menu);
  // The error box: the message, a line break, "[" + class + "] " + the error's message. Errors
  // raised while a box is open (a timer tick, a click) wait for it to close and are shown then,
  // each text once however often it was raised meanwhile.
  void ExceptionMsgBox(const std::string& message, const std::exception& error);

  // Re-reads the appearance values and the style sections for a menu about to open; what cannot
  // be read keeps what the last read found.
  MenuStyleState ReadMenuStyle();
  // Shows each problem that has not been shown since the last load, one box each; a problem
  // that ends the program asks for the end after its box. Returns true when the program ends.
  bool ReportStyleProblems(const std::vector<presentation::StyleProblem>& problems);
  // A highlighted item matched by a message entry: the item now shows that message when it is
  // clicked (until the next load), and the message is the one pending for both menus.
  void BindMessageItem(MenuItem& item, const presentation::PendingMessage& message);
  const presentation::PendingMessage& PendingMessage() const { return pendingMessage_; }
  // A click on a message item: the pending message in its window, or the warning for a kind
  // that is none of FLASH, RTF and PDF.
  void MessageItem();
  // The start-up update check's page: one information box when it offers a newer version.
  void StartupUpdateCheckDone(const update::PageRead& read);
  const presentation::AppearanceCache& Appearance() const { return appearance_; }

  // While a pop-up menu is open its items must stay: the window holds reloads back from just
  // before it opens the menu until the chosen item (if any) has run.
  void MenuOpening() { ++menusOpen_; }
  void MenuClosed();

  // What built-in actions do unless OnBuiltInAction is set. Errors pass on to the action, which
  // wraps them.
  void BuiltInActionExecute(TCvBuiltInAction& action);
  // Runs an action of the current load (click lists, menu items, HTML window calls go through
  // here). A reload asked for while any action runs waits until the outermost one has returned,
  // so that no action object is freed while it executes; errors pass on to the caller.
  void RunAction(TCvAction& action);
  // The reload of "RestartReadConfig": behind the wait screen with the text, at once when
  // nothing holds it back; otherwise held like any reload, and the screen shows when it runs.
  void ReadConfigWithWaitScreen(const std::string& text,
                                shell::WaitScreenFont font = shell::WaitScreenFont::Form);
  // A reload the settings window asks for: behind the wait screen, its text in Tahoma 12 points,
  // when the last load read a LongProcessing other than 0; otherwise a plain ReadConfig.
  void ReloadFromSettings(const std::string& waitText);
  // A reload (or the startup list that follows a cancelled prompt) was asked for while an
  // action ran, a wait pumped messages, a prompt was open or a load was under way, and has not
  // run yet.
  bool ReloadPending() const { return reloadPending_ || startupListPending_; }
  // Runs a held reload, and then the startup list when a cancelled prompt asked for it, once
  // nothing holds them back any more; does nothing otherwise. The end of every action calls it;
  // the message loop calls it too, for reloads asked for inside a wait that no action of this
  // form started.
  void RunPendingReload();
  // The start cycle counter of the last load (1 on every (NumberStart + 1)-th load); 0 before.
  std::int64_t StartCycle() const { return startCycle_; }

  // Built-in actions are handed here by the reader's actions; the shell decides what they do.
  std::function<void(TCvBuiltInAction&)> OnBuiltInAction;

  ScriptModel& Model() { return *model_; }
  const ReaderOutputs& Outputs() const { return model_->outputs; }
  const std::string& ID() const { return id_; }
  bool HoldsMutex() const { return mutexCreated_; }
  int TrayImageIndex() const { return trayImageIndex_; }
  const std::string& TrayHint() const { return trayHint_; }
  const ServiceStatusTables& StatusTables() const { return status_; }
  const ShellIniValues& IniValues() const { return iniValues_; }
  const std::string& InternalVersionText() const { return internalVersionText_; }
  // The double-click guard: set by a double click, cleared only when the settings dialog closes.
  bool DoubleClickGuard = false;
  bool OptionsDialogOpen = false;
  // The settings window has closed: another "Options" may open one, a double click works again.
  void SettingsDialogClosed();
  // What the settings window reads and writes.
  platform::Registry* RegistrySeam() const { return seams_.registry; }
  // The program's own path, as the environment gives it.
  std::string ExecutablePath() const;
  std::string AppearanceKey() const;
  std::string SettingsRootKey() const;
  // The program INI file beside the executable.
  std::string ProgramIni() const;

 private:
  // What the form is in the middle of, innermost last: a cancelled prompt is answered by what
  // asked it.
  enum class Activity { Load, Action, StartupList };
  class ActivityScope;

  void LoadConfiguration();
  void RunAction(TCvAction& action, Activity activity);
  // The startup list, its failure shown and a cancel ignored, as at start-up.
  void RunStartupList();
  // The prompt of every prompt variable of the script: the host's dialog, with reloads held
  // while it is open, and the form's answer to a cancel.
  std::optional<std::string> AskPrompt(const PromptRequest& request);
  void PromptCancelled();
  // A load that did not get a new model in place: the first one ends the program, a reload
  // leaves the last load's model working.
  void LoadFailed(bool firstLoad, std::unique_ptr<ScriptModel>& partial);
  void RunClickList(TCvMultiAction& list);
  void WarnIniNotUpdated(const std::string& iniPath, const std::string& reason);
  void ShowQueuedErrorBox(const std::string& text);
  ScriptSeams MakeScriptSeams(const std::string& fileVersion);
  void ApplyStatusPass(int imageIndex);
  // What a status pass saw, told to the watch; notices it gives are shown.
  void ObserveStates(const std::vector<std::optional<platform::ServiceStatus>>& states);
  void ShowWatchNotice(const WatchNotice& notice);
  // The watch's services after a load, and the system's notifications for the open ones.
  void LoadWatch();
  void ArmRestartTimer();
  // The services of the current load that the action controls, by their place in the list.
  std::vector<std::size_t> ServicesOf(TCvAction& action) const;
  void RequestTermination();
  // A reload now would free objects still in use: an action running, a wait pumping messages
  // (which may sit in code that is not an action of this form), a load under way.
  bool ReloadMustWait() const;
  // Steps that later work fills in; they do nothing yet.
  void ShowOptionsDialog();        // the settings dialog, shown without making it modal
  void WriteAppearanceDefaults();  // the registry's appearance values (certificates: still to come)
  // The program INI file's style sections; `save` runs after each key written.
  void WriteStyleSectionDefaults(IniFile& ini, const std::function<void()>& save);
  // The registry's appearance values at a load: missing ones written, all read into the cache.
  void RefreshAppearance();
  // The first load of a start cycle asks the update page, when the user wants to hear of updates.
  void RunStartupUpdateCheck(std::int64_t startCycle);

  shell::MainFormHost& host_;
  MainFormSeams seams_;
  std::unique_ptr<ScriptModel> model_ = std::make_unique<ScriptModel>();
  int loads_ = 0;
  int menusOpen_ = 0;
  bool errorBoxOpen_ = false;
  std::vector<std::string> queuedErrors_;
  std::string errorOnScreen_;
  std::set<std::string> iniWarningsShown_;
  std::string id_;
  bool mutexCreated_ = false;
  int trayImageIndex_ = -1;
  std::string trayHint_;
  ServiceStatusTables status_;
  ShellIniValues iniValues_;
  std::string internalVersionText_;
  int actionDepth_ = 0;
  bool loading_ = false;
  bool reloadPending_ = false;
  bool startupListPending_ = false;  // after the held reload, the startup list runs again
  int promptsOpen_ = 0;
  std::vector<Activity> activities_;
  bool waitScreenPending_ = false;  // the held reload is to run behind the wait screen
  std::string pendingWaitText_;
  std::string lastCancelledPrompt_;  // the variable name of the last prompt cancelled
  shell::WaitScreenFont pendingWaitFont_ = shell::WaitScreenFont::Form;
  bool terminationRequested_ = false;
  std::int64_t startCycle_ = 0;
  presentation::AppearanceCache appearance_;
  presentation::MenuStyleRules styleRules_;
  std::set<std::string> styleProblemsShown_;
  presentation::PendingMessage pendingMessage_;
  ServiceWatch watch_;
};

}  // namespace corvane
