/*
 * Translates between the scheduler's task model and what the editors show. One part turns
 * triggers, actions, statuses and bit sets into display text. Another builds new values from
 * choices: a trigger from a wizard item, a principal from account choices, quoted arguments from a
 * task name. StoredProperties brings these together: it copies the shown definition, finds the
 * principal the actions run as, applies the account choices and merges the other pages field by
 * field through StoreDuration and StoreFlag. Start times pass through ParseBoundary and
 * FormatBoundary. The functions keep no state between calls, but some hand out references or
 * pointers into the definition or trigger they were given.
 */
#include "scheduler/TaskEditing.h"

#include <cctype>
#include <iterator>
#include <stdexcept>

#include "core/AsciiText.h"
#include "scheduler/TaskDurations.h"

namespace corvane::scheduler {
namespace {

using text::TrimView;

// Searches direct children and takes the first of that name. A missing child and an empty one both
// give an empty view. The view points into `e`, so it must be used or copied while the element
// lives.
std::string_view ElementText(const XmlElement& e, std::string_view child) {
  for (const auto& c : e.children) {
    if (c.name == child) return c.text;
  }
  return {};
}

}  // namespace

// Has no default case, so that a compiler can warn when a status is added without a text. The
// views point to literals and stay valid for the whole run.
std::string_view StatusText(TaskStatus status) {
  switch (status) {
    case TaskStatus::Ready:
      return "Ready";
    case TaskStatus::Running:
      return "Running";
    case TaskStatus::Disabled:
      return "Disabled";
    case TaskStatus::HasNotRun:
      return "Has not run";
    case TaskStatus::NoMoreRuns:
      return "No more runs";
    case TaskStatus::NotScheduled:
      return "Not scheduled";
    case TaskStatus::Terminated:
      return "Terminated";
    case TaskStatus::NoValidTriggers:
      return "No valid triggers";
    case TaskStatus::Queued:
      return "Queued";
    case TaskStatus::Unknown:
      break;
  }
  return "Unknown";
}

// Gives the five schedule kinds a name each, where TriggerBeginName puts them under one. Session
// changes lose the local or remote distinction here; TriggerDescription keeps it.
std::string_view TriggerTypeName(const Trigger& t) {
  switch (t.kind) {
    case TriggerKind::Time:
      return "Once";
    case TriggerKind::Daily:
      return "Daily";
    case TriggerKind::Weekly:
      return "Weekly";
    case TriggerKind::MonthlyDate:
      return "Monthly date";
    case TriggerKind::MonthlyDayOfWeek:
      return "Monthly day of the week";
    case TriggerKind::Idle:
      return "On idle";
    case TriggerKind::Boot:
      return "At startup";
    case TriggerKind::Logon:
      return "At logon";
    case TriggerKind::Event:
      return "At event";
    case TriggerKind::Registration:
      return "At task creation/modification";
    case TriggerKind::SessionStateChange:
      // A trigger stored without its state change is named as a lock.
      switch (t.stateChange.value_or(SessionStateChange::SessionLock)) {
        case SessionStateChange::ConsoleConnect:
        case SessionStateChange::RemoteConnect:
          return "On Session Connect";
        case SessionStateChange::ConsoleDisconnect:
        case SessionStateChange::RemoteDisconnect:
          return "On Session Disconnect";
        case SessionStateChange::SessionLock:
          return "On lock";
        case SessionStateChange::SessionUnlock:
          return "On unlock";
      }
      break;
    case TriggerKind::Unknown:
      break;
  }
  return "(Unknown)";
}

// Names the event that begins the task, so all time and calendar kinds share one text. A kind
// added to the model needs a case here as well as in TriggerTypeName, or it shows as unknown.
std::string_view TriggerBeginName(const Trigger& t) {
  switch (t.kind) {
    case TriggerKind::Time:
    case TriggerKind::Daily:
    case TriggerKind::Weekly:
    case TriggerKind::MonthlyDate:
    case TriggerKind::MonthlyDayOfWeek:
      return "On a schedule";
    case TriggerKind::Idle:
      return "On idle";
    case TriggerKind::Boot:
      return "At startup";
    case TriggerKind::Logon:
      return "At logon";
    case TriggerKind::Event:
      return "On an event";
    case TriggerKind::Registration:
      return "At task creation/modification";
    case TriggerKind::SessionStateChange:
      switch (t.stateChange.value_or(SessionStateChange::SessionLock)) {
        case SessionStateChange::ConsoleConnect:
        case SessionStateChange::RemoteConnect:
          return "On connection to user session";
        case SessionStateChange::ConsoleDisconnect:
        case SessionStateChange::RemoteDisconnect:
          return "On disconnect from user session";
        case SessionStateChange::SessionLock:
          return "On worstation lock";
        case SessionStateChange::SessionUnlock:
          return "On worstation unlock";
      }
      break;
    case TriggerKind::Unknown:
      break;
  }
  return "(Unknown)";
}

// COM handler actions have no text of their own and fall to the default along with unknown ones.
std::string_view ActionTypeName(const Action& a) {
  switch (a.kind) {
    case ActionKind::Exec:
      return "Start a program";
    case ActionKind::SendEmail:
      return "Send an e-mail (deprecated)";
    case ActionKind::ShowMessage:
      return "Display a message (deprecated)";
    default:
      return "(Unknown)";
  }
}

// Builds the one-line summary from the fields of an Exec action, or from the kept XML of the
// deprecated kinds. The separating space is added whatever the two parts hold, so a command
// "a.exe" without arguments gives "a.exe" and a space.
std::string ActionDetails(const Action& a) {
  auto joined = [](std::string_view x, std::string_view y) {
    return std::string(x) + " " + std::string(y);
  };
  switch (a.kind) {
    case ActionKind::Exec:
      // The string from value_or is a temporary; it lives until the end of this statement, and
      // joined copies it before then.
      return joined(a.command, a.arguments.value_or(""));
    case ActionKind::SendEmail:
      if (!a.other) return {};
      return joined(ElementText(*a.other, "To"), ElementText(*a.other, "Subject"));
    case ActionKind::ShowMessage:
      return a.other ? std::string(ElementText(*a.other, "Title")) : std::string();
    default:
      return {};
  }
}

// Reads the deprecated kinds from the XML kept in `other`, since the model has no fields for them.
// Fields that do not belong to the action's kind stay empty, as do all of them when no XML was
// kept.
DeprecatedActionFields DeprecatedFieldsOf(const Action& a) {
  DeprecatedActionFields fields;
  if (!a.other) return fields;
  const XmlElement& e = *a.other;
  switch (a.kind) {
    case ActionKind::SendEmail:
      fields.from = ElementText(e, "From");
      fields.to = ElementText(e, "To");
      fields.subject = ElementText(e, "Subject");
      fields.text = ElementText(e, "Body");
      fields.server = ElementText(e, "Server");
      // Attachments are nested one level deeper than the other fields: the text of each child of
      // an Attachments element is one file. Two files "a.txt" and "b.txt" become "a.txt, b.txt".
      for (const auto& c : e.children) {
        if (c.name != "Attachments") continue;
        for (const auto& file : c.children) {
          if (!fields.attachments.empty()) fields.attachments += ", ";
          fields.attachments += file.text;
        }
      }
      break;
    case ActionKind::ShowMessage:
      fields.title = ElementText(e, "Title");
      fields.message = ElementText(e, "Body");
      break;
    default:
      break;
  }
  return fields;
}

// Maps a stored version to an index for the "configure for" choice: 0 for 1.4 and later, 1 for
// 1.3, and 2 for older, missing or unreadable versions. StoredProperties compares this index with
// the chosen one to see whether the version was changed.
std::size_t ConfigureForIndex(const std::optional<std::string>& version) {
  if (!version) return 2;
  // "1.4", "1.5", "1.10": compare the minor number, not the text.
  const std::string_view v = *version;
  if (v.substr(0, 2) != "1.") return 2;
  int minor = 0;
  for (const char c : v.substr(2)) {
    if (c < '0' || c > '9') return 2;
    minor = minor * 10 + (c - '0');
    // Keeps a long run of digits from overflowing the int. The result is settled by then, as a
    // minor number above 1000 is at least 4.
    if (minor > 1000) break;
  }
  if (minor >= 4) return 0;
  return minor == 3 ? 1 : 2;
}

// Lists the names of the set bits, lowest first, so the order does not depend on how they were
// chosen. Months with bits 0 and 2 set give "January, March"; an empty set gives an empty string,
// and bits beyond the kind's range are ignored.
std::string SelectionText(SelectionKind kind, std::uint32_t selection) {
  static constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
  static constexpr std::string_view kWeeks[] = {"First", "Second", "Third", "Forth", "Last"};
  static constexpr std::string_view kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
  std::string out;
  auto add = [&](std::string_view item) {
    if (!out.empty()) out += ", ";
    out += item;
  };
  switch (kind) {
    case SelectionKind::Months:
      for (int i = 0; i < 12; ++i)
        if (selection & (1u << i)) add(kMonths[i]);
      break;
    case SelectionKind::WeeksOfMonth:
      for (int i = 0; i < 5; ++i)
        if (selection & (1u << i)) add(kWeeks[i]);
      break;
    case SelectionKind::DaysOfWeek:
      for (int i = 0; i < 7; ++i)
        if (selection & (1u << i)) add(kDays[i]);
      break;
    case SelectionKind::DaysOfMonth:
      // Stops before bit 31, which stands for the last day and not for a day 32. Bits 0 and 31
      // together give "1, Last".
      for (int i = 0; i < 31; ++i)
        if (selection & (1u << i)) add(std::to_string(i + 1));
      if (selection & days::kLastDayOfMonth) add("Last");
      break;
  }
  return out;
}

// Tells which of the trigger's two delay fields applies to its kind, so a caller can read and
// write it without knowing the kind. The pointer goes into `t` and lasts as long as `t` does; null
// means the kind has no delay, so check it before use.
std::optional<std::string>* DelayField(Trigger& t) {
  switch (t.kind) {
    case TriggerKind::Time:
    case TriggerKind::Daily:
    case TriggerKind::Weekly:
    case TriggerKind::MonthlyDate:
    case TriggerKind::MonthlyDayOfWeek:
      return &t.randomDelay;
    case TriggerKind::Logon:
    case TriggerKind::Boot:
    case TriggerKind::Registration:
    case TriggerKind::SessionStateChange:
    case TriggerKind::Event:
      return &t.delay;
    case TriggerKind::Idle:
    case TriggerKind::Unknown:
      break;
  }
  return nullptr;
}

// Looks the kind up by the item's position, then fills in what the position or the other choices
// add. The trigger comes out enabled but without a start, interval or day set, which are left to
// the caller. An index past the table throws std::out_of_range.
Trigger WizardTrigger(const WizardTriggerChoice& choice) {
  static constexpr TriggerKind kKinds[] = {TriggerKind::Time,
                                           TriggerKind::Daily,
                                           TriggerKind::Weekly,
                                           TriggerKind::MonthlyDate,
                                           TriggerKind::Boot,
                                           TriggerKind::Logon,
                                           TriggerKind::Idle,
                                           TriggerKind::SessionStateChange,
                                           TriggerKind::SessionStateChange,
                                           TriggerKind::SessionStateChange,
                                           TriggerKind::SessionStateChange,
                                           TriggerKind::Event,
                                           TriggerKind::Registration};
  // Compares the lengths only. The order must match kWizardTriggerItems by hand, and the item
  // numbers used below and in WizardSkipsDetails depend on it too.
  static_assert(std::size(kKinds) == std::size(kWizardTriggerItems));
  if (choice.item >= std::size(kKinds)) {
    throw std::out_of_range("No trigger kind for item " + std::to_string(choice.item));
  }
  Trigger t;
  t.kind = kKinds[choice.item];
  t.enabled = true;
  // Both monthly kinds share one wizard item; the extra choice decides between them.
  if (t.kind == TriggerKind::MonthlyDate && choice.monthlyByWeekDay) {
    t.kind = TriggerKind::MonthlyDayOfWeek;
  }
  const bool local = choice.localComputer;
  // Items 7 to 10 have the same kind in the table, so the item number, not the kind, has to pick
  // the state change. Lock and unlock do not depend on the local or remote choice.
  switch (choice.item) {
    case 7:
      t.stateChange =
          local ? SessionStateChange::ConsoleConnect : SessionStateChange::RemoteConnect;
      break;
    case 8:
      t.stateChange =
          local ? SessionStateChange::ConsoleDisconnect : SessionStateChange::RemoteDisconnect;
      break;
    case 9:
      t.stateChange = SessionStateChange::SessionLock;
      break;
    case 10:
      t.stateChange = SessionStateChange::SessionUnlock;
      break;
    default:
      break;
  }
  // The user is stored for the kinds that can be limited to one. A blank entry leaves userId
  // missing, which TriggerDescription shows as "any user".
  const bool asksUser = t.kind == TriggerKind::Logon || t.kind == TriggerKind::SessionStateChange;
  if (asksUser && !TrimView(choice.specificUser).empty())
    t.userId = std::string(TrimView(choice.specificUser));
  return t;
}

// True for the items that need nothing more than their kind and user: 4 to 10 and 12. Items 0 to 3
// need a schedule and item 11 an event, so they are not skipped.
bool WizardSkipsDetails(std::size_t item) { return item >= 4 && item != 11; }

// Recognizes the three built-in service accounts by name or SID, with or without their domain. Any
// other domain makes it an ordinary account: "NT AUTHORITY\SYSTEM" matches, "PC1\SYSTEM" does not.
bool IsServiceAccount(std::string_view account) {
  account = TrimView(account);
  if (const auto slash = account.rfind('\\'); slash != std::string_view::npos) {
    const std::string_view domain = account.substr(0, slash);
    if (!text::SameText(domain, "NT AUTHORITY")) return false;
    account = account.substr(slash + 1);
  }
  for (const std::string_view name :
       {"SYSTEM", "LocalSystem", "S-1-5-18", "LOCAL SERVICE", "LocalService", "S-1-5-19",
        "NETWORK SERVICE", "NetworkService", "S-1-5-20"}) {
    if (text::SameText(account, name)) return true;
  }
  return false;
}

// Derives the logon type from the whole principal, since the XML has no value for groups and
// service accounts. The order decides: a group counts only without a user, and a service account
// is recognized before the stored logonType is looked at, so a leftover value there has no effect.
LogonType EffectiveLogonType(const Principal& p) {
  if (p.groupId && !p.userId) return LogonType::Group;
  if (p.userId && IsServiceAccount(*p.userId)) return LogonType::ServiceAccount;
  if (!p.logonType) return LogonType::None;
  switch (*p.logonType) {
    case XmlLogonType::S4U:
      return LogonType::S4U;
    case XmlLogonType::Password:
      return LogonType::Password;
    case XmlLogonType::InteractiveToken:
      return LogonType::InteractiveToken;
    case XmlLogonType::InteractiveTokenOrPassword:
      return LogonType::InteractiveTokenOrPassword;
  }
  return LogonType::None;
}

// Finds the principal the actions run as: the one whose id equals the actions' context, else the
// first. It may change `d`, as it adds a principal when there is none. The reference points into
// the items vector, so adding or removing principals afterwards invalidates it.
Principal& MainPrincipal(TaskDefinition& d) {
  if (!d.principals) d.principals.emplace();
  auto& items = d.principals->items;
  if (d.actions && d.actions->context) {
    for (auto& p : items) {
      if (p.id == d.actions->context) return p;
    }
  }
  if (items.empty()) {
    Principal p;
    // Taking over an existing context as the id lets the next call find this principal by it.
    p.id = d.actions && d.actions->context ? *d.actions->context : "Author";
    items.push_back(std::move(p));
    // Links the actions to the new principal. Without actions there is nowhere to store the link.
    if (d.actions && !d.actions->context) d.actions->context = *items.front().id;
  }
  return items.front();
}

// Reads the account page's state from the principal; ApplyAccountChoices is the way back. A
// missing logon type counts as running only when logged on.
AccountChoices ChoicesFromPrincipal(const Principal& p) {
  AccountChoices c;
  const LogonType type = EffectiveLogonType(p);
  c.system = type == LogonType::ServiceAccount;
  c.runOnlyWhenLoggedOn =
      type == LogonType::InteractiveToken || type == LogonType::Group || type == LogonType::None;
  c.doNotStorePassword = type == LogonType::S4U;
  // Comparing the optional with a value gives false when the run level is missing, so a missing
  // one shows as not elevated.
  c.highestPrivileges = p.runLevel == RunLevel::HighestAvailable;
  // Groups and service accounts have no logon type to choose, so the choices are disabled for
  // them.
  c.logonChoicesEnabled = type != LogonType::Group && type != LogonType::ServiceAccount;
  return c;
}

// Writes the page's choices into the principal. The run level is written in every case, even when
// it was missing before; StoredProperties takes it out again where it adds nothing.
void ApplyAccountChoices(Principal& p, const AccountChoices& c) {
  p.runLevel = c.highestPrivileges ? RunLevel::HighestAvailable : RunLevel::LeastPrivilege;
  if (c.system) {
    p.userId = std::string(kSystemAccountSid);
    p.groupId.reset();
    p.logonType.reset();  // the schema has no value for the service account
    return;
  }
  // Must be read before userId changes below, because both the group and the service account are
  // recognized by the ids.
  const LogonType before = EffectiveLogonType(p);
  // A group principal stays a group: a given account replaces the group's name, and the logon
  // choices are not applied.
  if (before == LogonType::Group) {
    if (!c.account.empty()) p.groupId = c.account;
    return;
  }
  if (!c.account.empty()) {
    p.userId = c.account;
    p.groupId.reset();
  } else if (before == LogonType::ServiceAccount) {
    // Leaving the service account needs an account to run as; until one is chosen the task
    // stays where it was rather than running as nobody.
    return;
  }
  if (c.runOnlyWhenLoggedOn) {
    p.logonType = XmlLogonType::InteractiveToken;
  } else {
    p.logonType = c.doNotStorePassword ? XmlLogonType::S4U : XmlLogonType::Password;
  }
}

// Turns a principal into the user, password and logon type for registering the task. The password
// is passed on for Password and InteractiveTokenOrPassword alone; for the other types it is
// dropped even when given.
RegistrationAccount AccountForRegistration(const Principal& p, const std::string& password) {
  RegistrationAccount r;
  r.logonType = EffectiveLogonType(p);
  switch (r.logonType) {
    case LogonType::ServiceAccount:
      // The system account's SID is handed over as the name SYSTEM; other service accounts, such
      // as LOCAL SERVICE, go as they are stored.
      r.user = p.userId && !text::SameText(*p.userId, kSystemAccountSid) ? *p.userId : "SYSTEM";
      break;
    case LogonType::Group:
      r.user = p.groupId.value_or("");
      break;
    case LogonType::Password:
    case LogonType::InteractiveTokenOrPassword:
      r.user = p.userId.value_or("");
      r.password = password;
      break;
    default:
      r.user = p.userId.value_or("");
      break;
  }
  return r;
}

// An empty name selects the system account only while the password is empty too; a service
// account's name does so whatever the password holds.
bool AccountDialogStartsWithSystem(std::string_view name, std::string_view password) {
  return (TrimView(name).empty() && password.empty()) || IsServiceAccount(name);
}

// Quotes one argument so that the usual Windows command line parsing gives it back unchanged. Text
// without blanks or quotes passes as it is; an empty argument becomes a pair of quotes, as it
// would vanish otherwise.
std::string QuoteArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  // Backslashes are held back until the next character shows how to write them. One backslash
  // before a quote becomes three and the quote: two for the backslash itself, one to escape the
  // quote. Before an ordinary letter it stays one.
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // A trailing backslash has to be doubled, or it would escape the closing quote and the argument
  // would run on into the next.
  out.append(backslashes * 2, '\\');  // the closing quote follows them
  out += '"';
  return out;
}

