// The task properties editor with its account dialog and action editor. The pages edit a copy
// of the definition; OK registers the copy and only then hands it back.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <commdlg.h>
// clang-format on
#include <shlobj.h>

#include <algorithm>

#include "core/AsciiText.h"
#include "platform/win32/Win32Util.win32.h"
#include "scheduler/editors/EditorDialog.win32.h"
#include "scheduler/editors/TaskEditors.win32.h"
#include "ui/FileDialogs.win32.h"

namespace corvane::scheduler {

namespace {

namespace w = platform::win32;
using text::Trim;
namespace ids = editor_ids;
using namespace editor;

enum Page { kGeneral, kTriggersPage, kActionsPage, kConditions, kSettings, kPageCount };
// Labels that change with their controls.
constexpr int kNetworkShield = 1398, kIdleWaitLabel = 1399, kNameLabel = 1598,
              kPasswordLabel = 1599, kDeprecatedNote = 1699;
constexpr const wchar_t* kPageNames[] = {L"General", L"Triggers", L"Actions", L"Conditions",
                                         L"Settings"};

bool IsAdministrator() { return IsUserAnAdmin() != FALSE; }

std::string LastPathPart(const std::string& path) {
  const auto slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The known networks' profile names, for the network condition's list.
std::vector<std::string> NetworkProfiles() {
  std::vector<std::string> names;
  w::unique_hkey profiles;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkList\\Profiles", 0,
                    KEY_READ | KEY_WOW64_64KEY, profiles.put()) != ERROR_SUCCESS)
    return names;
  wchar_t sub[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(profiles.get(), i, sub, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    wchar_t value[512] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(profiles.get(), sub, L"ProfileName", RRF_RT_REG_SZ, nullptr, value, &size) ==
        ERROR_SUCCESS)
      names.push_back(w::WideToUtf8(value));
  }
  return names;
}

// ---- Account dialog ----

class AccountDialog : public Dialog {
 public:
  AccountDialog(std::string name, std::string password, bool group)
      : name(std::move(name)), password(std::move(password)), group_(group) {}
  std::string name, password;
  bool system = false;

 protected:
  void OnInit() override {
    SetText(ids::kAccountName, name);
    SetText(ids::kAccountPassword, password);
    if (group_) {
      SetText(kNameLabel, "Group ID:");
      for (int id : {kPasswordLabel, int{ids::kAccountPassword}, int{ids::kShowPassword},
                     int{ids::kUseSystem}})
        Show(id, false);
    } else {
      SetChecked(ids::kUseSystem, AccountDialogStartsWithSystem(name, password));
      Enable(ids::kUseSystem, IsAdministrator());
    }
    Update();
  }
  bool OnCommand(int id, int code) override {
    if (id == ids::kUseSystem && code == BN_CLICKED) {
      Update();
      return true;
    }
    if (id == ids::kShowPassword && code == BN_CLICKED) {
      SendMessageW(Item(ids::kAccountPassword), EM_SETPASSWORDCHAR,
                   Checked(ids::kShowPassword) ? 0 : L'\x25CF', 0);
      InvalidateRect(Item(ids::kAccountPassword), nullptr, TRUE);
      return true;
    }
    if (id != IDOK) return false;
    system = !group_ && Checked(ids::kUseSystem);
    name = system ? "" : Trim(Text(ids::kAccountName));
    password = system ? "" : Text(ids::kAccountPassword);
    if (!system && name.empty()) {
      Error(group_ ? "Enter a group." : "Enter a user name or choose the SYSTEM account.");
      return true;
    }
    EndDialog(Handle(), IDOK);
    return true;
  }

 private:
  void Update() {
    const bool system = !group_ && Checked(ids::kUseSystem);
    for (int id : {ids::kAccountName, ids::kAccountPassword, ids::kShowPassword})
      Enable(id, !system);
  }
  bool group_;
};

// ---- Action editor ----

class ActionDialog : public Dialog {
 public:
  explicit ActionDialog(Action& action) : action_(action) {}

