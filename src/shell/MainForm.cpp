#include "shell/MainForm.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "actions/ActionContext.h"
#include "actions/Process.h"
#include "certificates/SelfCertForm.h"
#include "core/Abort.h"
#include "core/AsciiText.h"
#include "core/CommonFunctions.h"
#include "core/Exceptions.h"
#include "core/LogTail.h"
#include "core/TextFile.h"
#include "platform/SystemMessages.h"
#include "presentation/AppearanceStore.h"
#include "presentation/MenuStyleRules.h"
#include "presentation/MessageItem.h"
#include "presentation/StyleSections.h"
#include "script/ScriptText.h"
#include "shell/Startup.h"
#include "shell/StatusMonitor.h"
#include "shell/TrayProtocol.h"
#include "update/UpdateSettings.h"

namespace corvane {

namespace {

constexpr const char* kWaitSection = "ScreenWaitMessage";
constexpr const char* kTimerSection = "Timer";
constexpr const char* kOptionsSection = "Options";
constexpr const char* kModeText = "64 Bits";
constexpr const char* kBuildText = "Release";

struct ShellDefault {
  const char* section;
  const char* key;
  const char* value;
  bool digitsOnly;  // rewritten with the default when the stored text is not a plain number
};

// In the order they are written: a first start leaves the file in this order.
constexpr ShellDefault kWaitDefaults[] = {
    {kWaitSection, "TitleApplication", "Corvane", false},
    {kWaitSection, "ServicesStatus1", "Start Services", false},
    {kWaitSection, "ServicesStatus2", "Services Started", false},
    {kWaitSection, "WaitMessage1", "To Be Patient !", false},
    {kWaitSection, "WaitMessage2", "Ready !", false},
    {kWaitSection, "WaitMessage3", "Warning !", false},
    {kWaitSection, "WaitRestartReadConfig", "Update settings !", false},
    {kWaitSection, "LongProcessing", "0", true},
    {kWaitSection, "LongProcessingScreen", "0", true},
};
constexpr ShellDefault kNumberStart{kTimerSection, "NumberStart", "3", true};
constexpr ShellDefault kCountStart{kTimerSection, "CountStart", "0", true};

}  // namespace

std::string FirstLoadCancelledText(const std::string& promptName) {
  const std::string what =
      promptName.empty()
          ? std::string("A value the configuration file asks for")
          : "The value of \"" + promptName + "\" that the configuration file asks for";
  return what +
         " was not given (its prompt was cancelled), so the configuration could not be loaded "
         "and Corvane ends now.\r\nStart Corvane again and answer the prompt to use it.";
}

namespace {

constexpr const char* kTextKeyWarning =
    "A syntax error has occurred.\rVerify that the TextKey index is identical to the menu item.\r"
    "The description must be identical.\rClick Ok to continue and skip this error.";

// The program's own entries in its INI file are bookkeeping: when the file cannot be written
// (read-only, a folder without write rights, held open by an editor) the load goes on with what
// is in memory, and the first failure is kept to be shown once.
class BookkeepingSaver {
 public:
  explicit BookkeepingSaver(IniFile& ini) : ini_(ini) {}
  void Save() {
    if (failure_) return;
    try {
      ini_.Save();
    } catch (const EFileError& e) {
      failure_ = e.what();
    }
  }
  void Tidy(const std::string& path) {
    if (failure_) return;
    try {
      TidyIniFile(path);
    } catch (const EFileError& e) {
      failure_ = e.what();
    }
  }
  const std::optional<std::string>& Failure() const { return failure_; }

