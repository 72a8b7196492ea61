// The new-task wizard: one program action and one trigger, built page by page and registered
// only by Finish.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <commdlg.h>
// clang-format on
#include <shlobj.h>

#include <sstream>

#include "core/AsciiText.h"
#include "platform/win32/GdiHandles.win32.h"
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

enum WizardPage {
  kStart,
  kCustom,
  kName,
  kDetails,
  kAccount,
  kFinish,
  kAppPanel = 10,
  kUserBox,
  kComputerBox,
  kTimeSub,
  kDailySub,
  kWeeklySub,
  kMonthlySub,
  kEventSub,
  kStartTimeSub,
  kStartDateSub
};

constexpr wchar_t kCommentsHint[] = L"Type your comments here...";
constexpr int kWizWeekDayIds[] = {ids::kWizSunday,    ids::kWizMonday,   ids::kWizTuesday,
                                  ids::kWizWednesday, ids::kWizThursday, ids::kWizFriday,
                                  ids::kWizSaturday};

// The Task Scheduler's own wizard picture (bitmap 334 of mstask.dll), where the system has one.
// The library is read as data from the System32 folder by its full path: nothing of it runs, and
// no other folder is searched for a file of that name.
w::unique_hbitmap LoadWizardPicture() {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::wstring library = std::wstring(system) + L"\\mstask.dll";
  HMODULE module = LoadLibraryExW(library.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return {};
  w::unique_hbitmap picture(
      static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(334), IMAGE_BITMAP, 0, 0, 0)));
  FreeLibrary(module);
  return picture;
}

bool AsksUser(int item) { return item == 5 || (item >= 7 && item <= 10); }
bool AsksComputer(int item) { return item == 7 || item == 8; }

class WizardDialog : public Dialog {
 public:
  WizardDialog(std::string folder, std::string programPath, const RegisterTaskFunction& reg,
               const std::function<bool(const std::string&)>& exists)
      : folder_(std::move(folder)),
        program_(std::move(programPath)),
        register_(reg),
        exists_(exists) {}

 protected:
  void OnInit() override {
    picture_ = LoadWizardPicture();
    if (picture_)
      SendMessageW(Item(ids::kWizPicture), STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(picture_.get()));
    SetText(ids::kApplication, program_);
    SetText(ids::kCreator, "Corvane");
    SetWindowTextW(Item(ids::kComments), kCommentsHint);
    const bool admin = IsUserAnAdmin() != FALSE;
    Enable(ids::kWizHighest, admin);
    for (auto item : kWizardTriggerItems)
      SendMessageW(Item(ids::kPerform), LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(w::Utf8ToWide(item).c_str()));
    SendMessageW(Item(ids::kPerform), LB_SETCURSEL, 0, 0);
    SetChecked(ids::kWizAnyUser, true);
    SetChecked(ids::kWizRemote, true);
    SetChecked(ids::kWizEveryDay, true);
    SetChecked(ids::kWizDayRadio, true);
    SetText(ids::kWizDays, "1");
    SetText(ids::kWizWeeks, "1");
    SetText(ids::kWizDay, "1");
    Fill(ids::kWizWeek, {"First", "Second", "Third", "Forth", "Last"});
    Select(ids::kWizWeek, 0);
    Fill(ids::kWizWeekDay,
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    Select(ids::kWizWeekDay, 1);
    wchar_t user[256] = {};
    DWORD size = 256;
    GetUserNameW(user, &size);
    SetWindowTextW(Item(ids::kWizUser), user);
    Go(kStart);
  }

  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    if (message == ids::kShowPage) {
      Go(static_cast<int>(wParam));
      return TRUE;
    }
    return FALSE;
  }