 protected:
  void OnInit() override {
    Fill(ids::kActionType,
         {"Start a program", "Send an e-mail (deprecated)", "Display a message (deprecated)"});
    const bool program = action_.kind == ActionKind::Exec;
    Select(ids::kActionType, action_.kind == ActionKind::SendEmail     ? 1
                             : action_.kind == ActionKind::ShowMessage ? 2
                                                                       : 0);
    Enable(ids::kActionType, false);
    SetText(ids::kProgram, action_.command);
    SetText(ids::kArguments, action_.arguments.value_or(""));
    SetText(ids::kStartIn, action_.workingDirectory.value_or(""));
    for (int id : {ids::kProgram, ids::kBrowseProgram, ids::kArguments, ids::kStartIn})
      Enable(id, program);
    Show(kDeprecatedNote, !program);
    const DeprecatedActionFields fields = DeprecatedFieldsOf(action_);
    // A multi-line edit breaks lines at CR LF only; the XML holds bare line feeds.
    const auto lines = [](const std::string& text) {
      std::string out;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
      }
      return out;
    };
    SetText(ids::kEmailFrom, fields.from);
    SetText(ids::kEmailTo, fields.to);
    SetText(ids::kEmailSubject, fields.subject);
    SetText(ids::kEmailText, lines(fields.text));
    SetText(ids::kEmailAttachment, fields.attachments);
    SetText(ids::kEmailServer, fields.server);
    SetText(ids::kMessageTitle, fields.title);
    SetText(ids::kMessageBody, lines(fields.message));
    UpdateOk();
  }
  bool OnCommand(int id, int code) override {
    if (id == ids::kProgram && code == EN_CHANGE) {
      UpdateOk();
      return true;
    }
    if (id == ids::kBrowseProgram) {
      ui::FileRequest request;
      request.owner = Handle();
      request.title = L"Open";
      request.filter = L"All Files (*.*)|*.*";
      request.initialName = Text(ids::kProgram);
      request.hideReadOnly = true;
      if (const auto chosen = ui::ChooseFile(request)) SetText(ids::kProgram, *chosen);
      return true;
    }
    if (id != IDOK) return false;
    if (action_.kind != ActionKind::Exec || Trim(Text(ids::kProgram)).empty()) return true;
    action_.command = Trim(Text(ids::kProgram));
    auto optional = [](std::string text) {
      return text.empty() ? std::optional<std::string>() : std::optional<std::string>(text);
    };
    const std::string arguments = Text(ids::kArguments);
    if (action_.arguments || !arguments.empty()) action_.arguments = optional(arguments);
    const std::string folder = Trim(Text(ids::kStartIn));
    if (action_.workingDirectory || !folder.empty()) action_.workingDirectory = optional(folder);
    EndDialog(Handle(), IDOK);
    return true;
  }

 private:
  void UpdateOk() {
    Enable(IDOK, action_.kind == ActionKind::Exec && !Trim(Text(ids::kProgram)).empty());
  }
  Action& action_;
};

bool EditAction(HWND owner, ui::SystemDialogs& dialogs, Action& action, bool isNew) {
  // The kind cannot change here, so the dialog holds only its own kind's fields; the e-mail's
  // six need more room.
  const bool email = action.kind == ActionKind::SendEmail;
  const short buttons = email ? 178 : 130;
  Form f(260, static_cast<short>(buttons + 20), isNew ? L"New Action" : L"Edit Action");
  f.Label(L"You must specify what action this task will perform.", 7, 7, 246);
  f.Label(L"Action:", 7, 24, 40);
  f.Combo(ids::kActionType, 50, 22, 150, false);
  f.Label(L"Editing disabled: deprecated and is not supported by the operation system anylonger!",
          7, 40, 246, 18, kDeprecatedNote);
  constexpr DWORD kShown = ES_AUTOHSCROLL | ES_READONLY;
  constexpr DWORD kShownLines = ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL;
  if (email) {
    const std::pair<int, const wchar_t*> lines[] = {
        {ids::kEmailFrom, L"From:"}, {ids::kEmailTo, L"To:"}, {ids::kEmailSubject, L"Subject:"}};
    short y = 60;
    for (const auto& [id, label] : lines) {
      f.Label(label, 7, static_cast<short>(y + 2), 60);
      f.Edit(id, 70, y, 183, 12, kShown);
      y = static_cast<short>(y + 16);
    }
    f.Label(L"Text:", 7, static_cast<short>(y + 2), 60);
    f.Edit(ids::kEmailText, 70, y, 183, 28, kShownLines);
    f.Label(L"Attachment:", 7, 142, 60);
    f.Edit(ids::kEmailAttachment, 70, 140, 183, 12, kShown);
    f.Label(L"SMTP Server:", 7, 158, 60);
    f.Edit(ids::kEmailServer, 70, 156, 183, 12, kShown);
  } else if (action.kind == ActionKind::ShowMessage) {
    f.Label(L"Title:", 7, 62, 60);
    f.Edit(ids::kMessageTitle, 70, 60, 183, 12, kShown);
    f.Label(L"Message:", 7, 78, 60);
    f.Edit(ids::kMessageBody, 70, 76, 183, 44, kShownLines);
  } else {
    f.Label(L"Program/script:", 7, 60, 200);
    f.Edit(ids::kProgram, 7, 70, 190);
    f.Button(ids::kBrowseProgram, L"Browse...", 203, 69, 50);
    f.Label(L"Add arguments (optional):", 7, 88, 100);
    f.Edit(ids::kArguments, 110, 86, 143);
    f.Label(L"Start in (optional):", 7, 104, 100);
    f.Edit(ids::kStartIn, 110, 102, 143);
  }
  f.Button(IDOK, L"OK", 149, buttons, 50, 14, BS_DEFPUSHBUTTON);
  f.Button(IDCANCEL, L"Cancel", 203, buttons, 50);
  ActionDialog dialog(action);
  return dialog.Run(owner, f, dialogs) == IDOK;
}