 private:
  IniFile& ini_;
  std::optional<std::string> failure_;
};

void WriteMissingDefault(IniFile& ini, BookkeepingSaver& saver, const ShellDefault& entry) {
  if (ini.ValueExists(entry.section, entry.key)) return;
  ini.WriteString(entry.section, entry.key, entry.value);
  saver.Save();
}

// Empty text counts as digits: an empty value reads as its fallback anyway.
void CheckDigits(IniFile& ini, BookkeepingSaver& saver, const ShellDefault& entry) {
  if (IsAllDigits(ini.ReadString(entry.section, entry.key, ""))) return;
  ini.WriteString(entry.section, entry.key, entry.value);
  saver.Save();
}

void WriteShellDefaults(IniFile& ini, BookkeepingSaver& saver) {
  for (const ShellDefault& entry : kWaitDefaults) {
    WriteMissingDefault(ini, saver, entry);
    if (entry.digitsOnly) CheckDigits(ini, saver, entry);
  }
  WriteMissingDefault(ini, saver, kNumberStart);
  WriteMissingDefault(ini, saver, kCountStart);
  CheckDigits(ini, saver, kNumberStart);
  CheckDigits(ini, saver, kCountStart);
}

// Counts loads from 1 to NumberStart + 1 and starts again; the caller runs the update check
// when it is 1.
std::int64_t AdvanceStartCycle(IniFile& ini, BookkeepingSaver& saver) {
  const std::int64_t numberStart = ini.ReadInteger(kTimerSection, "NumberStart", 3);
  // 64 bits: a stored count at the 32-bit limit must not overflow when one is added.
  const std::int64_t cycle = std::int64_t{ini.ReadInteger(kTimerSection, "CountStart", 0)} + 1;
  ini.WriteString(kTimerSection, "CountStart", std::to_string(cycle));
  saver.Save();
  if (numberStart < cycle) {
    ini.WriteInteger(kTimerSection, "CountStart", 0);
    saver.Save();
  }
  return cycle;
}

int GlyphForState(std::uint32_t state, const ReaderOutputs& outputs) {
  namespace ss = platform::service_state;
  switch (state) {
    case ss::kStopped:
      return outputs.ServiceGlyphStopped;
    case ss::kRunning:
      return outputs.ServiceGlyphRunning;
    case ss::kPaused:
      return outputs.ServiceGlyphPaused;
    default:
      return -1;
  }
}

void RefreshMenuItems(MenuItem& parent, const ReaderOutputs& outputs) {
  for (auto& child : parent.Children) {
    MenuItem& item = *child;
    if (item.Children.empty()) {
      if (TCvAction* action = item.Action()) item.Enabled = action->CanExecute();
    }
    // A service submenu whose section gave no items is still the service's submenu: it gets the
    // caption and the glyph too, and it is never taken for an action item.
    if (item.Kind == MenuItemKind::ServiceSubMenu) {
      TCvService* service = item.Service();
      if (service && service->Active()) {
        if (item.Caption.empty()) item.Caption = service->DisplayName();
        item.ImageIndex = GlyphForState(service->CurrentState(), outputs);
      }
    }
    if (!item.Children.empty()) RefreshMenuItems(item, outputs);
  }
}

}  // namespace

class TMainForm::ActivityScope {
 public:
  ActivityScope(TMainForm& form, Activity activity) : form_(form) {
    form_.activities_.push_back(activity);
  }
  ~ActivityScope() { form_.activities_.pop_back(); }
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;