// Finds the root of the drive or network share a path starts with, after leading blanks and
// quotes. "C:\Tools\a.exe" gives "C:\" and "\\srv\pub\a.exe" gives "\\srv\pub\"; a relative path
// or an incomplete network path gives an empty string.
std::string WorkFolderStart(std::string_view path) {
  while (!path.empty() && (path.front() == ' ' || path.front() == '"')) path.remove_prefix(1);
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':')
    return std::string(path.substr(0, 2)) + "\\";
  // A network path's drive is its server and share.
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    const std::size_t server = path.find('\\', 2);
    // Refuses a path with no separator after the server and one whose server name is empty.
    if (server == std::string_view::npos || server == 2) return {};
    // A quote ends the share as well, since the opening quote was stripped above but a closing one
    // may still be there.
    const std::size_t share = path.find_first_of("\\\"", server + 1);
    const std::size_t end = share == std::string_view::npos ? path.size() : share;
    if (end == server + 1) return {};
    return std::string(path.substr(0, end)) + "\\";
  }
  return {};
}

// When the task starts this program itself, the task's name is added as the last argument: "/run"
// typed for the task "Night Job" gives /run "Night Job". For any other program the typed
// parameters go through untouched, outer blanks included.
std::string WizardArguments(std::string_view typedParameters, std::string_view applicationPath,
                            std::string_view ownExecutablePath, std::string_view taskName) {
  if (!text::SameText(TrimView(applicationPath), TrimView(ownExecutablePath))) {
    return std::string(typedParameters);
  }
  const std::string_view typed = TrimView(typedParameters);
  return (typed.empty() ? std::string() : std::string(typed) + " ") + QuoteArgument(taskName);
}

}  // namespace corvane::scheduler