// ---- The editor ----

class PropertiesDialog : public Dialog {
 public:
  PropertiesDialog(TaskDefinition& task, std::string path, std::string computer,
                   const RegisterTaskFunction& reg)
      : task_(task),
        edit_(task),
        path_(std::move(path)),
        computer_(std::move(computer)),
        register_(reg) {}

 protected:
  void OnInit() override {
    std::wstring computer = w::Utf8ToWide(computer_);
    if (computer.empty()) {
      wchar_t local[MAX_COMPUTERNAME_LENGTH + 1] = {};
      DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
      GetComputerNameW(local, &size);
      computer = local;
    }
    SetWindowTextW(
        Handle(),
        (w::Utf8ToWide(LastPathPart(path_)) + L" Properties (" + computer + L")").c_str());
    HWND tabs = Item(ids::kTabs);
    for (int i = 0; i < kPageCount; ++i) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<wchar_t*>(kPageNames[i]);
      TabCtrl_InsertItem(tabs, i, &item);
    }
    SetupLists();
    ReadGeneral();
    ReadTriggers();
    ReadActions();
    ReadConditions();
    ReadSettings();
    ShowTab(kGeneral);
  }

  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == ids::kShowPage) {
      ShowTab(static_cast<int>(wParam));
      return TRUE;
    }
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == ids::kTabs && header->code == TCN_SELCHANGE) {
        ShowTab(TabCtrl_GetCurSel(header->hwndFrom));
        return TRUE;
      }
      if ((header->idFrom == ids::kTriggerList || header->idFrom == ids::kActionList) &&
          (header->code == LVN_ITEMCHANGED || header->code == NM_DBLCLK)) {
        UpdateButtons();
        if (header->code == NM_DBLCLK)
          PostMessageW(Handle(), WM_COMMAND,
                       header->idFrom == ids::kTriggerList ? ids::kTriggerEdit : ids::kActionEdit,
                       0);
        return TRUE;
      }
    }
    return FALSE;
  }

  bool OnCommand(int id, int code) override {
    switch (id) {
      case IDOK:
        if (Store()) EndDialog(Handle(), IDOK);
        return true;
      case kNetworkShield:
        Error("This requires administrator privileges!");
        return true;
      case ids::kChangeUser:
        ChangeUser();
        return true;
      case ids::kRunLoggedOn:
      case ids::kRunAlways:
      case ids::kIdleOnly:
      case ids::kIdleStop:
      case ids::kAcOnly:
      case ids::kNetworkOnly:
      case ids::kRestart:
      case ids::kStopLonger:
      case ids::kDeleteAfter:
        if (code == BN_CLICKED) UpdateEnabled();
        return true;
      case ids::kTriggerEdit:
        EditSelectedTrigger();
        return true;
      case ids::kTriggerDelete:
        if (const int row = SelectedRow(ids::kTriggerList);
            row >= 0 && Ask("This will delete the selected trigger! Continue?")) {
          triggers_.erase(triggers_.begin() + row);
          ReadTriggersRows();
        }
        return true;
      case ids::kActionNew: {
        Action action;
        if (EditAction(Handle(), Dialogs(), action, true)) {
          actions_.push_back(action);
          ReadActionsRows();
          SelectRow(ids::kActionList, static_cast<int>(actions_.size()) - 1);
        }
        return true;
      }
      case ids::kActionEdit:
        if (const int row = SelectedRow(ids::kActionList); row >= 0) {
          Action action = actions_[static_cast<std::size_t>(row)];
          if (EditAction(Handle(), Dialogs(), action, false)) {
            actions_[static_cast<std::size_t>(row)] = action;
            ReadActionsRows();
            SelectRow(ids::kActionList, row);
          }
        }
        return true;
      case ids::kActionDelete:
        if (const int row = SelectedRow(ids::kActionList);
            row >= 0 && Ask("This will delete the selected action! Continue?")) {
          actions_.erase(actions_.begin() + row);
          ReadActionsRows();
        }
        return true;
    }
    return false;
  }

 private:
  // ---- pages ----
  void ShowTab(int page) {
    TabCtrl_SetCurSel(Item(ids::kTabs), page);
    for (int p = 0; p < kPageCount; ++p) ShowPage(p, p == page);
    UpdateEnabled();
    // Controls of the page left behind overlapped the new page's frames.
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  void SetupLists() {
    auto columns = [&](int id, std::initializer_list<std::pair<const wchar_t*, int>> list) {
      HWND view = Item(id);
      ListView_SetExtendedListViewStyle(view, LVS_EX_FULLROWSELECT);
      int i = 0;
      for (const auto& [name, width] : list) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(name);
        column.cx = width;
        ListView_InsertColumn(view, i++, &column);
      }
    };
    columns(ids::kTriggerList, {{L"Trigger", 130}, {L"Details", 280}, {L"Status", 70}});
    columns(ids::kActionList, {{L"Action", 150}, {L"Details", 330}});
    Fill(ids::kConfigureFor,
         std::vector<std::string>(std::begin(kConfigureForItems), std::end(kConfigureForItems)));
    Fill(ids::kIdleFor, IdleDurationList());
    Fill(ids::kIdleWait, IdleWaitList());
    Fill(ids::kNetwork, NetworkProfiles());
    Fill(ids::kRestartEvery, RestartIntervalList());
    Fill(ids::kStopLongerList, ExecutionTimeLimitList());
    Fill(ids::kDeleteAfterList, DeleteExpiredList());
    Fill(ids::kInstances, std::vector<std::string>(std::begin(kMultipleInstancesItems),
                                                   std::end(kMultipleInstancesItems)));
  }

  void ReadGeneral() {
    const RegistrationInfo info = edit_.registrationInfo.value_or(RegistrationInfo{});
    SetText(ids::kName, LastPathPart(path_));
    const auto slash = path_.rfind('\\');
    SetText(ids::kLocation,
            slash == std::string::npos || slash == 0 ? "\\" : path_.substr(0, slash));
    SetText(ids::kAuthor, info.author.value_or(""));
    SetText(ids::kDescription, info.description.value_or(""));
    Principal& p = MainPrincipal(edit_);
    choices_ = ChoicesFromPrincipal(p);
    group_ = EffectiveLogonType(p) == LogonType::Group;
    ShowAccount(choices_.system ? std::string("SYSTEM")
                : group_        ? p.groupId.value_or("")
                                : p.userId.value_or(""));
    SetChecked(choices_.runOnlyWhenLoggedOn ? ids::kRunLoggedOn : ids::kRunAlways, true);
    SetChecked(ids::kNoPassword, choices_.doNotStorePassword);
    SetChecked(ids::kHighest, choices_.highestPrivileges);
    SetChecked(ids::kHidden, edit_.settings && edit_.settings->hidden.value_or(false));
    Select(ids::kConfigureFor, static_cast<int>(ConfigureForIndex(edit_.version)));
  }

  void ShowAccount(const std::string& name) { SetText(ids::kUser, name); }

  void ReadTriggers() {
    if (edit_.triggers) triggers_ = edit_.triggers->items;
    ReadTriggersRows();
  }
  void ReadActions() {
    if (edit_.actions) actions_ = edit_.actions->items;
    ReadActionsRows();
  }

  void Row(HWND view, int row, const std::vector<std::string>& cells) {
    std::wstring first = w::Utf8ToWide(cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = first.data();
    ListView_InsertItem(view, &item);
    for (std::size_t i = 1; i < cells.size(); ++i) {
      std::wstring text = w::Utf8ToWide(cells[i]);
      ListView_SetItemText(view, row, static_cast<int>(i), text.data());
    }
  }

  void ReadTriggersRows() {
    HWND view = Item(ids::kTriggerList);
    ListView_DeleteAllItems(view);
    for (std::size_t i = 0; i < triggers_.size(); ++i) {
      const Trigger& t = triggers_[i];
      Row(view, static_cast<int>(i),
          {std::string(TriggerTypeName(t)), TriggerDescription(t),
           t.enabled.value_or(true) ? "Enabled" : "Disabled"});
    }
    UpdateButtons();
  }

  void ReadActionsRows() {
    HWND view = Item(ids::kActionList);
    ListView_DeleteAllItems(view);
    for (std::size_t i = 0; i < actions_.size(); ++i)
      Row(view, static_cast<int>(i),
          {std::string(ActionTypeName(actions_[i])), ActionDetails(actions_[i])});
    UpdateButtons();
  }

  int SelectedRow(int id) const { return ListView_GetNextItem(Item(id), -1, LVNI_SELECTED); }
  void SelectRow(int id, int row) {
    ListView_SetItemState(Item(id), row, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    UpdateButtons();
  }

  void UpdateButtons() {
    const bool trigger = SelectedRow(ids::kTriggerList) >= 0;
    Enable(ids::kTriggerNew, false);
    Enable(ids::kTriggerEdit, trigger);
    Enable(ids::kTriggerDelete, trigger);
    const bool action = SelectedRow(ids::kActionList) >= 0;
    Enable(ids::kActionEdit, action);
    Enable(ids::kActionDelete, action);
  }

  void EditSelectedTrigger() {
    const int row = SelectedRow(ids::kTriggerList);
    if (row < 0) return;
    Trigger trigger = triggers_[static_cast<std::size_t>(row)];
    if (EditTrigger(Handle(), Dialogs(), trigger)) {
      triggers_[static_cast<std::size_t>(row)] = trigger;
      ReadTriggersRows();
      SelectRow(ids::kTriggerList, row);
    }
  }

  void ReadConditions() {
    const TaskSettings s = edit_.settings.value_or(TaskSettings{});
    const IdleSettings idle = s.idleSettings.value_or(IdleSettings{});
    SetChecked(ids::kIdleOnly, s.runOnlyIfIdle.value_or(false));
    SetText(ids::kIdleFor, idle.duration ? ListTextOfIso(IdleDurationList(), *idle.duration)
                                         : std::string(IdleDurationList().defaultItem));
    SetText(ids::kIdleWait, idle.waitTimeout ? ListTextOfIso(IdleWaitList(), *idle.waitTimeout)
                                             : std::string(IdleWaitList().defaultItem));
    SetChecked(ids::kIdleStop, idle.stopOnIdleEnd.value_or(true));
    SetChecked(ids::kIdleRestart, idle.restartOnIdle.value_or(false));
    SetChecked(ids::kAcOnly, s.disallowStartIfOnBatteries.value_or(true));
    SetChecked(ids::kBatteryStop, s.stopIfGoingOnBatteries.value_or(true));
    SetChecked(ids::kWake, s.wakeToRun.value_or(false));
    const std::string network =
        s.networkSettings ? s.networkSettings->name.value_or("") : std::string();
    SetChecked(ids::kNetworkOnly, !network.empty());
    // The stored network is shown, so that OK does not replace it with an empty name.
    SetText(ids::kNetwork, network);
    // The network condition needs administrator rights; the shield says why the box is grey.
    networkAllowed_ = IsAdministrator();
    SendMessageW(Item(kNetworkShield), BCM_SETSHIELD, 0, TRUE);
  }

  void ReadSettings() {
    const TaskSettings s = edit_.settings.value_or(TaskSettings{});
    SetChecked(ids::kDemand, s.allowStartOnDemand.value_or(true));
    SetChecked(ids::kMissed, s.startWhenAvailable.value_or(false));
    const bool restart = s.restartOnFailure && !s.restartOnFailure->interval.empty();
    SetChecked(ids::kRestart, restart);
    SetText(ids::kRestartEvery,
            restart ? ListTextOfIso(RestartIntervalList(), s.restartOnFailure->interval)
                    : std::string(RestartIntervalList().defaultItem));
    SetText(ids::kRestartCount, std::to_string(restart ? s.restartOnFailure->count : 3));
    // A task without a limit element runs under the scheduler's default of three days.
    const std::string limit = s.executionTimeLimit.value_or("PT72H");
    const bool limited = !limit.empty() && !SameNoCase(limit, "PT0S");
    SetChecked(ids::kStopLonger, limited);
    SetText(ids::kStopLongerList, limited ? ListTextOfIso(ExecutionTimeLimitList(), limit)
                                          : std::string(ExecutionTimeLimitList().defaultItem));
    SetChecked(ids::kForceStop, s.allowHardTerminate.value_or(true));
    const bool deletes = s.deleteExpiredTaskAfter && !s.deleteExpiredTaskAfter->empty();
    SetChecked(ids::kDeleteAfter, deletes);
    SetText(ids::kDeleteAfterList,
            deletes ? ListTextOfIso(DeleteExpiredList(), *s.deleteExpiredTaskAfter)
                    : std::string(DeleteExpiredList().defaultItem));
    const auto policy = s.multipleInstancesPolicy.value_or(MultipleInstancesPolicy::IgnoreNew);
    for (int i = 0; i < 4; ++i)
      if (kMultipleInstancesPolicies[i] == policy) Select(ids::kInstances, i);
  }

  void UpdateEnabled() {
    const bool choices = choices_.logonChoicesEnabled && !choices_.system;
    Enable(ids::kRunLoggedOn, choices);
    Enable(ids::kRunAlways, choices);
    Enable(ids::kNoPassword, choices && Checked(ids::kRunAlways));
    const bool idle = Checked(ids::kIdleOnly);
    for (int id : {int{ids::kIdleFor}, int{ids::kIdleWait}, kIdleWaitLabel}) Enable(id, idle);
    Enable(ids::kIdleRestart, Checked(ids::kIdleStop));
    Enable(ids::kBatteryStop, Checked(ids::kAcOnly));
    Enable(ids::kNetworkOnly, networkAllowed_);
    Show(kNetworkShield, !networkAllowed_ && IsWindowVisible(Item(ids::kNetworkOnly)));
    Enable(ids::kNetwork, networkAllowed_ && Checked(ids::kNetworkOnly));
    Enable(ids::kRestartEvery, Checked(ids::kRestart));
    Enable(ids::kRestartCount, Checked(ids::kRestart));
    Enable(ids::kStopLongerList, Checked(ids::kStopLonger));
    Enable(ids::kDeleteAfterList, Checked(ids::kDeleteAfter));
  }

  void ChangeUser() {
    const std::string current = Text(ids::kUser);
    AccountDialog dialog(current, password_, group_);
    Form f(230, 104, ids::kAccountCaption);
    f.Label(L"&User name:", 7, 9, 60, 9, kNameLabel);
    f.Edit(ids::kAccountName, 70, 7, 153);
    f.Label(L"&Password:", 7, 27, 60, 9, kPasswordLabel);
    f.Edit(ids::kAccountPassword, 70, 25, 153, 12, ES_AUTOHSCROLL | ES_PASSWORD);
    f.Check(ids::kShowPassword, L"&Show password", 70, 41, 150);
    f.Check(ids::kUseSystem, L"Use SYSTEM &account (admin rights required!)", 7, 60, 216);
    f.Button(IDOK, L"OK", 119, 84, 50, 14, BS_DEFPUSHBUTTON);
    f.Button(IDCANCEL, L"Cancel", 173, 84, 50);
    if (dialog.Run(Handle(), f, Dialogs()) != IDOK) return;
    if (dialog.system) {
      // The SYSTEM account is a choice of its own, not "no change".
      choices_.system = true;
      account_.clear();
      password_.clear();
      ShowAccount("SYSTEM");
    } else {
      choices_.system = false;
      account_ = dialog.name;
      password_ = dialog.password;
      ShowAccount(account_);
      if (!group_) choices_.logonChoicesEnabled = true;
    }
    UpdateEnabled();
  }

  // ---- OK ----
  bool Store() {
    PropertiesChoices c;
    // General.
    c.description = Text(ids::kDescription);
    c.account = choices_;
    c.account.account = account_;
    c.account.runOnlyWhenLoggedOn = Checked(ids::kRunLoggedOn);
    c.account.doNotStorePassword = Checked(ids::kNoPassword);
    c.account.highestPrivileges = Checked(ids::kHighest);
    c.hidden = Checked(ids::kHidden);
    c.configureFor = Selected(ids::kConfigureFor);

    // Conditions.
    c.idleOnly = Checked(ids::kIdleOnly);
    if (c.idleOnly) {
      const auto idleFor = Duration(ids::kIdleFor, IdleDurationList());
      if (!idleFor) return false;
      const auto wait = Duration(ids::kIdleWait, IdleWaitList());
      if (!wait) return false;
      c.idleFor = *idleFor;
      c.idleWait = *wait;
    }
    c.idleStop = Checked(ids::kIdleStop);
    c.idleRestart = Checked(ids::kIdleRestart);
    c.acOnly = Checked(ids::kAcOnly);
    c.batteryStop = Checked(ids::kBatteryStop);
    c.wake = Checked(ids::kWake);
    if (IsWindowEnabled(Item(ids::kNetworkOnly))) {
      c.network = Checked(ids::kNetworkOnly) ? Trim(Text(ids::kNetwork)) : std::string();
      if (Checked(ids::kNetworkOnly) && c.network->empty()) {
        Error("Choose the network connection the task needs.");
        return false;
      }
    }

    // Settings.
    c.onDemand = Checked(ids::kDemand);
    c.startWhenMissed = Checked(ids::kMissed);
    if (Checked(ids::kRestart)) {
      const auto every = Duration(ids::kRestartEvery, RestartIntervalList());
      if (!every) return false;
      const auto count = Number(ids::kRestartCount, 1, 999, "Attempt to restart up to");
      if (!count) return false;
      c.restart = PropertiesChoices::Restart{*every, *count};
    }
    if (Checked(ids::kStopLonger)) {
      c.stopAfter = Duration(ids::kStopLongerList, ExecutionTimeLimitList());
      if (!c.stopAfter) return false;
    }
    c.forceStop = Checked(ids::kForceStop);
    if (Checked(ids::kDeleteAfter)) {
      c.deleteAfter = Duration(ids::kDeleteAfterList, DeleteExpiredList());
      if (!c.deleteAfter) return false;
    }
    c.instances = Selected(ids::kInstances);
    c.triggers = triggers_;
    c.actions = actions_;
    TaskDefinition d = StoredProperties(edit_, c);

    // The registration.
    const Principal& principal = MainPrincipal(d);
    std::string password = password_;
    const LogonType logon = EffectiveLogonType(principal);
    if ((logon == LogonType::Password || logon == LogonType::InteractiveTokenOrPassword) &&
        password.empty()) {
      const auto asked = AskPassword(Handle(), Dialogs(), principal.userId.value_or(""));
      if (!asked) return false;
      password = *asked;
    }
    register_(d, path_, AccountForRegistration(principal, password));
    task_ = d;
    return true;
  }

  TaskDefinition& task_;
  TaskDefinition edit_;
  std::string path_, computer_;
  const RegisterTaskFunction& register_;
  std::vector<Trigger> triggers_;
  std::vector<Action> actions_;
  AccountChoices choices_;
  bool group_ = false;
  bool networkAllowed_ = true;
  std::string account_, password_;
};

}  // namespace

