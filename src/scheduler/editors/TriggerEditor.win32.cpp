// The trigger editor: the settings of the trigger's own kind and the advanced settings every
// trigger has. The kind itself is not changed here.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <commdlg.h>
// clang-format on

#include <sstream>

#include "core/AsciiText.h"
#include "platform/win32/Win32Util.win32.h"
#include "scheduler/editors/EditorDialog.win32.h"
#include "scheduler/editors/TaskEditors.win32.h"

namespace corvane::scheduler {

namespace {

namespace w = platform::win32;
using text::Trim;
namespace ids = editor_ids;
using namespace editor;

enum TriggerPage {
  kSchedulePage,
  kUserPage,
  kConnectionPage,
  kIdlePage,
  kStartupPage,
  kEventPage,
  kDailyPage,
  kWeeklyPage,
  kMonthlyPage
};

bool IsSchedule(TriggerKind kind) {
  return kind == TriggerKind::Time || kind == TriggerKind::Daily || kind == TriggerKind::Weekly ||
         kind == TriggerKind::MonthlyDate || kind == TriggerKind::MonthlyDayOfWeek;
}

bool IsConnection(const Trigger& t) {
  return t.kind == TriggerKind::SessionStateChange && t.stateChange &&
         *t.stateChange != SessionStateChange::SessionLock &&
         *t.stateChange != SessionStateChange::SessionUnlock;
}

bool IsLocal(SessionStateChange change) {
  return change == SessionStateChange::ConsoleConnect ||
         change == SessionStateChange::ConsoleDisconnect;
}

bool IsConnect(SessionStateChange change) {
  return change == SessionStateChange::ConsoleConnect ||
         change == SessionStateChange::RemoteConnect;
}

constexpr int kWeekDayIds[] = {ids::kSunday,   ids::kMonday, ids::kTuesday, ids::kWednesday,
                               ids::kThursday, ids::kFriday, ids::kSaturday};

class TriggerDialog : public Dialog {
 public:
  explicit TriggerDialog(Trigger& trigger) : trigger_(trigger) {}