namespace corvane::scheduler {

namespace {

std::string TwoDigits(int value) {
  std::string out = std::to_string(value);
  return out.size() < 2 ? "0" + out : out;
}

// Shows hours and minutes as written, without converting from the boundary's zone. A boundary that
// cannot be parsed is shown as stored; StartDateText returns nothing for it, so the raw text does
// not appear twice.
std::string StartTimeText(const Trigger& t) {
  if (!t.startBoundary) return "";
  const auto b = ParseBoundary(*t.startBoundary);
  if (!b) return *t.startBoundary;
  return TwoDigits(b->hour) + ":" + TwoDigits(b->minute);
}

std::string StartDateText(const Trigger& t) {
  if (!t.startBoundary) return "";
  const auto b = ParseBoundary(*t.startBoundary);
  if (!b) return "";
  return std::to_string(b->year) + "-" + TwoDigits(b->month) + "-" + TwoDigits(b->day);
}

std::string OfUser(const Trigger& t) {
  return t.userId && !t.userId->empty() ? *t.userId : "any user";
}

}  // namespace

// Writes the sentence for a trigger list. The start time is part of it for the schedule kinds
// only; the event kinds name their event and, where one applies, the user.
std::string TriggerDescription(const Trigger& t) {
  const std::string at = t.startBoundary ? "At " + StartTimeText(t) : "At an unset time";
  switch (t.kind) {
    case TriggerKind::Time:
      return at + (t.startBoundary ? " on " + StartDateText(t) : "");
    case TriggerKind::Daily: {
      // A missing interval counts as 1 and reads "every day"; with 3 and a start at 09:30 the text
      // is "At 09:30 every 3 days".
      const int n = t.daysInterval.value_or(1);
      return at + (n == 1 ? " every day" : " every " + std::to_string(n) + " days");
    }
    case TriggerKind::Weekly: {
      const int n = t.weeksInterval.value_or(1);
      // Monday and Friday (bits 1 and 5) with an interval of 2 and a start at 09:30 give "At 09:30
      // every Monday, Friday of every 2 weeks".
      return at + " every " +
             (t.daysOfWeek ? SelectionText(SelectionKind::DaysOfWeek, t.daysOfWeek) : "(no day)") +
             (n == 1 ? " of every week" : " of every " + std::to_string(n) + " weeks");
    }
    case TriggerKind::MonthlyDate:
      return at + " on day " + SelectionText(SelectionKind::DaysOfMonth, t.daysOfMonth) + " of " +
             SelectionText(SelectionKind::Months, t.months);
    case TriggerKind::MonthlyDayOfWeek:
      return at + " on the " + SelectionText(SelectionKind::WeeksOfMonth, t.weeks) + " " +
             SelectionText(SelectionKind::DaysOfWeek, t.daysOfWeek) + " of " +
             SelectionText(SelectionKind::Months, t.months);
    case TriggerKind::Logon:
      return "At log on of " + OfUser(t);
    case TriggerKind::Boot:
      return "At system startup";
    case TriggerKind::Idle:
      return "When computer is idle";
    case TriggerKind::Registration:
      return "When the task is created or modified";
    case TriggerKind::SessionStateChange:
      switch (t.stateChange.value_or(SessionStateChange::ConsoleConnect)) {
        case SessionStateChange::ConsoleConnect:
          return "On local connection to the session of " + OfUser(t);
        case SessionStateChange::RemoteConnect:
          return "On remote connection to the session of " + OfUser(t);
        case SessionStateChange::ConsoleDisconnect:
          return "On local disconnect from the session of " + OfUser(t);
        case SessionStateChange::RemoteDisconnect:
          return "On remote disconnect from the session of " + OfUser(t);
        case SessionStateChange::SessionLock:
          return "On workstation lock of " + OfUser(t);
        case SessionStateChange::SessionUnlock:
          return "On workstation unlock of " + OfUser(t);
      }
      break;
    case TriggerKind::Event:
      return "On an event";
    case TriggerKind::Unknown:
      break;
  }
  return "Custom trigger";
}

// Reads the fixed part by position, then an optional fraction, then the zone, which is kept as
// text and not applied. Anything left over that is not a zone makes the whole value unreadable.
std::optional<Boundary> ParseBoundary(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS
  if (text.size() < 19) return std::nullopt;
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char c = text[i];
    // The cast is needed because isdigit is undefined for negative char values. After this loop
    // the number positions are known to hold digits, so `number` needs no checks of its own.
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kShape[i])
      return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  Boundary b;
  b.year = number(0, 4);
  b.month = number(5, 2);
  b.day = number(8, 2);
  b.hour = number(11, 2);
  b.minute = number(14, 2);
  b.second = number(17, 2);
  // Each field is checked alone, so the day is not compared with the month's length. Hour 24 and
  // second 60 are refused.
  if (b.month < 1 || b.month > 12 || b.day < 1 || b.day > 31 || b.hour > 23 || b.minute > 59 ||
      b.second > 59)
    return std::nullopt;
  std::size_t rest = 19;
  if (rest < text.size() && text[rest] == '.') {  // a fraction of a second: the pickers drop it
    ++rest;
    while (rest < text.size() && std::isdigit(static_cast<unsigned char>(text[rest]))) ++rest;
  }
  b.zone = std::string(text.substr(rest));
  if (!b.zone.empty() && b.zone != "Z") {
    // An offset must have the form +hh:mm or -hh:mm; its digits are not checked for range.
    const bool shaped = b.zone.size() == 6 && (b.zone[0] == '+' || b.zone[0] == '-') &&
                        std::isdigit(static_cast<unsigned char>(b.zone[1])) &&
                        std::isdigit(static_cast<unsigned char>(b.zone[2])) && b.zone[3] == ':' &&
                        std::isdigit(static_cast<unsigned char>(b.zone[4])) &&
                        std::isdigit(static_cast<unsigned char>(b.zone[5]));
    if (!shaped) return std::nullopt;
  }
  return b;
}