bool EditTaskProperties(HWND owner, ui::SystemDialogs& dialogs, TaskDefinition& task,
                        const std::string& taskPath, const std::string& computer,
                        const RegisterTaskFunction& registerTask) {
  InitEditorControls();
  Form f(330, 262, L"Properties");
  f.Control(WC_TABCONTROLW, ids::kTabs, 4, 4, 322, 234, WS_TABSTOP);
  f.Button(IDOK, L"OK", 222, 243, 50, 14, BS_DEFPUSHBUTTON);
  f.Button(IDCANCEL, L"Cancel", 276, 243, 50);

  f.Page(kGeneral);
  f.Label(L"Name:", 12, 26, 50);
  f.Edit(ids::kName, 66, 24, 250, 12, ES_AUTOHSCROLL | ES_READONLY);
  f.Label(L"Location:", 12, 42, 50);
  f.Edit(ids::kLocation, 66, 40, 250, 12, ES_AUTOHSCROLL | ES_READONLY);
  f.Label(L"Author:", 12, 58, 50);
  f.Edit(ids::kAuthor, 66, 56, 250, 12, ES_AUTOHSCROLL | ES_READONLY);
  f.Label(L"Description:", 12, 74, 50);
  f.Edit(ids::kDescription, 66, 72, 250, 34,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL);
  f.Group(L"Security options", 10, 110, 310, 102);
  f.Label(L"When running the task, use the following user account:", 16, 121, 290);
  f.Edit(ids::kUser, 16, 132, 200, 12, ES_AUTOHSCROLL | ES_READONLY);
  f.Button(ids::kChangeUser, L"Change User or Group...", 222, 131, 92);
  f.Radio(ids::kRunLoggedOn, L"Run only when user is logged on", 16, 149, 290, true);
  f.Radio(ids::kRunAlways, L"Run whether user is logged or not", 16, 161, 290, false);
  f.Check(ids::kNoPassword,
          L"Do not store password. The task will only have access to local computer resources.", 26,
          173, 288, 16);
  f.Check(ids::kHighest, L"Run with highest privileges", 16, 194, 200);
  f.Check(ids::kHidden, L"Hidden", 12, 218, 60);
  f.Label(L"Configure for:", 100, 219, 56);
  f.Combo(ids::kConfigureFor, 158, 216, 158, false);

  f.Page(kTriggersPage);
  f.Label(
      L"When you create a task, you can specify the conditions that will trigger the "
      L"task.\r\n \r\nTo modify the trigger(s), please use Advanced Task.",
      12, 24, 304, 30);
  f.Control(WC_LISTVIEWW, ids::kTriggerList, 12, 58, 304, 150,
            WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
  f.Button(ids::kTriggerNew, L"New...", 12, 214, 50);
  f.Button(ids::kTriggerEdit, L"Edit...", 66, 214, 50);
  f.Button(ids::kTriggerDelete, L"Delete", 120, 214, 50);

  f.Page(kActionsPage);
  f.Label(
      L"When you create a task, you must specify the action that will occur when your task "
      L"starts.",
      12, 24, 304, 20);
  f.Control(WC_LISTVIEWW, ids::kActionList, 12, 48, 304, 160,
            WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
  f.Button(ids::kActionNew, L"New...", 12, 214, 50);
  f.Button(ids::kActionEdit, L"Edit...", 66, 214, 50);
  f.Button(ids::kActionDelete, L"Delete", 120, 214, 50);

  f.Page(kConditions);
  f.Group(L"Idle", 10, 22, 310, 76);
  f.Check(ids::kIdleOnly, L"Start the task only if computer is idle for:", 16, 34, 190);
  f.Combo(ids::kIdleFor, 210, 32, 90, true);
  f.Label(L"Wait for idle for:", 26, 50, 100, 9, kIdleWaitLabel);
  f.Combo(ids::kIdleWait, 210, 48, 90, true);
  f.Check(ids::kIdleStop, L"Stop if the computer ceases to be idle", 16, 66, 240);
  f.Check(ids::kIdleRestart, L"Restart if the idle state resumes", 26, 80, 240);
  f.Group(L"Power", 10, 102, 310, 56);
  f.Check(ids::kAcOnly, L"Start the task only if computer is on AC power", 16, 114, 280);
  f.Check(ids::kBatteryStop, L"Stop if the computer switches to battery power", 26, 128, 280);
  f.Check(ids::kWake, L"Wake the computer to run this task", 16, 142, 280);
  f.Group(L"Network", 10, 162, 310, 48);
  f.Check(ids::kNetworkOnly, L"Start only if the following network connection is available:", 16,
          174, 290);
  f.Combo(ids::kNetwork, 26, 188, 200, true);
  f.Button(kNetworkShield, L"", 230, 187, 16, 14);

  f.Page(kSettings);
  f.Check(ids::kDemand, L"Allow task to be run on demand", 12, 26, 300);
  f.Check(ids::kMissed, L"Run task as soon as possible after a scheduled start is missed", 12, 40,
          300);
  f.Check(ids::kRestart, L"If the task fails, restart every:", 12, 56, 190);
  f.Combo(ids::kRestartEvery, 210, 54, 90, true);
  f.Label(L"Attempt to restart up to:", 22, 72, 100);
  f.Edit(ids::kRestartCount, 210, 70, 30, 12, ES_NUMBER);
  f.Label(L"times", 244, 72, 30);
  f.Check(ids::kStopLonger, L"Stop the task if it runs longer than", 12, 90, 190);
  f.Combo(ids::kStopLongerList, 210, 88, 90, true);
  f.Check(ids::kForceStop, L"If the running task does not end when requested, force it to stop", 12,
          106, 300);
  f.Check(ids::kDeleteAfter, L"If the task is not scheduled to run again, delete it after:", 12,
          122, 196);
  f.Combo(ids::kDeleteAfterList, 210, 120, 90, true);
  f.Label(L"If the task is already running, then the following rule applies:", 12, 142, 300);
  f.Combo(ids::kInstances, 12, 154, 200, false);

  PropertiesDialog dialog(task, taskPath, computer, registerTask);
  return dialog.Run(owner, f, dialogs) == IDOK;
}

}  // namespace corvane::scheduler