 protected:
  void OnInit() override {
    const Trigger& t = trigger_;
    Fill(ids::kBeginTask, {std::string(TriggerBeginName(t))});
    Select(ids::kBeginTask, 0);
    const bool schedule = IsSchedule(t.kind);
    for (int page = kSchedulePage; page <= kMonthlyPage; ++page) ShowPage(page, false);
    if (schedule) {
      ShowPage(kSchedulePage, true);
      const int radio = t.kind == TriggerKind::Time     ? ids::kOnTime
                        : t.kind == TriggerKind::Daily  ? ids::kDaily
                        : t.kind == TriggerKind::Weekly ? ids::kWeekly
                                                        : ids::kMonthly;
      SetChecked(radio, true);
      // The radios show the kind; they are no choice here.
      for (int id :
           {ids::kOnTime, ids::kDaily, ids::kWeekly, ids::kMonthly, ids::kDaysRadio, ids::kOnRadio})
        Enable(id, false);
      if (t.kind == TriggerKind::Daily) ShowPage(kDailyPage, true);
      if (t.kind == TriggerKind::Weekly) ShowPage(kWeeklyPage, true);
      if (t.kind == TriggerKind::MonthlyDate || t.kind == TriggerKind::MonthlyDayOfWeek)
        ShowPage(kMonthlyPage, true);
      const Boundary start =
          t.startBoundary ? ParseBoundary(*t.startBoundary).value_or(NowBoundary()) : NowBoundary();
      SetPicker(ids::kStartDate, SystemTimeOf(start));
      SetPicker(ids::kStartTime, SystemTimeOf(start));
      SetText(ids::kDailyEvery, std::to_string(t.daysInterval.value_or(1)));
      SetText(ids::kWeeklyEvery, std::to_string(t.weeksInterval.value_or(1)));
      for (int i = 0; i < 7; ++i) SetChecked(kWeekDayIds[i], t.daysOfWeek >> i & 1);
      months_ = t.months;
      daysOfMonth_ = t.daysOfMonth;
      weeks_ = t.weeks;
      weekDays_ = t.daysOfWeek;
      SetChecked(t.kind == TriggerKind::MonthlyDayOfWeek ? ids::kOnRadio : ids::kDaysRadio, true);
      ShowSelections();
    } else if (t.kind == TriggerKind::Logon || t.kind == TriggerKind::SessionStateChange) {
      ShowPage(kUserPage, true);
      const bool specific = t.userId && !t.userId->empty();
      SetChecked(specific ? ids::kSpecificUser : ids::kAnyUser, true);
      SetText(ids::kUserName, t.userId.value_or(""));
      if (IsConnection(t)) {
        ShowPage(kConnectionPage, true);
        SetChecked(IsLocal(*t.stateChange) ? ids::kFromLocal : ids::kFromRemote, true);
      }
    } else if (t.kind == TriggerKind::Idle) {
      ShowPage(kIdlePage, true);
    } else if (t.kind == TriggerKind::Event) {
      ShowPage(kEventPage, true);
      HWND tabs = Item(ids::kEventTabs);
      const wchar_t* names[] = {L"Subscription", L"Value Queries"};
      for (int i = 0; i < 2; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(names[i]);
        TabCtrl_InsertItem(tabs, i, &item);
      }
      // The tab lies inside the " Settings " frame, which the dialog put beneath everything:
      // over the frame (which would otherwise hide it) and under its two memos.
      constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
      SetWindowPos(Item(ids::kSubscription), HWND_TOP, 0, 0, 0, 0, kOrderOnly);
      SetWindowPos(Item(ids::kValueQueries), HWND_TOP, 0, 0, 0, 0, kOrderOnly);
      SetWindowPos(tabs, Item(ids::kSubscription), 0, 0, 0, 0, kOrderOnly);
      ShowEventTab(0);
      SetText(ids::kSubscription, t.subscription.value_or(""));
      std::string queries;
      for (const auto& q : t.valueQueries.value_or(std::vector<ValueQuery>{}))
        queries += q.name + "=" + q.query + "\r\n";
      SetText(ids::kValueQueries, queries);
    } else {
      ShowPage(kStartupPage, true);
    }

    Fill(ids::kDelayList, TriggerDelayList());
    Fill(ids::kRepeatList, RepeatEveryList());
    Fill(ids::kRepeatDuration, RepeatDurationList());
    Fill(ids::kStopIfLongerList, TriggerStopAfterList());
    SetText(ids::kDelayCheck,
            schedule ? "Delay task for up to (random delay):" : "Delay task for:");
    Trigger copy = t;
    const std::optional<std::string>* delay = DelayField(copy);
    SetChecked(ids::kDelayCheck, delay && *delay && SecondsOr0(**delay) != 0);
    SetText(ids::kDelayList, delay && *delay && SecondsOr0(**delay) != 0
                                 ? ListTextOfIso(TriggerDelayList(), **delay)
                                 : std::string(TriggerDelayList().defaultItem));
    Enable(ids::kDelayCheck, delay != nullptr);

    const bool repeats = t.repetition && !t.repetition->interval.empty();
    SetChecked(ids::kRepeatCheck, repeats);
    SetText(ids::kRepeatList, repeats ? ListTextOfIso(RepeatEveryList(), t.repetition->interval)
                                      : std::string(RepeatEveryList().defaultItem));
    SetText(ids::kRepeatDuration,
            repeats ? ListTextOfIso(RepeatDurationList(), t.repetition->duration.value_or(""))
                    : std::string(RepeatDurationList().defaultItem));
    SetChecked(ids::kStopAtEnd, repeats && t.repetition->stopAtDurationEnd.value_or(false));

    const bool limited = t.executionTimeLimit && !t.executionTimeLimit->empty() &&
                         !SameNoCase(*t.executionTimeLimit, "PT0S");
    SetChecked(ids::kStopIfLonger, limited);
    SetText(ids::kStopIfLongerList,
            limited ? ListTextOfIso(TriggerStopAfterList(), *t.executionTimeLimit)
                    : std::string(TriggerStopAfterList().defaultItem));

    SetChecked(ids::kExpire, t.endBoundary.has_value());
    Boundary end = NowBoundary();
    end.year += 1;
    if (t.endBoundary) end = ParseBoundary(*t.endBoundary).value_or(end);
    SetPicker(ids::kExpireDate, SystemTimeOf(end));
    SetPicker(ids::kExpireTime, SystemTimeOf(end));
    SetChecked(ids::kEnabled, t.enabled.value_or(true));
    UpdateEnabled();
  }

  INT_PTR OnMessage(UINT message, WPARAM, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == ids::kEventTabs && header->code == TCN_SELCHANGE) {
        ShowEventTab(TabCtrl_GetCurSel(header->hwndFrom));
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
      case ids::kMonthsPick:
        Pick(SelectionKind::Months, months_);
        return true;
      case ids::kDaysPick:
        Pick(SelectionKind::DaysOfMonth, daysOfMonth_);
        return true;
      case ids::kWeeksPick:
        Pick(SelectionKind::WeeksOfMonth, weeks_);
        return true;
      case ids::kWeekDaysPick:
        Pick(SelectionKind::DaysOfWeek, weekDays_);
        return true;
      case ids::kDelayCheck:
      case ids::kRepeatCheck:
      case ids::kStopIfLonger:
      case ids::kExpire:
      case ids::kAnyUser:
      case ids::kSpecificUser:
        if (code == BN_CLICKED) UpdateEnabled();
        return true;
    }
    return false;
  }