  bool OnCommand(int id, int code) override {
    switch (id) {
      case ids::kNext:
        Next();
        return true;
      case ids::kBack:
        Back();
        return true;
      case ids::kConfirmApp:
        confirmed_ = true;
        ShowPage(kAppPanel, true);
        return true;
      case ids::kBrowseApp:
        BrowseApplication();
        return true;
      case ids::kBrowseDir:
        BrowseFolder();
        return true;
      case ids::kComments:
        if (code == EN_SETFOCUS && Text(ids::kComments) == w::WideToUtf8(kCommentsHint))
          SetText(ids::kComments, "");
        return true;
      case ids::kPerform:
        if (code == LBN_SELCHANGE) UpdateNamePage();
        UpdateNext();
        return true;
    }
    if (code == EN_CHANGE || code == BN_CLICKED) {
      if (id == ids::kWizSpecificUser || id == ids::kWizAnyUser)
        Enable(ids::kWizUserName, Checked(ids::kWizSpecificUser));
      UpdateNext();
      return id != IDCANCEL;
    }
    return false;
  }

 private:
  int PerformItem() const {
    return static_cast<int>(SendMessageW(Dialog::Item(ids::kPerform), LB_GETCURSEL, 0, 0));
  }

  void Go(int page) {
    page_ = page;
    for (int p = kStart; p <= kFinish; ++p) ShowPage(p, p == page);
    for (int p = kAppPanel; p <= kStartDateSub; ++p) ShowPage(p, false);
    if (page == kCustom) {
      ShowPage(kAppPanel, confirmed_);
      Show(ids::kConfirmApp, true);
    }
    if (page == kName) UpdateNamePage();
    if (page == kDetails) {
      const TriggerKind kind = trigger_.kind;
      const bool timed = kind != TriggerKind::Event;
      ShowPage(kStartTimeSub, timed);
      ShowPage(kStartDateSub, kind == TriggerKind::Time || kind == TriggerKind::Daily);
      ShowPage(kDailySub, kind == TriggerKind::Daily);
      ShowPage(kWeeklySub, kind == TriggerKind::Weekly);
      ShowPage(kMonthlySub,
               kind == TriggerKind::MonthlyDate || kind == TriggerKind::MonthlyDayOfWeek);
      ShowPage(kEventSub, kind == TriggerKind::Event);
    }
    if (page == kFinish) {
      SetText(ids::kWizSummaryName, Trim(Text(ids::kTaskName)));
      SetText(ids::kWizSummaryTrigger, TriggerDescription(trigger_));
    }
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    SetText(ids::kNext, page == kFinish ? "&Finish" : "&Next >");
    Enable(ids::kBack, page != kStart);
    UpdateNext();
  }

  void UpdateNamePage() {
    if (page_ != kName) return;
    const int item = PerformItem();
    ShowPage(kUserBox, AsksUser(item));
    ShowPage(kComputerBox, AsksComputer(item));
    Enable(ids::kWizUserName, Checked(ids::kWizSpecificUser));
  }

  bool NextAllowed() {
    switch (page_) {
      case kName:
        return PerformItem() >= 0 && !Trim(Text(ids::kTaskName)).empty();
      case kDetails:
        switch (trigger_.kind) {
          case TriggerKind::Weekly:
            for (int id : kWizWeekDayIds)
              if (Checked(id)) return true;
            return false;
          case TriggerKind::MonthlyDate:
          case TriggerKind::MonthlyDayOfWeek:
            for (int id = ids::kWizJan; id <= ids::kWizDec; ++id)
              if (Checked(id)) return true;
            return false;
          case TriggerKind::Event:
            return !Trim(Text(ids::kWizSubscription)).empty();
          default:
            return true;
        }
      case kAccount:
        return !Trim(Text(ids::kWizUser)).empty() &&
               Text(ids::kWizPassword) == Text(ids::kWizConfirm);
      default:
        return true;
    }
  }

  void UpdateNext() { Enable(ids::kNext, NextAllowed()); }