 private:
  TMainForm& form_;
};

namespace {

// The services a run of `action` controls, nested lists included.
void CollectServices(TCvAction& action, std::vector<const TCvService*>& out) {
  if (action.Kind() == ActionKind::Service) {
    if (const TCvService* service = static_cast<TCvServiceAction&>(action).Service)
      out.push_back(service);
  } else if (action.Kind() == ActionKind::Multi) {
    auto& list = static_cast<TCvMultiAction&>(action);
    for (int i = 0; i < list.Count(); ++i) CollectServices(list.GetItems(i), out);
  }
}

std::uint32_t ErrorCodeOf(const std::exception& error) {
  if (const auto* e = dynamic_cast<const EServiceException*>(&error)) return e->ErrorCode();
  if (const auto* e = dynamic_cast<const EOSError*>(&error)) return e->ErrorCode();
  return 0;
}

}  // namespace

TMainForm::TMainForm(shell::MainFormHost& host, MainFormSeams seams)
    : host_(host),
      seams_(std::move(seams)),
      watch_(ServiceWatch::Seams{
          [this] { return Clock ? Clock() : std::chrono::steady_clock::now(); },
          [](std::uint32_t code) { return platform::SystemErrorMessage(code); },
          // Whether the user may start a service shows when the start is refused.
          {}}) {}

TMainForm::~TMainForm() {
  try {
    host_.SetStatusTimer(false, model_->checkServicesTimer.IntervalMs);
  } catch (...) {
    // The window may be on its way out; nothing more can be done about its timer here.
  }
  try {
    // No notification may come for a service object that is about to go.
    host_.WatchServices({});
    host_.SetRestartTimer(false, 0);
  } catch (...) {
  }
  ClearMenus();
  model_->doubleClickAction.Clear();
  model_->leftClickAction.Clear();
  model_->rightClickAction.Clear();
  model_->startupAction.Clear();
  model_->htmlActions.Clear();
  model_->variables.clear();
  model_->services.clear();  // open services close their handles
}

void TMainForm::Create() {
  ReadConfig();
  // The registry values are the menus' look: without them the program still works.
  try {
    WriteAppearanceDefaults();
  } catch (const std::exception& e) {
    ExceptionMsgBox("Could not write the menu appearance settings", e);
  }
  // Runs even after a failed load or a refused second instance, with what the reader got to.
  RunStartupList();
}

void TMainForm::RunStartupList() {
  // One failed service must not take the whole manager down at logon: the failure is shown like
  // a failing menu item's and the program runs on.
  try {
    RunAction(model_->startupAction, Activity::StartupList);
  } catch (const EAbort&) {
    // A cancelled prompt: nothing to report.
  } catch (const std::exception& e) {
    ExceptionMsgBox("Could not execute startup action (internal error)", e);
  }
}

std::string TMainForm::AppearanceKey() const {
  if (!seams_.environment) return {};
  return presentation::AppearanceKeyPath(seams_.environment->ExecutablePath());
}

std::string TMainForm::ExecutablePath() const {
  return seams_.environment ? seams_.environment->ExecutablePath() : std::string();
}

std::string TMainForm::SettingsRootKey() const {
  const std::string custom = AppearanceKey();
  return custom.substr(0, custom.rfind('\\'));
}

std::string TMainForm::ProgramIni() const {
  if (!seams_.environment) return {};
  return ProgramIniPath(seams_.environment->ExecutablePath());
}

void TMainForm::ShowOptionsDialog() {
  OptionsDialogOpen = true;
  host_.ShowSettingsDialog();
}

void TMainForm::SettingsDialogClosed() {
  OptionsDialogOpen = false;
  DoubleClickGuard = false;
  ReadNotifySetting();
}

void TMainForm::ReadNotifySetting() {
  if (seams_.registry && seams_.environment)
    watch_.SetNotify(presentation::GetNotifyServiceStop(*seams_.registry, AppearanceKey()));
}

void TMainForm::WriteAppearanceDefaults() {
  if (!seams_.registry || !seams_.environment) return;
  presentation::EnsureAppearanceDefaults(*seams_.registry, AppearanceKey());
  certificates::EnsureSelfCertDefaults(*seams_.registry,
                                       certificates::SelfCertKeyPath(SettingsRootKey()));
}

void TMainForm::RefreshAppearance() {
  if (!seams_.registry || !seams_.environment) return;
  // A registry that refuses is reported once, by the creation's own write; the menus then draw
  // from what the cache holds.
  try {
    presentation::EnsureAppearanceDefaults(*seams_.registry, AppearanceKey());
    certificates::EnsureSelfCertDefaults(*seams_.registry,
                                         certificates::SelfCertKeyPath(SettingsRootKey()));
    presentation::LoadAppearance(*seams_.registry, AppearanceKey(), appearance_);
  } catch (const std::exception&) {
  }
}

MenuStyleState TMainForm::ReadMenuStyle() {
  MenuStyleState state{appearance_, styleRules_, {}};
  if (seams_.registry && seams_.environment) {
    try {
      if (presentation::LoadAppearance(*seams_.registry, AppearanceKey(), state.appearance))
        appearance_ = state.appearance;
    } catch (const std::exception&) {
      state.appearance = appearance_;
    }
  }
  if (seams_.environment) {
    try {
      const IniFile ini(ProgramIniPath(seams_.environment->ExecutablePath()));
      if (ini.ReadState() != FileReadState::Unreadable) {
        state.rules = presentation::ReadMenuStyleRules(ini, state.problems);
        styleRules_ = state.rules;
      }
    } catch (const std::exception& e) {
      state.problems.push_back({e.what(), false});
    }
  }
  return state;
}

bool TMainForm::ReportStyleProblems(const std::vector<presentation::StyleProblem>& problems) {
  for (const presentation::StyleProblem& problem : problems) {
    if (styleProblemsShown_.insert(problem.text).second) ShowQueuedErrorBox(problem.text);
    if (problem.terminates) {
      RequestTermination();
      return true;
    }
  }
  return false;
}

void TMainForm::BindMessageItem(MenuItem& item, const presentation::PendingMessage& message) {
  pendingMessage_ = message;
  item.ShowsMessage = true;
}

void TMainForm::WriteStyleSectionDefaults(IniFile& ini, const std::function<void()>& save) {
  presentation::WriteStyleSectionDefaults(ini, save);
}

void TMainForm::RequestTermination() {
  terminationRequested_ = true;
  host_.RequestTermination();
}

bool TMainForm::ReloadMustWait() const {
  return actionDepth_ > 0 || loading_ || menusOpen_ > 0 || promptsOpen_ > 0 ||
         ActionWaitsInProgress() > 0;
}

std::optional<std::string> TMainForm::AskPrompt(const PromptRequest& request) {
  std::optional<std::string> answer;
  // The dialog's modal loop goes on handling clicks and ticks: a reload asked for meanwhile
  // must not free the variable that is asking.
  ++promptsOpen_;
  try {
    answer = seams_.prompt(request);
  } catch (...) {
    --promptsOpen_;
    throw;
  }
  --promptsOpen_;
  if (!answer) {
    lastCancelledPrompt_ = request.name;
    PromptCancelled();
  }
  return answer;
}

void TMainForm::PromptCancelled() {
  // The prompt's variable then throws EAbort and the action that asked ends silently. The fresh
  // start a cancel stands for (the configuration read again, the startup list run again) comes
  // only once that action has unwound: a reload now would free it under its own feet.
  const Activity origin = activities_.empty() ? Activity::Action : activities_.back();
  switch (origin) {
    case Activity::Load:
      // The read that asked is abandoned and the last load's model stays. Reading again would
      // only ask the same question again.
      break;
    case Activity::StartupList:
      // The configuration was read just before this list ran; running it again would ask again,
      // and again after every cancel.
      break;
    case Activity::Action:
      reloadPending_ = true;
      startupListPending_ = true;
      break;
  }
}

void TMainForm::ReadConfig() {
  if (ReloadMustWait()) {
    // Reloading now would free the action that asked for it (or one waiting further up the
    // stack) while it still runs; the reload happens as soon as nothing holds it back.
    reloadPending_ = true;
    return;
  }
  do {
    reloadPending_ = false;
    waitScreenPending_ = false;
    loading_ = true;
    try {
      ActivityScope activity(*this, Activity::Load);
      LoadConfiguration();
    } catch (...) {
      loading_ = false;
      throw;
    }
    loading_ = false;
  } while (reloadPending_ && !terminationRequested_);
}

ScriptSeams TMainForm::MakeScriptSeams(const std::string& fileVersion) {
  ScriptSeams seams;
  static_cast<platform::SystemSeams&>(seams) = seams_;
  if (seams_.prompt)
    seams.prompt = [this](const PromptRequest& request) { return AskPrompt(request); };
  seams.fileVersion = fileVersion;
  seams.onBuiltInAction = [this](TCvBuiltInAction& action) {
    if (OnBuiltInAction)
      OnBuiltInAction(action);
    else
      BuiltInActionExecute(action);
  };
  seams.onSelectMenuItem = [this](MenuItem& item) { SelectMenuItem(item); };
  return seams;
}

void TMainForm::LoadConfiguration() {
  const bool firstLoad = loads_++ == 0;
  lastCancelledPrompt_.clear();
  RefreshAppearance();
  host_.SetStatusTimer(false, model_->checkServicesTimer.IntervalMs);
  host_.WatchServices({});
  auto next = std::make_unique<ScriptModel>();
  PrepareNextModel(*model_, *next);
  const std::string fileVersion = host_.FileVersionText();
  const ScriptSeams seams = MakeScriptSeams(fileVersion);
  LoadScriptBuiltInVariables(seams, *next);

  std::vector<std::string> scriptLines;
  std::string iniPath;
  IniFile ini;
  try {
    if (!seams_.environment) throw Exception("Internal error: the main form has no environment");
    const std::string scriptPath = ResolveScriptPath(*seams_.environment);
    TextFileContents script = ReadTextFile(scriptPath);
    if (script.state == FileReadState::Missing)
      throw EFileError("Cannot open file \"" + scriptPath + "\": the file does not exist");
    if (script.state == FileReadState::Unreadable)
      throw EFileError("Cannot open file \"" + scriptPath + "\": the file could not be read");
    scriptLines = std::move(script.lines);
    // Always the program INI file, whichever file the script came from.
    iniPath = ProgramIniPath(seams_.environment->ExecutablePath());
    ini.Load(iniPath);
    // Saving over a file we could not read would lose it; better to stop here and say so.
    if (ini.ReadState() == FileReadState::Unreadable)
      throw EFileError("Cannot open file \"" + iniPath + "\": the file could not be read");
  } catch (const std::exception& e) {
    ExceptionMsgBox("Could not load configuration file", e);
    LoadFailed(firstLoad, next);
    return;
  }

  BookkeepingSaver saver(ini);
  std::int64_t startCycle = 0;
  try {
    internalVersionText_ = fileVersion;
    WriteStyleSectionDefaults(ini, [&saver] { saver.Save(); });
    WriteShellDefaults(ini, saver);
    iniValues_.LongProcessing = ini.ReadInteger(kWaitSection, "LongProcessing", 0);
    iniValues_.LongProcessingScreen = ini.ReadInteger(kWaitSection, "LongProcessingScreen", 0);
    iniValues_.ReloadWaitText =
        ini.ReadString(kWaitSection, "WaitRestartReadConfig", "Update Settings !");
    startCycle = AdvanceStartCycle(ini, saver);
    startCycle_ = startCycle;

    const std::string windowsVersion = host_.WindowsVersionText();
    ini.EraseSection(kOptionsSection);
    ini.WriteString(kOptionsSection, "Corvane Build", kBuildText);
    ini.WriteString(kOptionsSection, "Corvane Version", fileVersion);
    ini.WriteString(kOptionsSection, "Corvane Mode", kModeText);
    ini.WriteString(kOptionsSection, "Windows Version", windowsVersion);
    saver.Save();
    if (saver.Failure()) WarnIniNotUpdated(iniPath, *saver.Failure());

    RunScriptReader(scriptLines, seams, *next);
  } catch (const EParseError& e) {
    ExceptionMsgBox("The configuration file contains a syntax error on line " +
                        std::to_string(e.LineNumber()) + ":",
                    e);
    LoadFailed(firstLoad, next);
    return;
  } catch (const EAbort&) {
    // A prompt of the script was cancelled: the script was not read. A reload keeps the last
    // load working and needs no word; the first load ends the program, which must say why.
    if (firstLoad) host_.ShowWarningBox(FirstLoadCancelledText(lastCancelledPrompt_));
    LoadFailed(firstLoad, next);
    return;
  } catch (...) {
    LoadFailed(firstLoad, next);
    throw;
  }

  saver.Tidy(iniPath);
  if (saver.Failure()) WarnIniNotUpdated(iniPath, *saver.Failure());

  // The new model takes over. The old one goes only once nothing points into it any more:
  // the window is handed the new menus first.
  CarryOverImages(*model_, *next);
  std::swap(model_, next);
  id_ = model_->outputs.ID;

  // A button whose click list holds actions runs them; only an empty list opens its menu.
  PopupMenuModel* left = nullptr;
  PopupMenuModel* right = nullptr;
  if (model_->leftClickAction.Count() == 0) left = &model_->leftMenu;
  if (model_->rightClickAction.Count() == 0) right = &model_->rightMenu;
  host_.AttachMenus(left, right);
  next.reset();  // menus first, then actions, then services (which close their handles)

  // One instance per identity, decided at the first load only: later loads keep the mutex and
  // the caption of the first, even when the script's ID changed.
  if (!mutexCreated_) {
    mutexCreated_ = true;
    if (host_.CreateSingleInstanceMutex(id_)) {
      RequestTermination();
      return;
    }
    host_.SetCaption(std::string(shell::kTitlePrefix) + id_ + "]");
  }

  // A script with a fixed icon sets no index: one left from an earlier load would hide its file.
  if (model_->configDirectiveLines[csdTrayIcon] != 0 && trayImageIndex_ != -1) {
    trayImageIndex_ = -1;
    host_.SetTrayImageIndex(-1);
  }
  host_.SetTrayImages(model_->imageList, model_->trayIcon);
  host_.ActivateTrayIcon();
  LoadWatch();
  if (model_->checkServicesTimer.IntervalMs != 0) {
    host_.SetStatusTimer(true, model_->checkServicesTimer.IntervalMs);
    CheckServicesTimerTimer();
    // Without passes nothing would come of a notification: none is asked for then.
    std::vector<std::string> open;
    for (const auto& service : model_->services)
      if (service->Active()) open.push_back(service->ServiceName);
    if (!open.empty()) host_.WatchServices(open);
  }
  // Checked here so that a bad entry is reported once, now, rather than while a menu draws.
  styleProblemsShown_.clear();
  std::vector<presentation::StyleProblem> problems;
  styleRules_ = presentation::ReadMenuStyleRules(ini, problems);
  if (ReportStyleProblems(problems)) return;
  RunStartupUpdateCheck(startCycle);
}

void TMainForm::LoadFailed(bool firstLoad, std::unique_ptr<ScriptModel>& partial) {
  if (firstLoad) {
    // Nothing was loaded before: the program ends, and the startup list still runs with what
    // the reader got to before it stopped.
    std::swap(model_, partial);
    RequestTermination();
    return;
  }
  if (model_->checkServicesTimer.IntervalMs != 0) {
    host_.SetStatusTimer(true, model_->checkServicesTimer.IntervalMs);
    std::vector<std::string> open;
    for (const auto& service : model_->services)
      if (service->Active()) open.push_back(service->ServiceName);
    if (!open.empty()) host_.WatchServices(open);
  }
}

void TMainForm::WarnIniNotUpdated(const std::string& iniPath, const std::string& reason) {
  // Once per reason in a run: a reload after the user saw it would only repeat it.
  if (!iniWarningsShown_.insert(reason).second) return;
  host_.ShowWarningBox("Could not update the program INI file \"" + iniPath +
                       "\". Corvane goes on with the script it has read.\r\n[EFileError] " +
                       reason);
}

void TMainForm::ClearMenus() {
  // Action items own their actions; service submenus only point into the service list.
  model_->leftMenu.Items().clear();
  model_->rightMenu.Items().clear();
}

void TMainForm::ApplyStatusPass(int imageIndex) {
  // Redrawing the icon costs a round trip to the notification area: only on a change.
  if (imageIndex == -1 || imageIndex == trayImageIndex_) return;
  trayImageIndex_ = imageIndex;
  host_.SetTrayImageIndex(imageIndex);
}

void TMainForm::CheckServicesTimerTimer() {
  StatusPassResult result = RunStatusPass(StatusPassKind::Timer, model_->services, model_->outputs,
                                          model_->variables, status_);
  ApplyStatusPass(result.ImageIndex);
  trayHint_ = std::move(result.Hint);
  host_.SetTrayHint(trayHint_);
  ObserveStates(result.States);
}

void TMainForm::ResetTimer() {
  StatusPassResult result = RunStatusPass(StatusPassKind::Reset, model_->services, model_->outputs,
                                          model_->variables, status_);
  ApplyStatusPass(result.ImageIndex);
  ObserveStates(result.States);
}

void TMainForm::ServiceStateChanged() {
  // A load under way has dropped the subscriptions; its own pass follows.
  if (loading_ || model_->checkServicesTimer.IntervalMs == 0) return;
  CheckServicesTimerTimer();
}

void TMainForm::LoadWatch() {
  std::vector<WatchedService> watched;
  watched.reserve(model_->services.size());
  for (const auto& service : model_->services) {
    WatchedService w;
    w.restart = service->RestartOnStop;
    w.displayName = service->ServiceName;
    if (service->Active()) {
      try {
        w.displayName = service->DisplayName();
      } catch (const std::exception&) {
        // The key name still says which service it is.
      }
    }
    watched.push_back(std::move(w));
  }
  watch_.Load(std::move(watched));
  ReadNotifySetting();
  host_.SetRestartTimer(false, 0);
}

void TMainForm::ObserveStates(const std::vector<std::optional<platform::ServiceStatus>>& states) {
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!states[i]) continue;
    const WatchedState seen{states[i]->currentState, states[i]->win32ExitCode,
                            states[i]->serviceSpecificExitCode};
    if (const auto notice = watch_.Observe(i, seen)) ShowWatchNotice(*notice);
  }
  ArmRestartTimer();
}