 private:
  static std::int64_t SecondsOr0(const std::string& iso) {
    try {
      return SecondsFromIso(iso);
    } catch (const EDurationError&) {
      return 1;  // unreadable: shown as it is rather than hidden
    }
  }

  // The event trigger's two memos share the tab's place; the tab chooses which shows.
  void ShowEventTab(int tab) {
    TabCtrl_SetCurSel(Item(ids::kEventTabs), tab);
    Show(ids::kSubscription, tab == 0);
    Show(ids::kValueQueries, tab == 1);
  }

  void Pick(SelectionKind kind, std::uint32_t& set) {
    if (auto chosen = SelectItems(Handle(), Dialogs(), kind, set)) {
      set = *chosen;
      ShowSelections();
    }
  }

  void ShowSelections() {
    SetText(ids::kMonthsText, SelectionText(SelectionKind::Months, months_));
    SetText(ids::kDaysText, SelectionText(SelectionKind::DaysOfMonth, daysOfMonth_));
    SetText(ids::kWeeksText, SelectionText(SelectionKind::WeeksOfMonth, weeks_));
    SetText(ids::kWeekDaysText, SelectionText(SelectionKind::DaysOfWeek, weekDays_));
  }

  void UpdateEnabled() {
    const bool repeat = Checked(ids::kRepeatCheck);
    for (int id : {ids::kRepeatList, ids::kRepeatDuration, ids::kStopAtEnd}) Enable(id, repeat);
    Enable(ids::kStopIfLongerList, Checked(ids::kStopIfLonger));
    Enable(ids::kExpireDate, Checked(ids::kExpire));
    Enable(ids::kExpireTime, Checked(ids::kExpire));
    Enable(ids::kDelayList, IsWindowEnabled(Item(ids::kDelayCheck)) && Checked(ids::kDelayCheck));
    Enable(ids::kUserName, Checked(ids::kSpecificUser));
  }