  WizardTriggerChoice Choice() {
    WizardTriggerChoice c;
    c.item = static_cast<std::size_t>(std::max(PerformItem(), 0));
    c.monthlyByWeekDay = Checked(ids::kWizTheRadio);
    if (AsksUser(PerformItem()) && Checked(ids::kWizSpecificUser))
      c.specificUser = Text(ids::kWizUserName);
    c.localComputer = Checked(ids::kWizLocal);
    return c;
  }

  void Next() {
    if (!NextAllowed()) return;
    switch (page_) {
      case kStart:
        Go(kCustom);
        return;
      case kCustom:
        if (!confirmed_) {
          Error("Please specify action for the task type!");
          return;
        }
        Go(kName);
        return;
      case kName: {
        const std::string name = Trim(Text(ids::kTaskName));
        if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
          Error("A task name cannot hold any of \\ / : * ? \" < > |");
          return;
        }
        if (exists_ && exists_(Path()) && !ReplaceConfirmed(name)) return;
        trigger_ = WizardTrigger(Choice());
        Boundary today = NowBoundary();
        today.second = 0;
        trigger_.startBoundary = FormatBoundary(today);
        SetPicker(ids::kWizStartTime, SystemTimeOf(today));
        SetPicker(ids::kWizStartDate, SystemTimeOf(today));
        Go(WizardSkipsDetails(Choice().item) ? kAccount : kDetails);
        return;
      }
      case kDetails:
        if (FillDetails()) Go(kAccount);
        return;
      case kAccount:
        Go(kFinish);
        return;
      case kFinish:
        if (Finish()) EndDialog(Handle(), IDOK);
        return;
    }
  }

  void Back() {
    switch (page_) {
      case kStart:
        return;
      case kCustom:
        confirmed_ = false;
        Go(kStart);
        return;
      case kAccount:
        Go(WizardSkipsDetails(Choice().item) ? kName : kDetails);
        return;
      default:
        Go(page_ - 1);
    }
  }

  bool FillDetails() {
    Trigger t = WizardTrigger(Choice());
    const SYSTEMTIME time = Picker(ids::kWizStartTime);
    SYSTEMTIME date = Picker(ids::kWizStartDate);
    if (t.kind != TriggerKind::Time && t.kind != TriggerKind::Daily) GetLocalTime(&date);
    Boundary start = BoundaryFromPickers(date, time, "");
    start.second = 0;
    t.startBoundary = FormatBoundary(start);
    switch (t.kind) {
      case TriggerKind::Daily: {
        const auto every =
            Checked(ids::kWizEveryDay) ? std::optional(1) : Number(ids::kWizDays, 1, 255, "Every");
        if (!every) return false;
        t.daysInterval = *every;
        break;
      }
      case TriggerKind::Weekly: {
        const auto every = Number(ids::kWizWeeks, 1, 52, "Every");
        if (!every) return false;
        t.weeksInterval = *every;
        for (int i = 0; i < 7; ++i)
          if (Checked(kWizWeekDayIds[i])) t.daysOfWeek |= static_cast<std::uint8_t>(1 << i);
        break;
      }
      case TriggerKind::MonthlyDate:
      case TriggerKind::MonthlyDayOfWeek:
        for (int i = 0; i < 12; ++i)
          if (Checked(ids::kWizJan + i)) t.months |= static_cast<std::uint16_t>(1 << i);
        if (t.kind == TriggerKind::MonthlyDate) {
          const auto day = Number(ids::kWizDay, 1, 31, "Day");
          if (!day) return false;
          t.daysOfMonth = 1u << (*day - 1);
        } else {
          t.weeks = static_cast<std::uint8_t>(1 << std::max(Selected(ids::kWizWeek), 0));
          t.daysOfWeek = static_cast<std::uint8_t>(1 << std::max(Selected(ids::kWizWeekDay), 0));
        }
        break;
      case TriggerKind::Event: {
        t.startBoundary.reset();
        t.subscription = Text(ids::kWizSubscription);
        std::vector<ValueQuery> queries;
        std::istringstream lines(Text(ids::kWizValueQueries));
        for (std::string line; std::getline(lines, line);) {
          line = Trim(line);
          if (line.empty()) continue;
          const auto equals = line.find('=');
          if (equals == std::string::npos) {
            Error("A value query is written as name=query: " + line);
            return false;
          }
          queries.push_back({Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))});
        }
        if (!queries.empty()) t.valueQueries = std::move(queries);
        break;
      }
      default:
        break;
    }
    trigger_ = std::move(t);
    return true;
  }

  bool ReplaceConfirmed(const std::string& name) {
    ui::Question question;
    question.text = "A task with the name " + name + " already exists.  Do you want to replace it?";
    question.title = L"Confirm";
    return Dialogs().Ask(Handle(), question) == 0;
  }

  std::string Path() const {
    const std::string name = Trim(const_cast<WizardDialog*>(this)->Text(ids::kTaskName));
    return (folder_.empty() || folder_.back() != '\\' ? folder_ + "\\" : folder_) + name;
  }

  bool Finish() {
    const std::string name = Trim(Text(ids::kTaskName));
    TaskDefinition d;
    d.version = "1.2";
    RegistrationInfo info;
    const std::string creator = Trim(Text(ids::kCreator));
    if (!creator.empty()) info.author = creator;
    // The hint is no description.
    const std::string comments = Text(ids::kComments);
    if (!Trim(comments).empty() && comments != w::WideToUtf8(kCommentsHint))
      info.description = comments;
    d.registrationInfo = info;
    Principal p;
    p.id = "Author";
    p.userId = Trim(Text(ids::kWizUser));
    const std::string password = Text(ids::kWizPassword);
    // Without a password the task can only run in the user's session.
    p.logonType = password.empty() ? XmlLogonType::InteractiveToken : XmlLogonType::Password;
    if (Checked(ids::kWizHighest) && IsUserAnAdmin()) p.runLevel = RunLevel::HighestAvailable;
    d.principals.emplace();
    d.principals->items.push_back(p);
    d.triggers.emplace();
    d.triggers->items.push_back(trigger_);
    Action a;
    a.command = Trim(Text(ids::kApplication));
    const std::string arguments =
        WizardArguments(Text(ids::kParameters), a.command, program_, name);
    if (!arguments.empty()) a.arguments = arguments;
    const std::string folder = Trim(Text(ids::kWorkDir));
    if (!folder.empty()) a.workingDirectory = folder;
    d.actions.emplace();
    d.actions->context = "Author";
    d.actions->items.push_back(a);
    register_(d, Path(), AccountForRegistration(p, password));
    return true;
  }

  void BrowseApplication() {
    ui::FileRequest request;
    request.owner = Handle();
    request.filter = L"Applications (*.exe)|*.exe|All Files (*.*)|*.*";
    request.initialName = Text(ids::kApplication);
    request.hideReadOnly = true;
    if (const auto chosen = ui::ChooseFile(request)) SetText(ids::kApplication, *chosen);
  }

  void BrowseFolder() {
    if (auto folder = ui::ChooseFolder(Handle(), WorkFolderStart(Text(ids::kApplication)))) {
      if (!folder->empty() && folder->back() != '\\') *folder += '\\';
      SetText(ids::kWorkDir, *folder);
    }
  }

  std::string folder_, program_;
  w::unique_hbitmap picture_;  // the static control shows it but does not own it
  const RegisterTaskFunction& register_;
  const std::function<bool(const std::string&)>& exists_;
  int page_ = kStart;
  bool confirmed_ = false;
  Trigger trigger_;
};

}  // namespace