void TMainForm::ShowWatchNotice(const WatchNotice& notice) {
  std::string logPath;
  std::vector<std::string> tail;
  if (notice.withLog && notice.service < model_->services.size()) {
    logPath = ServiceLogPath(*model_->services[notice.service], model_->variables,
                             script::FolderOfPath(ExecutablePath()));
    if (!logPath.empty()) tail = ReadLogTail(logPath);
  }
  host_.ShowServiceNotice(notice.title, NoticeText(notice, tail), logPath);
}

void TMainForm::ArmRestartTimer() {
  const auto next = watch_.NextRestart();
  if (!next) {
    host_.SetRestartTimer(false, 0);
    return;
  }
  const auto now = Clock ? Clock() : std::chrono::steady_clock::now();
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count();
  host_.SetRestartTimer(true, static_cast<std::uint32_t>(std::max<std::int64_t>(wait, 1)));
}

void TMainForm::RestartTimerTimer() {
  for (const std::size_t i : watch_.TakeDueRestarts()) {
    if (i >= model_->services.size()) continue;
    TCvService& service = *model_->services[i];
    RestartResult result;
    try {
      ServiceWatch::AskedScope asked(watch_, i);
      service.Start();
      result.started = true;
    } catch (const std::exception& e) {
      result.errorCode = ErrorCodeOf(e);
    }
    if (const auto notice = watch_.RestartDone(i, result)) ShowWatchNotice(*notice);
  }
  ArmRestartTimer();
}