  // Everything is read into a copy first: a value the user must correct leaves the trigger
  // untouched and the dialog open.
  bool Store() {
    Trigger t = trigger_;
    if (Checked(ids::kRepeatCheck)) {
      const auto interval = Duration(ids::kRepeatList, RepeatEveryList());
      if (!interval) return false;
      const auto duration = Duration(ids::kRepeatDuration, RepeatDurationList());
      if (!duration) return false;
      if (!t.repetition) t.repetition.emplace();
      std::optional<std::string> kept = t.repetition->interval;
      StoreDuration(kept, *interval);
      t.repetition->interval = kept.value_or("");
      StoreDuration(t.repetition->duration, *duration);
      StoreFlag(t.repetition->stopAtDurationEnd, Checked(ids::kStopAtEnd), false);
    } else {
      t.repetition.reset();
    }
    if (Checked(ids::kStopIfLonger)) {
      const auto limit = Duration(ids::kStopIfLongerList, TriggerStopAfterList());
      if (!limit) return false;
      StoreDuration(t.executionTimeLimit, *limit);
    } else {
      t.executionTimeLimit.reset();
    }
    const std::string zone =
        t.startBoundary ? ParseBoundary(*t.startBoundary).value_or(Boundary{}).zone : "";
    if (Checked(ids::kExpire)) {
      std::string endZone = zone;
      if (t.endBoundary) {
        if (const auto end = ParseBoundary(*t.endBoundary)) endZone = end->zone;
      }
      t.endBoundary = FormatBoundary(
          BoundaryFromPickers(Picker(ids::kExpireDate), Picker(ids::kExpireTime), endZone));
    } else {
      t.endBoundary.reset();
    }
    StoreFlag(t.enabled, Checked(ids::kEnabled), true);

    if (IsSchedule(t.kind)) {
      if (t.kind == TriggerKind::Daily) {
        const auto every = Number(ids::kDailyEvery, 1, 10000, "Recur every");
        if (!every) return false;
        t.daysInterval = *every;
      }
      if (t.kind == TriggerKind::Weekly) {
        const auto every = Number(ids::kWeeklyEvery, 1, 10000, "Recur every");
        if (!every) return false;
        t.weeksInterval = *every;
        std::uint8_t days = 0;
        for (int i = 0; i < 7; ++i)
          if (Checked(kWeekDayIds[i])) days |= static_cast<std::uint8_t>(1 << i);
        if (days == 0) {
          Error("Choose at least one day of the week.");
          return false;
        }
        t.daysOfWeek = days;
      }
      if (t.kind == TriggerKind::MonthlyDate || t.kind == TriggerKind::MonthlyDayOfWeek) {
        const bool byDate = t.kind == TriggerKind::MonthlyDate;
        if (months_ == 0 || (byDate ? daysOfMonth_ == 0 : weeks_ == 0 || weekDays_ == 0)) {
          Error(byDate ? "Choose at least one month and one day."
                       : "Choose at least one month, one week and one day of the week.");
          return false;
        }
        t.months = static_cast<std::uint16_t>(months_);
        if (byDate) {
          t.daysOfMonth = daysOfMonth_;
        } else {
          t.weeks = static_cast<std::uint8_t>(weeks_);
          t.daysOfWeek = static_cast<std::uint8_t>(weekDays_);
        }
      }
      t.startBoundary = FormatBoundary(
          BoundaryFromPickers(Picker(ids::kStartDate), Picker(ids::kStartTime), zone));
    }
    if (t.kind == TriggerKind::Logon || t.kind == TriggerKind::SessionStateChange) {
      if (Checked(ids::kSpecificUser)) {
        const std::string user = Trim(Text(ids::kUserName));
        if (user.empty()) {
          Error("Enter the user the trigger waits for, or choose \"Any user\".");
          return false;
        }
        t.userId = user;
      } else {
        t.userId.reset();  // "Any user" means any user, not the one chosen before
      }
      if (IsConnection(t)) {
        const bool local = Checked(ids::kFromLocal);
        if (IsConnect(*t.stateChange))
          t.stateChange =
              local ? SessionStateChange::ConsoleConnect : SessionStateChange::RemoteConnect;
        else
          t.stateChange =
              local ? SessionStateChange::ConsoleDisconnect : SessionStateChange::RemoteDisconnect;
      }
    }
    if (t.kind == TriggerKind::Event) {
      const std::string subscription = Text(ids::kSubscription);
      if (Trim(subscription).empty()) {
        Error("Enter the event subscription (an event query).");
        return false;
      }
      t.subscription = subscription;
      std::vector<ValueQuery> queries;
      std::istringstream lines(Text(ids::kValueQueries));
      for (std::string line; std::getline(lines, line);) {
        line = Trim(line);
        if (line.empty()) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos || Trim(line.substr(0, equals)).empty()) {
          Error("A value query is written as name=query: " + line);
          return false;
        }
        queries.push_back({Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))});
      }
      if (queries.empty() && !t.valueQueries) {
        // nothing before, nothing now
      } else {
        t.valueQueries = std::move(queries);
      }
    }
    if (std::optional<std::string>* delay = DelayField(t)) {
      if (Checked(ids::kDelayCheck)) {
        const auto iso = Duration(ids::kDelayList, TriggerDelayList());
        if (!iso) return false;
        StoreDuration(*delay, *iso);
      } else {
        delay->reset();
      }
    }
    trigger_ = std::move(t);
    return true;
  }

  Trigger& trigger_;
  std::uint32_t months_ = 0, daysOfMonth_ = 0, weeks_ = 0, weekDays_ = 0;
};

}  // namespace

