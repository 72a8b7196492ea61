#pragma once
// A scheduled task's definition as the Task Scheduler's XML holds it. Every element the XML may
// leave out is optional here, so that what a file did not say is not written back either (the
// scheduler then applies its own default). Durations stay in their ISO 8601 text
// (TaskDurations.h reads them). What the model does not know about an element, its unknown
// children and attributes, is kept in `extras` and written back where it was.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scheduler/Xml.h"

namespace corvane::scheduler {

inline constexpr std::string_view kTaskNamespace =
    "http://schemas.microsoft.com/windows/2004/02/mit/task";

struct XmlExtras {
  std::vector<XmlAttribute> attributes;  // attributes the model has no field for
  std::vector<XmlElement> elements;      // child elements the model has no field for
  // The names of the children in the order the file had them, so they are written back in it;
  // children added later go to their place in the schema's order.
  std::vector<std::string> order;
  bool operator==(const XmlExtras&) const = default;
};

struct RegistrationInfo {
  std::optional<std::string> uri;
  std::optional<std::string> source;
  std::optional<std::string> date;  // xs:dateTime as written
  std::optional<std::string> author;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<std::string> documentation;
  XmlExtras extras;  // SecurityDescriptor among others
  bool operator==(const RegistrationInfo&) const = default;
};

// The values of the LogonType element. The scheduler's other logon types have no element
// value: a group is a principal with a GroupId, a service account one whose UserId is
// SYSTEM, LOCAL SERVICE or NETWORK SERVICE (see EffectiveLogonType).
enum class XmlLogonType { S4U, Password, InteractiveToken, InteractiveTokenOrPassword };

enum class RunLevel { LeastPrivilege, HighestAvailable };

struct Principal {
  std::optional<std::string> id;  // attribute
  std::optional<std::string> userId;
  std::optional<XmlLogonType> logonType;
  std::optional<std::string> groupId;
  std::optional<std::string> displayName;
  std::optional<RunLevel> runLevel;
  XmlExtras extras;  // ProcessTokenSidType, RequiredPrivileges
  bool operator==(const Principal&) const = default;
};

struct Principals {
  std::vector<Principal> items;
  XmlExtras extras;
  bool operator==(const Principals&) const = default;
};

enum class MultipleInstancesPolicy { Parallel, Queue, IgnoreNew, StopExisting };

struct RestartOnFailure {
  std::string interval;  // required by the schema
  int count = 0;
  XmlExtras extras;
  bool operator==(const RestartOnFailure&) const = default;
};

struct IdleSettings {
  std::optional<std::string> duration;
  std::optional<std::string> waitTimeout;
  std::optional<bool> stopOnIdleEnd;
  std::optional<bool> restartOnIdle;
  XmlExtras extras;
  bool operator==(const IdleSettings&) const = default;
};

struct NetworkSettings {
  std::optional<std::string> name;
  std::optional<std::string> id;  // the network's GUID
  XmlExtras extras;
  bool operator==(const NetworkSettings&) const = default;
};

struct TaskSettings {
  std::optional<bool> allowStartOnDemand;
  std::optional<RestartOnFailure> restartOnFailure;
  std::optional<MultipleInstancesPolicy> multipleInstancesPolicy;
  std::optional<bool> disallowStartIfOnBatteries;
  std::optional<bool> stopIfGoingOnBatteries;
  std::optional<bool> allowHardTerminate;
  std::optional<bool> startWhenAvailable;
  std::optional<std::string> networkProfileName;
  std::optional<bool> runOnlyIfNetworkAvailable;
  std::optional<bool> wakeToRun;
  std::optional<bool> enabled;
  std::optional<bool> hidden;
  std::optional<std::string> deleteExpiredTaskAfter;
  std::optional<IdleSettings> idleSettings;
  std::optional<NetworkSettings> networkSettings;
  std::optional<std::string> executionTimeLimit;
  std::optional<int> priority;  // 0 (highest) to 10
  std::optional<bool> runOnlyIfIdle;
  XmlExtras extras;  // MaintenanceSettings, UseUnifiedSchedulingEngine, Volatile, ...
  bool operator==(const TaskSettings&) const = default;
};

enum class TriggerKind {
  Time,              // once
  Daily,             // CalendarTrigger/ScheduleByDay
  Weekly,            // CalendarTrigger/ScheduleByWeek
  MonthlyDate,       // CalendarTrigger/ScheduleByMonth
  MonthlyDayOfWeek,  // CalendarTrigger/ScheduleByMonthDayOfWeek
  Logon,
  Boot,
  Idle,
  Registration,
  SessionStateChange,
  Event,
  Unknown,  // a trigger element the model does not know; kept whole in `unknown`
};

enum class SessionStateChange {
  ConsoleConnect,
  ConsoleDisconnect,
  RemoteConnect,
  RemoteDisconnect,
  SessionLock,
  SessionUnlock
};

struct Repetition {
  std::string interval;  // required by the schema
  std::optional<std::string> duration;
  std::optional<bool> stopAtDurationEnd;
  XmlExtras extras;
  bool operator==(const Repetition&) const = default;
};

struct ValueQuery {
  std::string name;
  std::string query;
  bool operator==(const ValueQuery&) const = default;
};

// Day and month sets, lowest bit first.
namespace days {
inline constexpr std::uint8_t kSunday = 1 << 0, kMonday = 1 << 1, kTuesday = 1 << 2,
                              kWednesday = 1 << 3, kThursday = 1 << 4, kFriday = 1 << 5,
                              kSaturday = 1 << 6;
// Days of the month: bit n-1 is day n, bit 31 the last day.
inline constexpr std::uint32_t kLastDayOfMonth = 1u << 31;
// Weeks of the month: bit n-1 is week n (1 to 4), bit 4 the last week.
inline constexpr std::uint8_t kLastWeek = 1 << 4;
}  // namespace days

struct Trigger {
  TriggerKind kind = TriggerKind::Time;
  std::optional<std::string> id;  // attribute
  std::optional<std::string> startBoundary;
  std::optional<std::string> endBoundary;
  std::optional<bool> enabled;
  std::optional<Repetition> repetition;
  std::optional<std::string> executionTimeLimit;
  std::optional<std::string> randomDelay;  // time and calendar triggers
  std::optional<std::string> delay;        // logon, boot, registration, session, event
  // Calendar triggers.
  std::optional<int> daysInterval;
  std::optional<int> weeksInterval;
  std::uint8_t daysOfWeek = 0;
  std::uint16_t months = 0;  // bit 0 January
  std::uint32_t daysOfMonth = 0;
  std::uint8_t weeks = 0;
  XmlExtras scheduleExtras;  // of the ScheduleBy... element
  // Logon and session triggers.
  std::optional<std::string> userId;
  std::optional<SessionStateChange> stateChange;
  // Event triggers.
  std::optional<std::string> subscription;
  std::optional<std::vector<ValueQuery>> valueQueries;
  std::optional<XmlElement> unknown;
  XmlExtras extras;
  bool operator==(const Trigger&) const = default;
};

struct Triggers {
  std::vector<Trigger> items;
  XmlExtras extras;
  bool operator==(const Triggers&) const = default;
};

enum class ActionKind { Exec, ComHandler, SendEmail, ShowMessage, Unknown };

struct Action {
  ActionKind kind = ActionKind::Exec;
  std::optional<std::string> id;  // attribute
  // Exec.
  std::string command;
  std::optional<std::string> arguments;
  std::optional<std::string> workingDirectory;
  // Every other kind is kept as it was read.
  std::optional<XmlElement> other;
  XmlExtras extras;
  bool operator==(const Action&) const = default;
};

struct Actions {
  std::optional<std::string> context;  // attribute: the id of the principal the actions run as
  std::vector<Action> items;
  XmlExtras extras;
  bool operator==(const Actions&) const = default;
};

struct TaskDefinition {
  std::optional<std::string> version;  // attribute of Task: "1.2", "1.3", ...
  std::optional<RegistrationInfo> registrationInfo;
  std::optional<Triggers> triggers;
  std::optional<Principals> principals;
  std::optional<TaskSettings> settings;
  std::optional<Actions> actions;
  XmlExtras extras;  // Data, and any other attribute of Task
  bool operator==(const TaskDefinition&) const = default;
};

}  // namespace corvane::scheduler
