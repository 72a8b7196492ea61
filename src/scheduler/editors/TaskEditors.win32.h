#pragma once
// The scheduled-task editors: the properties editor, the trigger editor and the new-task wizard.
// Each edits a TaskDefinition in memory; nothing reaches the scheduler until OK or Finish hands
// the result to the caller's `registerTask`, so a cancelled editor leaves the stored task as it
// was and the editors need nothing of the scheduler seam. A registration that throws shows the
// error's text and keeps the dialog open on what the user typed. Their boxes (what is wrong with
// a value, "delete this trigger?", "replace that task?") are asked through `dialogs`.
#include <windows.h>

#include <functional>
#include <string>

#include "scheduler/TaskDefinition.h"
#include "scheduler/TaskEditing.h"
#include "ui/SystemDialogs.win32.h"

namespace corvane::scheduler {

// Registers (create or update) `definition` under `path` ("\Folder\Name") with the account.
// Throws with the system's text when the scheduler refuses.
using RegisterTaskFunction = std::function<void(
    const TaskDefinition& definition, const std::string& path, const RegistrationAccount& account)>;

// The properties editor on the task at `taskPath` of `computer` (the name of the computer the
// scheduler is connected to, named in the caption; empty: this one). On OK the edited definition
// is registered and copied into `task`; true then.
bool EditTaskProperties(HWND owner, ui::SystemDialogs& dialogs, TaskDefinition& task,
                        const std::string& taskPath, const std::string& computer,
                        const RegisterTaskFunction& registerTask);

// The trigger editor; on OK `trigger` holds the new values and true is returned.
bool EditTrigger(HWND owner, ui::SystemDialogs& dialogs, Trigger& trigger);

// The new-task wizard: one program action and one trigger, registered in `folder` ("\" for the
// root) on Finish. `programPath` is this program's own executable (the default application;
// a task that runs it gets the task name as its last argument). `taskExists` (optional) tells
// whether a path is taken, so that replacing a task is asked first.
bool RunNewTaskWizard(HWND owner, ui::SystemDialogs& dialogs, const std::string& folder,
                      const std::string& programPath, const RegisterTaskFunction& registerTask,
                      const std::function<bool(const std::string& path)>& taskExists = {});

// The dialogs' captions and control ids, for the tests that drive them.
namespace editor_ids {
inline constexpr wchar_t kAccountCaption[] = L"Task Account Details";
inline constexpr wchar_t kTriggerCaption[] = L"Edit Trigger";
inline constexpr wchar_t kSelectCaption[] = L"Select";
inline constexpr wchar_t kWizardCaption[] = L"Scheduled task wizard";
inline constexpr wchar_t kPasswordCaption[] = L"Password";
// Sent to the properties editor or the wizard: wParam is the page to show.
inline constexpr UINT kShowPage = WM_APP + 40;

enum : int {
  // Properties editor.
  kTabs = 900,
  kName = 1001,
  kLocation,
  kAuthor,
  kDescription,
  kUser,
  kChangeUser,
  kRunLoggedOn,
  kRunAlways,
  kNoPassword,
  kHighest,
  kHidden,
  kConfigureFor,
  kTriggerList = 1101,
  kTriggerNew,
  kTriggerEdit,
  kTriggerDelete,
  kActionList = 1201,
  kActionNew,
  kActionEdit,
  kActionDelete,
  kIdleOnly = 1301,
  kIdleFor,
  kIdleWait,
  kIdleStop,
  kIdleRestart,
  kAcOnly,
  kBatteryStop,
  kWake,
  kNetworkOnly,
  kNetwork,
  kDemand = 1401,
  kMissed,
  kRestart,
  kRestartEvery,
  kRestartCount,
  kStopLonger,
  kStopLongerList,
  kForceStop,
  kDeleteAfter,
  kDeleteAfterList,
  kInstances,
  // Account dialog.
  kAccountName = 1501,
  kAccountPassword,
  kShowPassword,
  kUseSystem,
  // Action editor.
  kActionType = 1601,
  kProgram,
  kBrowseProgram,
  kArguments,
  kStartIn,
  kEmailFrom,
  kEmailTo,
  kEmailSubject,
  kEmailText,
  kEmailAttachment,
  kEmailServer,
  kMessageTitle,
  kMessageBody,
  // Password prompt.
  kPasswordEdit = 1701,
  // Trigger editor.
  kBeginTask = 2001,
  kStartDate,
  kStartTime,
  kOnTime,
  kDaily,
  kWeekly,
  kMonthly,
  kDailyEvery,
  kWeeklyEvery,
  kSunday,
  kMonday,
  kTuesday,
  kWednesday,
  kThursday,
  kFriday,
  kSaturday,
  kMonthsText,
  kMonthsPick,
  kDaysRadio,
  kDaysText,
  kDaysPick,
  kOnRadio,
  kWeeksText,
  kWeeksPick,
  kWeekDaysText,
  kWeekDaysPick,
  kAnyUser,
  kSpecificUser,
  kUserName,
  kFromRemote,
  kFromLocal,
  kSubscription,
  kValueQueries,
  kDelayCheck,
  kDelayList,
  kRepeatCheck,
  kRepeatList,
  kRepeatDuration,
  kStopAtEnd,
  kStopIfLonger,
  kStopIfLongerList,
  kExpire,
  kExpireDate,
  kExpireTime,
  kEnabled,
  kEventTabs,  // "Subscription" and "Value Queries" of an event trigger
  // Selection dialog: kSelectAll, then one box per item from kSelectFirst.
  kSelectAll = 2201,
  kSelectFirst = 2210,
  // Wizard.
  kBack = 3001,
  kNext,
  kConfirmApp,
  kApplication,
  kBrowseApp,
  kParameters,
  kWorkDir,
  kBrowseDir,
  kCreator,
  kComments,
  kWizHighest,
  kTaskName,
  kPerform,
  kWizAnyUser,
  kWizSpecificUser,
  kWizUserName,
  kWizRemote,
  kWizLocal,
  kWizStartTime,
  kWizStartDate,
  kWizEveryDay,
  kWizEveryN,
  kWizDays,
  kWizWeeks,
  kWizMonday,
  kWizTuesday,
  kWizWednesday,
  kWizThursday,
  kWizFriday,
  kWizSaturday,
  kWizSunday,
  kWizDayRadio,
  kWizDay,
  kWizTheRadio,
  kWizWeek,
  kWizWeekDay,
  kWizJan,
  kWizDec = kWizJan + 11,
  kWizSubscription,
  kWizValueQueries,
  kWizUser,
  kWizPassword,
  kWizConfirm,
  kWizSummaryName,
  kWizSummaryTrigger,
  kWizPicture,  // the picture on the left of every page
};
}  // namespace editor_ids

}  // namespace corvane::scheduler
