#pragma once
// What the task browser, the properties editor, the trigger editor and the wizard decide without
// a window: the texts they show for states, kinds and selections, how the General page's choices
// become the task's principal (the SYSTEM account and "Do not store password" included), and
// the program arguments of a task that starts this program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/TaskDefinition.h"

namespace corvane::scheduler {

// ---- Texts ----

// A task's state as the scheduler reports it (both generations of its status values).
enum class TaskStatus {
  Ready,
  Running,
  Disabled,
  HasNotRun,
  NoMoreRuns,
  NotScheduled,
  Terminated,
  NoValidTriggers,
  Unknown,
  Queued,
};
std::string_view StatusText(TaskStatus status);

// The Triggers page's type column ("Once", "Weekly", "On lock", ...).
std::string_view TriggerTypeName(const Trigger& trigger);
// The trigger editor's "Begin the task:" item ("On a schedule", "At logon", ...).
std::string_view TriggerBeginName(const Trigger& trigger);
// The Actions page's type column and details column.
std::string_view ActionTypeName(const Action& action);
std::string ActionDetails(const Action& action);

// What the action editor shows, read-only, of the kinds Windows no longer runs: an e-mail's
// "From:", "To:", "Subject:", "Text:" (its body), "Attachment:" (the files, comma-separated) and
// "SMTP Server:"; a message's "Title:" and "Message:". Empty where the action holds nothing.
struct DeprecatedActionFields {
  std::string from, to, subject, text, attachments, server;
  std::string title, message;
  bool operator==(const DeprecatedActionFields&) const = default;
};
DeprecatedActionFields DeprecatedFieldsOf(const Action& action);

// "If the task is already running, then the following rule applies:" in list order.
inline constexpr std::string_view kMultipleInstancesItems[] = {
    "Run a new instance in parallel", "Queue a new instance", "Do not start a new instance",
    "Stope the existing instance"};
inline constexpr MultipleInstancesPolicy kMultipleInstancesPolicies[] = {
    MultipleInstancesPolicy::Parallel, MultipleInstancesPolicy::Queue,
    MultipleInstancesPolicy::IgnoreNew, MultipleInstancesPolicy::StopExisting};

// "Configure for:" in list order, and the Task element's version attribute each stands for.
inline constexpr std::string_view kConfigureForItems[] = {
    "Windows 10", "Windows\xC2\xAE 7, Windows Server 2008 R2",
    "Windows Vista, Windows Server 2008"};
inline constexpr std::string_view kConfigureForVersions[] = {"1.4", "1.3", "1.2"};
// The item a version selects: 1.4 and later the first, 1.3 the second, anything else the third.
std::size_t ConfigureForIndex(const std::optional<std::string>& version);

// The selection dialog's lists; a selection is a bit set over them, first item lowest. They
// match the bit layout of Trigger::daysOfWeek, months, daysOfMonth and weeks.
enum class SelectionKind { Months, DaysOfMonth, WeeksOfMonth, DaysOfWeek };
// The chosen item names joined by ", " in list order ("January, March", "1, 15, Last").
std::string SelectionText(SelectionKind kind, std::uint32_t selection);

// ---- Triggers ----

// A trigger's line on the Triggers page and the wizard's last page ("At 08:00 every day",
// "At log on of any user").
std::string TriggerDescription(const Trigger& trigger);

// A start or end boundary as the pickers show it. `zone` is what followed the time ("Z",
// "+01:00" or nothing) and is written back unchanged, so that editing the time of a boundary
// does not move it to another time zone.
struct Boundary {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string zone;
  bool operator==(const Boundary&) const = default;
};
// nullopt for text that is not "YYYY-MM-DDTHH:MM:SS" with an optional fraction and zone.
std::optional<Boundary> ParseBoundary(std::string_view text);
std::string FormatBoundary(const Boundary& boundary);

// The trigger editor's delay box: the random delay of schedule kinds, the delay of the others;
// none for an idle trigger (the box is disabled) or an unknown kind.
std::optional<std::string>* DelayField(Trigger& trigger);

// The wizard's "Perform this task:" items in list order.
inline constexpr std::string_view kWizardTriggerItems[] = {"One time only",
                                                           "Daily",
                                                           "Weekly",
                                                           "Monthly",
                                                           "When my computer starts",
                                                           "When I log on",
                                                           "Wnen Idle",
                                                           "On connection to user session",
                                                           "On disconnect from user session",
                                                           "On workstation lock",
                                                           "On workstation unlock",
                                                           "On an event",
                                                           "At task creation/modification"};

// The wizard's choices for the trigger it creates.
struct WizardTriggerChoice {
  std::size_t item = 0;           // index into kWizardTriggerItems
  bool monthlyByWeekDay = false;  // "The" [week] [day] instead of "Day" n
  std::string specificUser;       // "Specific User"; empty for "Any User"
  bool localComputer = false;     // "Local computer" instead of "Remote computer"
};
// The new trigger of that kind (enabled); the user only for the kinds that ask for one, the
// console or remote session by the computer choice. Throws std::out_of_range for an item past
// the list.
Trigger WizardTrigger(const WizardTriggerChoice& choice);
// Whether the item goes straight from the task name to the account page (no details page).
bool WizardSkipsDetails(std::size_t item);

// ---- Accounts ----

// The scheduler's logon types, as a task registration takes them.
enum class LogonType {
  None,
  Password,
  S4U,
  InteractiveToken,
  Group,
  ServiceAccount,
  InteractiveTokenOrPassword
};

inline constexpr std::string_view kSystemAccountSid = "S-1-5-18";

// SYSTEM, LOCAL SERVICE or NETWORK SERVICE, by name ("system", "NT AUTHORITY\SYSTEM",
// "LocalSystem", ...) or by SID, in any letter case.
bool IsServiceAccount(std::string_view account);

// The logon type a principal stands for: a group for a GroupId, the service account for a
// service account's user, otherwise its LogonType element (none when it has neither).
LogonType EffectiveLogonType(const Principal& principal);

// The principal the actions run as: the one named by the actions' context, else the first;
// one is added when the definition has none.
Principal& MainPrincipal(TaskDefinition& definition);

// The General page's account choices, as the page shows them and as OK applies them.
struct AccountChoices {
  bool system = false;              // "Use SYSTEM account" in the account dialog
  std::string account;              // a user or group chosen there; empty: unchanged
  bool runOnlyWhenLoggedOn = true;  // else "Run whether user is logged or not"
  bool doNotStorePassword = false;
  bool highestPrivileges = false;
  bool logonChoicesEnabled = true;  // false for a group or the service account
};

// How the page shows a principal.
AccountChoices ChoicesFromPrincipal(const Principal& principal);

// Applies the page's choices on OK. The SYSTEM account becomes the service account (user
// S-1-5-18, no logon type element, no group) instead of being dropped; "Do not store password"
// with "Run whether user is logged or not" becomes S4U. A group principal keeps its logon.
void ApplyAccountChoices(Principal& principal, const AccountChoices& choices);

// What a registration passes with the definition.
struct RegistrationAccount {
  std::string user;                     // empty: the definition's own principal
  std::optional<std::string> password;  // only for the Password logon type
  LogonType logonType = LogonType::None;
};
// The service account registers as "SYSTEM" without a password; a password is passed only for
// the Password logon type (never kept for S4U or an interactive token).
RegistrationAccount AccountForRegistration(const Principal& principal, const std::string& password);

// Whether the account dialog starts with "Use SYSTEM account" set: both fields empty, or the
// name is a service account's.
bool AccountDialogStartsWithSystem(std::string_view name, std::string_view password);

// ---- Storing what the editors show ----

// Keeps `field` as it was when it already says the same length of time, so that an untouched
// list does not rewrite "PT24H" as "P1D"; an empty ISO value removes it.
void StoreDuration(std::optional<std::string>& field, const std::string& iso);
// Keeps a missing flag missing when the box shows the scheduler's default for it.
void StoreFlag(std::optional<bool>& field, bool value, bool defaultValue);

// What the properties editor's pages hold on OK, read from the controls and checked by the
// dialog: durations as the ISO values of their lists ("" where a list's zero item writes none).
struct PropertiesChoices {
  // General.
  std::string description;
  AccountChoices account;  // account: the user or group chosen in the account dialog
  bool hidden = false;
  int configureFor = -1;  // index into kConfigureForItems; -1 for none chosen
  // Conditions.
  bool idleOnly = false;
  std::string idleFor, idleWait;  // read only with idleOnly
  bool idleStop = true, idleRestart = false;
  bool acOnly = true, batteryStop = true, wake = false;
  // The connection the task needs; "" for none; nullopt when the page could not offer the
  // choice (the box disabled), which leaves the task's network condition as it was.
  std::optional<std::string> network;
  // Settings.
  bool onDemand = true, startWhenMissed = false;
  struct Restart {
    std::string every;
    int count = 3;
  };
  std::optional<Restart> restart;        // nullopt: "If the task fails, restart" unticked
  std::optional<std::string> stopAfter;  // nullopt: "Stop the task if it runs longer" unticked
  bool forceStop = true;
  std::optional<std::string> deleteAfter;  // nullopt: "delete it after" unticked
  int instances = -1;                      // index into kMultipleInstancesPolicies; -1 none
  // The Triggers and Actions pages' lists.
  std::vector<Trigger> triggers;
  std::vector<Action> actions;
};

// The definition OK registers: `shown` (the task as the editor opened it) with the pages'
// choices. What a user left at the scheduler's default stays unwritten where it was unwritten,
// a value that says the same as before keeps its text, and no element is added that holds
// nothing but defaults, so that OK on an untouched task registers it as it was.
TaskDefinition StoredProperties(const TaskDefinition& shown, const PropertiesChoices& choices);

// ASCII letters compared without their case.
bool SameNoCase(std::string_view a, std::string_view b);

// ---- Program arguments ----

// One argument as the Windows command line reads it back (CommandLineToArgvW rules): quoted
// when it is empty or holds a space, tab or quote, with quotes and the backslashes before them
// escaped.
std::string QuoteArgument(std::string_view argument);

// The wizard's program arguments: the typed parameters, and when the program is this program
// itself, the task name as one more argument (quoted when it has spaces).
std::string WizardArguments(std::string_view typedParameters, std::string_view applicationPath,
                            std::string_view ownExecutablePath, std::string_view taskName);

// Where the wizard's work-folder chooser opens: the drive of the application path ("C:\" for
// "C:\Tools\a.exe", quoted or not; "\\server\share\" for a network path); empty, the
// chooser's own start, for a path that names no drive.
std::string WorkFolderStart(std::string_view applicationPath);

}  // namespace corvane::scheduler