bool RunNewTaskWizard(HWND owner, ui::SystemDialogs& dialogs, const std::string& folder,
                      const std::string& programPath, const RegisterTaskFunction& registerTask,
                      const std::function<bool(const std::string&)>& taskExists) {
  InitEditorControls();
  Form f(330, 220, ids::kWizardCaption);
  f.Control(L"Static", 0xFFF0, 7, 7, 80, 180, SS_ETCHEDFRAME);
  f.Control(L"Static", ids::kWizPicture, 8, 8, 78, 178, SS_BITMAP | SS_CENTERIMAGE);
  f.Button(ids::kBack, L"< &Back", 164, 200, 50);
  f.Button(ids::kNext, L"&Next >", 218, 200, 50, 14, BS_DEFPUSHBUTTON);
  f.Button(IDCANCEL, L"Cancel", 273, 200, 50);
  constexpr short x = 94, width = 228;

  f.Page(kStart);
  f.Label(L"This wizard helps you to schedule a task for Corvane.", x, 12, width, 20);
  f.Label(
      L"You select the program you want Windows to run, and then schedule it for a "
      L"convenient time.",
      x, 40, width, 20);
  f.Label(L"Click Next to continue.", x, 170, width);

  f.Page(kCustom);
  f.Radio(ids::kConfirmApp, L"Confirm application", x, 10, width, true);
  f.Label(L"&Creator:", x, 134, 50);
  f.Edit(ids::kCreator, x + 52, 132, width - 52);
  f.Label(L"C&omments:", x, 150, 50);
  f.Edit(ids::kComments, x + 52, 148, width - 52, 24,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN);
  f.Check(ids::kWizHighest, L"Run with highest privileges", x, 178, width);
  f.Page(kAppPanel);
  f.Label(L"&Application:", x, 30, 50);
  f.Edit(ids::kApplication, x, 40, width - 54);
  f.Button(ids::kBrowseApp, L"Browse...", x + width - 50, 39, 50);
  f.Label(L"&Parameters:", x, 60, 50);
  f.Edit(ids::kParameters, x, 70, width);
  f.Label(L"&Work Dir:", x, 90, 50);
  f.Edit(ids::kWorkDir, x, 100, width - 54);
  f.Button(ids::kBrowseDir, L"Browse...", x + width - 50, 99, 50);

  f.Page(kName);
  f.Label(L"&Type a name for this task.  The task name can be the same name as the program name.",
          x, 8, width, 18);
  f.Edit(ids::kTaskName, x, 28, width);
  f.Label(L"Perform this task:", x, 46, width);
  f.ListBox(ids::kPerform, x, 56, 130, 132);
  f.Page(kUserBox);
  f.Group(L"", x + 134, 52, width - 134, 58);
  f.Radio(ids::kWizAnyUser, L"Any User", x + 140, 62, 80, true);
  f.Radio(ids::kWizSpecificUser, L"Specific User", x + 140, 75, 80, false);
  f.Edit(ids::kWizUserName, x + 140, 90, width - 146);
  f.Page(kComputerBox);
  f.Group(L"", x + 134, 114, width - 134, 40);
  f.Radio(ids::kWizRemote, L"Remote computer", x + 140, 124, 80, true);
  f.Radio(ids::kWizLocal, L"Local computer", x + 140, 138, 80, false);

  f.Page(kDetails);
  f.Label(L"Select the time and day you want this task to start.", x, 8, width);
  f.Page(kStartTimeSub);
  f.Label(L"Start &time:", x, 26, 50);
  f.Control(L"SysDateTimePick32", ids::kWizStartTime, x + 54, 24, 70, 13,
            WS_TABSTOP | DTS_TIMEFORMAT);
  f.Page(kStartDateSub);
  f.Label(L"Start &date:", x, 150, 50);
  f.Control(L"SysDateTimePick32", ids::kWizStartDate, x + 54, 148, 90, 13,
            WS_TABSTOP | DTS_SHORTDATEFORMAT);
  f.Page(kDailySub);
  f.Label(L"Perform this task:", x, 46, width);
  f.Radio(ids::kWizEveryDay, L"Every d&ay", x, 58, 80, true);
  f.Radio(ids::kWizEveryN, L"&Every", x, 72, 34, false);
  f.Edit(ids::kWizDays, x + 36, 71, 30, 12, ES_NUMBER);
  f.Label(L"days", x + 70, 73, 30);
  f.Page(kWeeklySub);
  f.Label(L"Every", x, 48, 24);
  f.Edit(ids::kWizWeeks, x + 26, 46, 30, 12, ES_NUMBER);
  f.Label(L"weeks", x + 60, 48, 30);
  f.Label(L"Select the week day below:", x, 66, width);
  {
    static const wchar_t* names[] = {L"S&unday",   L"&Monday", L"T&uesday", L"&Wednesday",
                                     L"T&hursday", L"&Friday", L"&Saturday"};
    for (int i = 0; i < 7; ++i) {
      const int slot = (i + 6) % 7;  // Monday first, as the page lists them
      f.Check(kWizWeekDayIds[i], names[i], static_cast<short>(x + (slot % 3) * 74),
              static_cast<short>(78 + (slot / 3) * 14), 72);
    }
  }
  f.Page(kMonthlySub);
  f.Radio(ids::kWizDayRadio, L"&Day", x, 46, 30, true);
  f.Edit(ids::kWizDay, x + 34, 45, 26, 12, ES_NUMBER);
  f.Radio(ids::kWizTheRadio, L"T&he", x, 62, 30, false);
  f.Combo(ids::kWizWeek, x + 34, 60, 60, false);
  f.Combo(ids::kWizWeekDay, x + 98, 60, 80, false);
  f.Label(L"of the month(s):", x, 80, width);
  {
    static const wchar_t* names[] = {L"&Jan", L"&Feb", L"&Mar", L"&Apr", L"Ma&y", L"J&un",
                                     L"Ju&l", L"A&ug", L"&Sep", L"&Oct", L"&Nov", L"D&ec"};
    for (int i = 0; i < 12; ++i)
      f.Check(ids::kWizJan + i, names[i], static_cast<short>(x + (i % 4) * 56),
              static_cast<short>(92 + (i / 4) * 14), 52);
  }
  f.Page(kEventSub);
  f.Label(L"Subscription:", x, 26, width);
  f.Edit(ids::kWizSubscription, x, 36, width, 50,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL);
  f.Label(L"Value queries (query=value per line):", x, 92, width);
  f.Edit(ids::kWizValueQueries, x, 102, width, 50,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL);

  f.Page(kAccount);
  f.Label(
      L"Enter the name and password of a user.  The task will run as if it was started by "
      L"that user.",
      x, 8, width, 20);
  f.Label(L"Enter the user n&ame:", x, 40, 90);
  f.Edit(ids::kWizUser, x + 92, 38, width - 92);
  f.Label(L"Enter the &password:", x, 58, 90);
  f.Edit(ids::kWizPassword, x + 92, 56, width - 92, 12, ES_AUTOHSCROLL | ES_PASSWORD);
  f.Label(L"&Confirm password:", x, 76, 90);
  f.Edit(ids::kWizConfirm, x + 92, 74, width - 92, 12, ES_AUTOHSCROLL | ES_PASSWORD);

  f.Page(kFinish);
  f.Label(L"You have successfully scheduled the following task:", x, 8, width);
  f.Label(L"", x + 10, 22, width - 10, 9, ids::kWizSummaryName);
  f.Label(L"Windows will perform this task:", x, 40, width);
  f.Label(L"", x + 10, 54, width - 10, 20, ids::kWizSummaryTrigger);
  f.Label(L"Click Finish to add this task to your schedule.", x, 170, width);

  WizardDialog dialog(folder, programPath, registerTask, taskExists);
  return dialog.Run(owner, f, dialogs) == IDOK;
}

}  // namespace corvane::scheduler