// Writes the form ParseBoundary reads. The year is padded to four digits because the parser goes
// by position: 987 becomes "0987". A fraction dropped while parsing does not come back.
std::string FormatBoundary(const Boundary& b) {
  std::string year = std::to_string(b.year);
  while (year.size() < 4) year = "0" + year;
  return year + "-" + TwoDigits(b.month) + "-" + TwoDigits(b.day) + "T" + TwoDigits(b.hour) + ":" +
         TwoDigits(b.minute) + ":" + TwoDigits(b.second) + b.zone;
}

void StoreDuration(std::optional<std::string>& field, const std::string& iso) {
  if (iso.empty()) {
    field.reset();
    return;
  }
  if (field && !field->empty()) {
    // Compares lengths, not texts: "PT60M" and "PT1H" are both 3600 seconds, so the stored text
    // stays. If either value cannot be read, the exception ends the comparison and the new value
    // is stored.
    try {
      if (SecondsFromIso(*field) == SecondsFromIso(iso)) return;
    } catch (const EDurationError&) {
    }
  }
  field = iso;
}

void StoreFlag(std::optional<bool>& field, bool value, bool defaultValue) {
  // A flag that was present is written even when it equals the default, so an explicit element
  // stays explicit.
  if (!field && value == defaultValue) return;
  field = value;
}