bool EditTrigger(HWND owner, ui::SystemDialogs& dialogs, Trigger& trigger) {
  InitEditorControls();
  Form f(330, 318, ids::kTriggerCaption);
  f.Label(L"Begin the task:", 7, 9, 60);
  f.Combo(ids::kBeginTask, 70, 7, 170, false);
  f.Group(L" Settings ", 7, 24, 316, 120);

  f.Page(kSchedulePage);
  f.Radio(ids::kOnTime, L"On time", 14, 38, 60, true);
  f.Radio(ids::kDaily, L"Daily", 14, 52, 60, false);
  f.Radio(ids::kWeekly, L"Weekly", 14, 66, 60, false);
  f.Radio(ids::kMonthly, L"Monthly", 14, 80, 60, false);
  f.Label(L"Start:", 82, 38, 24);
  f.Control(L"SysDateTimePick32", ids::kStartDate, 108, 36, 80, 13,
            WS_TABSTOP | DTS_SHORTDATEFORMAT);
  f.Control(L"SysDateTimePick32", ids::kStartTime, 192, 36, 64, 13, WS_TABSTOP | DTS_TIMEFORMAT);
  f.Page(kDailyPage);
  f.Label(L"Recur every:", 82, 58, 48);
  f.Edit(ids::kDailyEvery, 132, 56, 36, 12, ES_NUMBER);
  f.Label(L"days", 172, 58, 30);
  f.Page(kWeeklyPage);
  f.Label(L"Recur every:", 82, 58, 48);
  f.Edit(ids::kWeeklyEvery, 132, 56, 36, 12, ES_NUMBER);
  f.Label(L"weeks on:", 172, 58, 40);
  {
    static const wchar_t* names[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                     L"Thirsday", L"Friday", L"Saturday"};
    for (int i = 0; i < 7; ++i)
      f.Check(kWeekDayIds[i], names[i], static_cast<short>(82 + (i % 4) * 58),
              static_cast<short>(74 + (i / 4) * 14), 56);
  }
  f.Page(kMonthlyPage);
  f.Label(L"Months:", 82, 58, 30);
  f.Edit(ids::kMonthsText, 122, 56, 170, 12, ES_AUTOHSCROLL | ES_READONLY);
  f.Button(ids::kMonthsPick, L"...", 296, 55, 20);
  f.Radio(ids::kDaysRadio, L"Days:", 82, 74, 36, true);
  f.Edit(ids::kDaysText, 122, 73, 170, 12, ES_AUTOHSCROLL | ES_READONLY);
  f.Button(ids::kDaysPick, L"...", 296, 72, 20);
  f.Radio(ids::kOnRadio, L"On:", 82, 91, 36, false);
  f.Edit(ids::kWeeksText, 122, 90, 170, 12, ES_AUTOHSCROLL | ES_READONLY);
  f.Button(ids::kWeeksPick, L"...", 296, 89, 20);
  f.Edit(ids::kWeekDaysText, 122, 106, 170, 12, ES_AUTOHSCROLL | ES_READONLY);
  f.Button(ids::kWeekDaysPick, L"...", 296, 105, 20);

  f.Page(kUserPage);
  f.Radio(ids::kAnyUser, L"Any user", 14, 38, 100, true);
  f.Radio(ids::kSpecificUser, L"Specific user:", 14, 54, 60, false);
  f.Edit(ids::kUserName, 78, 53, 160);
  f.Page(kConnectionPage);
  f.Group(L" Connection from: ", 14, 72, 224, 40);
  f.Radio(ids::kFromRemote, L"Remote computer", 22, 84, 120, true);
  f.Radio(ids::kFromLocal, L"Local computer", 22, 97, 120, false);
  f.Page(kIdlePage);
  f.Label(L"To change idle conditions, use the Conditions page in the task Properties dialog.", 14,
          40, 300, 20);
  f.Page(kStartupPage);
  f.Label(L"No additional settings required.", 14, 40, 300);
  f.Page(kEventPage);
  f.Control(WC_TABCONTROLW, ids::kEventTabs, 14, 36, 302, 102, WS_TABSTOP);
  f.Edit(ids::kSubscription, 20, 54, 290, 78,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL);
  f.Edit(ids::kValueQueries, 20, 54, 290, 78,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL);

  f.Page(kAlways);
  f.Group(L" Advanced settings: ", 7, 148, 316, 146);
  f.Check(ids::kDelayCheck, L"", 14, 162, 150);
  f.Combo(ids::kDelayList, 170, 160, 90, true);
  f.Check(ids::kRepeatCheck, L"Repeat task every:", 14, 180, 150);
  f.Combo(ids::kRepeatList, 170, 178, 90, true);
  f.Label(L"for a duration of:", 170, 196, 70);
  f.Combo(ids::kRepeatDuration, 240, 194, 76, true);
  f.Check(ids::kStopAtEnd, L"Stop all running tasks at end of repetition duration", 24, 212, 260);
  f.Check(ids::kStopIfLonger, L"Stop task if it runs longer than:", 14, 230, 150);
  f.Combo(ids::kStopIfLongerList, 170, 228, 90, true);
  f.Check(ids::kExpire, L"Expire:", 14, 248, 50);
  f.Control(L"SysDateTimePick32", ids::kExpireDate, 70, 246, 80, 13,
            WS_TABSTOP | DTS_SHORTDATEFORMAT);
  f.Control(L"SysDateTimePick32", ids::kExpireTime, 154, 246, 64, 13, WS_TABSTOP | DTS_TIMEFORMAT);
  f.Check(ids::kEnabled, L"Enabled", 14, 268, 100);
  f.Button(IDOK, L"OK", 219, 299, 50, 14, BS_DEFPUSHBUTTON);
  f.Button(IDCANCEL, L"Cancel", 273, 299, 50);
  TriggerDialog dialog(trigger);
  return dialog.Run(owner, f, dialogs) == IDOK;
}

}  // namespace corvane::scheduler