void TMainForm::ServiceNoticeClicked(const std::string& logPath) {
  try {
    if (logPath.empty()) {
      const std::string console = ExpandVariables("%System%\\services.msc", model_->variables);
      if (!ShellOpen(console, "/s", "", "", 1).success)
        throw Exception("Could not open Services applet");
    } else if (!ShellOpen(logPath, "", "", "", 1).success) {
      throw EFileError("Could not open the log file \"" + logPath + "\"");
    }
  } catch (const std::exception& e) {
    ExceptionMsgBox("Could not open the service's log", e);
  }
}

std::vector<std::size_t> TMainForm::ServicesOf(TCvAction& action) const {
  std::vector<const TCvService*> touched;
  CollectServices(action, touched);
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < model_->services.size(); ++i)
    if (std::find(touched.begin(), touched.end(), model_->services[i].get()) != touched.end())
      places.push_back(i);
  return places;
}

void TMainForm::ReadConfigWithWaitScreen(const std::string& text, shell::WaitScreenFont font) {
  if (ReloadMustWait()) {
    // Showing the screen now would only flash it: the reload itself waits. It shows when the
    // held reload runs.
    reloadPending_ = true;
    waitScreenPending_ = true;
    pendingWaitText_ = text;
    pendingWaitFont_ = font;
    return;
  }
  host_.ReloadWithWaitScreen(text, font);
}