// Compares byte by byte; the length check first keeps b[i] in range. The casts are needed because
// tolower is undefined for negative char values.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Merges the dialog's choices into a copy of the shown definition, so what the pages do not cover,
// extras included, survives. Optional elements that were missing mostly stay missing while the
// page shows their default.
TaskDefinition StoredProperties(const TaskDefinition& shown, const PropertiesChoices& c) {
  TaskDefinition d = shown;
  // General.
  if (!c.description.empty() || (d.registrationInfo && d.registrationInfo->description)) {
    if (!d.registrationInfo) d.registrationInfo.emplace();
    // Clearing a description that existed stores an empty one; the element is not removed.
    d.registrationInfo->description = c.description;
  }
  // Refers into d.principals, so nothing below may add or remove principals while `p` is in use.
  Principal& p = MainPrincipal(d);
  const auto runLevelBefore = p.runLevel;
  ApplyAccountChoices(p, c.account);
  // Undoes the run level ApplyAccountChoices wrote when there was none before and the choice is
  // the plain one.
  if (!runLevelBefore && p.runLevel == RunLevel::LeastPrivilege) p.runLevel.reset();
  // Created so that `s` has something to refer to; the check after the Settings page drops it
  // again if it stayed empty.
  if (!d.settings) d.settings.emplace();
  TaskSettings& s = *d.settings;
  StoreFlag(s.hidden, c.hidden, false);
  // A negative index means no choice. The version changes only when the chosen index differs from
  // the one it already maps to: "1.5" maps to 0, so leaving 0 selected keeps "1.5".
  if (c.configureFor >= 0 &&
      static_cast<std::size_t>(c.configureFor) < std::size(kConfigureForVersions) &&
      static_cast<std::size_t>(c.configureFor) != ConfigureForIndex(d.version))
    d.version = std::string(kConfigureForVersions[c.configureFor]);

  // Conditions.
  StoreFlag(s.runOnlyIfIdle, c.idleOnly, false);
  // With the idle condition off, the stored durations are left as they were.
  if (c.idleOnly) {
    if (!s.idleSettings) s.idleSettings.emplace();
    StoreDuration(s.idleSettings->duration, c.idleFor);
    StoreDuration(s.idleSettings->waitTimeout, c.idleWait);
  }
  // The idle element is created for these flags only when one differs from its default, stop on
  // and restart off.
  if (s.idleSettings || !c.idleStop || c.idleRestart) {
    if (!s.idleSettings) s.idleSettings.emplace();
    StoreFlag(s.idleSettings->stopOnIdleEnd, c.idleStop, true);
    StoreFlag(s.idleSettings->restartOnIdle, c.idleRestart, false);
  }
  StoreFlag(s.disallowStartIfOnBatteries, c.acOnly, true);
  StoreFlag(s.stopIfGoingOnBatteries, c.batteryStop, true);
  StoreFlag(s.wakeToRun, c.wake, false);
  // Three cases: no value leaves the network settings alone, a name selects that network, and an
  // empty string removes the choice.
  if (c.network) {
    if (!c.network->empty()) {
      if (!s.networkSettings || s.networkSettings->name != *c.network) {
        if (!s.networkSettings) s.networkSettings.emplace();
        s.networkSettings->name = *c.network;
        s.networkSettings->id.reset();  // the id belonged to the network chosen before
      }
      s.runOnlyIfNetworkAvailable = true;
    } else if (s.networkSettings) {
      s.networkSettings.reset();
      // Tests whether the flag is present, not its value: a missing flag stays missing, a present
      // one becomes false.
      if (s.runOnlyIfNetworkAvailable) s.runOnlyIfNetworkAvailable = false;
    }
  }

  // Settings.
  StoreFlag(s.allowStartOnDemand, c.onDemand, true);
  StoreFlag(s.startWhenAvailable, c.startWhenMissed, false);
  if (c.restart) {
    if (!s.restartOnFailure) s.restartOnFailure.emplace();
    // The interval is a required plain string, so it goes through an optional for StoreDuration
    // and back.
    std::optional<std::string> interval = s.restartOnFailure->interval;
    StoreDuration(interval, c.restart->every);
    s.restartOnFailure->interval = interval.value_or("");
    s.restartOnFailure->count = c.restart->count;
  } else {
    s.restartOnFailure.reset();
  }
  if (c.stopAfter) {
    // A missing limit is compared as the default. "P3D" is the same 259200 seconds as "PT72H", so
    // it leaves `stored` unchanged and no element is added; "PT1H" differs and is written.
    std::optional<std::string> stored = s.executionTimeLimit.value_or("PT72H");
    StoreDuration(stored, *c.stopAfter);
    if (s.executionTimeLimit || stored != "PT72H") s.executionTimeLimit = stored;
  } else {
    // No element would mean the default of three days; no limit is written as zero.
    s.executionTimeLimit = "PT0S";
  }
  StoreFlag(s.allowHardTerminate, c.forceStop, true);
  if (c.deleteAfter) {
    // A stored value the scheduler cannot read is replaced like any other that differs.
    StoreDuration(s.deleteExpiredTaskAfter, *c.deleteAfter);
  } else {
    s.deleteExpiredTaskAfter.reset();
  }
  if (c.instances >= 0 &&
      static_cast<std::size_t>(c.instances) < std::size(kMultipleInstancesPolicies)) {
    const auto chosen = kMultipleInstancesPolicies[c.instances];
    // IgnoreNew is left out when no policy was stored, as it is treated as the default.
    if (s.multipleInstancesPolicy || chosen != MultipleInstancesPolicy::IgnoreNew)
      s.multipleInstancesPolicy = chosen;
  }
  // Drops the settings created above if no choice put anything in them. `s` refers to nothing
  // after this and must not be used below.
  if (!shown.settings && s == TaskSettings{}) d.settings.reset();

  // Actions and triggers.
  if (!c.actions.empty() || d.actions) {
    if (!d.actions) d.actions.emplace();
    // Replaces the items alone; the element's context attribute and extras stay.
    d.actions->items = c.actions;
  }
  if (!c.triggers.empty() || d.triggers) {
    if (!d.triggers) d.triggers.emplace();
    // Also runs for an empty list when triggers were stored, so deleting the last trigger takes
    // effect.
    d.triggers->items = c.triggers;
  }
  return d;
}

}  // namespace corvane::scheduler