void TMainForm::ReloadFromSettings(const std::string& waitText) {
  if (iniValues_.LongProcessing != 0)
    ReadConfigWithWaitScreen(waitText, shell::WaitScreenFont::Settings);
  else
    ReadConfig();
}

void TMainForm::RunPendingReload() {
  if (!ReloadPending() || terminationRequested_ || ReloadMustWait()) return;
  if (reloadPending_) {
    if (waitScreenPending_) {
      // Cleared first: a host that does not reload must not bring the screen back every time.
      waitScreenPending_ = false;
      host_.ReloadWithWaitScreen(pendingWaitText_, pendingWaitFont_);
    } else {
      ReadConfig();
    }
  }
  // After a reload that ran in the meantime too (a click on "ReadConfig" after the cancel).
  if (startupListPending_ && !terminationRequested_ && !ReloadMustWait()) {
    startupListPending_ = false;
    RunStartupList();
  }
}

void TMainForm::RunAction(TCvAction& action) { RunAction(action, Activity::Action); }

void TMainForm::RunAction(TCvAction& action, Activity activity) {
  std::exception_ptr failure;
  {
    ActivityScope scope(*this, activity);
    // A stop of ours is no news to the user, nor a reason to start the service again.
    std::vector<std::unique_ptr<ServiceWatch::AskedScope>> asked;
    for (const std::size_t i : ServicesOf(action))
      asked.push_back(std::make_unique<ServiceWatch::AskedScope>(watch_, i));
    ++actionDepth_;
    try {
      action.ExecuteAction();
    } catch (...) {
      failure = std::current_exception();
    }
    --actionDepth_;
  }
  RunPendingReload();
  if (failure) std::rethrow_exception(failure);
}

void TMainForm::TrayIconMouseDown(TrayMouseButton button) {
  TCvMultiAction* list = nullptr;
  if (button == TrayMouseButton::Left) list = &model_->leftClickAction;
  if (button == TrayMouseButton::Right) list = &model_->rightClickAction;
  // An empty list leaves the click to the menu attached to that button.
  if (list && list->Count() > 0) RunClickList(*list);
}

void TMainForm::TrayIconDblClick() {
  if (DoubleClickGuard) return;
  DoubleClickGuard = true;
  RunClickList(model_->doubleClickAction);
}

void TMainForm::RunClickList(TCvMultiAction& list) {
  try {
    RunAction(list);
  } catch (const EAbort&) {
    // The user cancelled (an input prompt, for example): nothing to report.
  } catch (const std::exception& e) {
    ExceptionMsgBox("Could not execute click action (internal error)", e);
  }
}

void TMainForm::MenuClosed() {
  if (menusOpen_ > 0) --menusOpen_;
  RunPendingReload();
}

void TMainForm::RunStartupUpdateCheck(std::int64_t startCycle) {
  if (startCycle != 1 || !seams_.registry) return;
  const std::string key = SettingsRootKey();
  if (!update::GetCheckUpdate(*seams_.registry, key)) return;
  // No address configured: nothing is asked, and nothing is said.
  const std::string url = update::UpdatePageUrl(*seams_.registry, key);
  if (url.empty()) return;
  // Roots that cannot be read: no request (the server would go unchecked against them); the
  // Update page tells why when the user asks there.
  const update::UpdateRoots roots = update::UpdateTrustedRoots(*seams_.registry, key);
  if (roots.error.empty()) host_.StartUpdateCheck(url, roots.pem);
}

void TMainForm::StartupUpdateCheckDone(const update::PageRead& read) {
  if (const auto message = update::StartupUpdateMessage(host_.FileVersionText(), read))
    host_.ShowInformationBox(*message);
}

void TMainForm::MessageItem() {
  presentation::PendingMessage message = pendingMessage_;
  const auto kind = presentation::ParseMessageKind(message.kind);
  if (!kind) {
    host_.ShowWarningBox(std::string(presentation::kMessageKindWarning));
    return;
  }
  message.kind = corvane::text::UpperCase(message.kind);
  if (*kind != presentation::MessageKind::Flash)
    message.text = presentation::CleanMessagePath(message.text);
  try {
    host_.ShowMessageWindow(message);
  } catch (const std::exception& e) {
    // An RTF file that cannot be read: its window stays as it was.
    ExceptionMsgBox("Could not show the message", e);
  }
}

void TMainForm::SelectMenuItem(MenuItem& item) {
  if (!item.Children.empty()) return;
  if (item.ShowsMessage) {
    MessageItem();
    return;
  }
  TCvAction* action = item.Action();
  if (!action) return;
  // `item` may be gone once the action has run (it can reload the configuration).
  try {
    RunAction(*action);
  } catch (const EAbort&) {
    // The user cancelled (an input prompt, for example): nothing to report.
  } catch (const std::exception& e) {
    ExceptionMsgBox("Could not execute menu item (internal error)", e);
  }
}

void TMainForm::LeftRightClickPopupPopup(PopupMenuModel& menu) {
  RefreshMenuItems(menu.Root, model_->outputs);
}

void TMainForm::ExceptionMsgBox(const std::string& message, const std::exception& error) {
  ShowQueuedErrorBox(message + "\r\n[" + std::string(ClassNameOf(error)) + "] " + error.what());
}

void TMainForm::ShowQueuedErrorBox(const std::string& text) {
  if (errorBoxOpen_) {
    // A box is open and its modal loop dispatched the event that failed: shown when the box
    // closes, once, however often a timer raised it meanwhile.
    if (text != errorOnScreen_ &&
        std::find(queuedErrors_.begin(), queuedErrors_.end(), text) == queuedErrors_.end())
      queuedErrors_.push_back(text);
    return;
  }
  errorBoxOpen_ = true;
  struct Closed {
    TMainForm& form;
    ~Closed() {
      form.errorBoxOpen_ = false;
      form.errorOnScreen_.clear();
    }
  } closed{*this};
  errorOnScreen_ = text;
  host_.ShowErrorBox(text);
  while (!queuedErrors_.empty()) {
    errorOnScreen_ = std::move(queuedErrors_.front());
    queuedErrors_.erase(queuedErrors_.begin());
    host_.ShowErrorBox(errorOnScreen_);
  }
}

void TMainForm::BuiltInActionExecute(TCvBuiltInAction& action) {
  switch (action.BuiltInAction) {
    case TBuiltInAction::biaOptions:
      // One settings dialog at a time.
      if (!OptionsDialogOpen) ShowOptionsDialog();
      break;
    case TBuiltInAction::biaExit:
      RequestTermination();
      break;
    case TBuiltInAction::biaControlPanelServices: {
      const std::string console = ExpandVariables("%System%\\services.msc", model_->variables);
      if (!ShellOpen(console, "/s", "", "", 1).success)
        throw Exception("Could not open Services applet");
      break;
    }
    case TBuiltInAction::biaReadConfig:
      ReadConfig();
      break;
    case TBuiltInAction::biaRestartReadConfig:
      ReadConfigWithWaitScreen(iniValues_.ReloadWaitText);
      break;
    case TBuiltInAction::biaCloseServices:
      // The first failure stops the loop: the services after it stay open.
      for (auto& service : model_->services) service->Close();
      break;
    case TBuiltInAction::biaResetServices:
      for (auto& service : model_->services) {
        try {
          service->Open();
        } catch (const std::exception&) {
          // A service that cannot be opened (not installed) stays closed; the others go on.
        }
      }
      break;
    case TBuiltInAction::biaTextKey:
      host_.ShowWarningBox(kTextKeyWarning);
      break;
    case TBuiltInAction::biaNone:
    case TBuiltInAction::biaDoNotRemove:
      break;
  }
}

}  // namespace corvane
