/*
 * Converts a parsed scheduled-task XML tree into a TaskDefinition and back, keeping what it does
 * not recognise so that a file can be read, changed and written again. Reading descends from the
 * root through nested Read functions, which pass their children to ReadChildren; known ones fill
 * fields through Once, while unknown ones and the order of child names go into that element's
 * extras. The Write functions collect elements in a Children, whose Build lays them out in the
 * remembered order. Unknown element names are mostly kept, but a bad value in a known element
 * throws ETaskXmlError.
 */
#include "scheduler/TaskXml.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <utility>

namespace corvane::scheduler {
namespace {

// The argument is the rest of a sentence, so it starts with a verb, as in "has text inside ...".
// The noreturn mark matters to callers such as EnumFrom and BoolFrom, which end in this call and
// have no return after it.
[[noreturn]] void Fail(const std::string& what) { throw ETaskXmlError("The task XML " + what); }

// True for an empty string as well, so an element with no text passes the checks that allow only
// layout whitespace between children.
bool AllSpace(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Trims both ends and leaves inner whitespace alone. The empty tests must come first: AllSpace is
// true for an empty piece, so without them the loops would go on removing characters from an empty
// view. The result points into the caller's string and lives no longer than it.
std::string_view Collapse(std::string_view s) {
  while (!s.empty() && AllSpace(s.substr(0, 1))) s.remove_prefix(1);
  while (!s.empty() && AllSpace(s.substr(s.size() - 1))) s.remove_suffix(1);
  return s;
}

// ---- Enumerations and simple values ----

template <class E, std::size_t N>
using Names = std::array<std::pair<E, std::string_view>, N>;

// These tables serve both directions: EnumFrom looks up the spelling and EnumText the value.
// Spelling is matched case-sensitively, and the order of entries is the order in which an error
// message lists the allowed values.
constexpr Names<XmlLogonType, 4> kLogonTypes{
    {{XmlLogonType::S4U, "S4U"},
     {XmlLogonType::Password, "Password"},
     {XmlLogonType::InteractiveToken, "InteractiveToken"},
     {XmlLogonType::InteractiveTokenOrPassword, "InteractiveTokenOrPassword"}}};
constexpr Names<RunLevel, 2> kRunLevels{{{RunLevel::LeastPrivilege, "LeastPrivilege"},
                                         {RunLevel::HighestAvailable, "HighestAvailable"}}};
constexpr Names<MultipleInstancesPolicy, 4> kPolicies{
    {{MultipleInstancesPolicy::Parallel, "Parallel"},
     {MultipleInstancesPolicy::Queue, "Queue"},
     {MultipleInstancesPolicy::IgnoreNew, "IgnoreNew"},
     {MultipleInstancesPolicy::StopExisting, "StopExisting"}}};
constexpr Names<SessionStateChange, 6> kStateChanges{
    {{SessionStateChange::ConsoleConnect, "ConsoleConnect"},
     {SessionStateChange::ConsoleDisconnect, "ConsoleDisconnect"},
     {SessionStateChange::RemoteConnect, "RemoteConnect"},
     {SessionStateChange::RemoteDisconnect, "RemoteDisconnect"},
     {SessionStateChange::SessionLock, "SessionLock"},
     {SessionStateChange::SessionUnlock, "SessionUnlock"}}};
// The position is the bit number in Trigger::daysOfWeek, Sunday being bit 0 and Saturday bit 6.
// Reordering the names would change the meaning of every stored mask.
constexpr std::array<std::string_view, 7> kDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
// Positions are bit numbers here too, from January at bit 0 to December at bit 11, which is why
// the mask needs a 16-bit field.
constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Looks up the trimmed text and returns at the first match. The list of allowed names grows during
// the same pass, so it is complete exactly when the loop ends without a match and the error needs
// it.
template <class E, std::size_t N>
E EnumFrom(const XmlElement& e, const Names<E, N>& names) {
  const auto value = Collapse(e.text);
  std::string allowed;
  for (const auto& [v, name] : names) {
    if (name == value) return v;
    allowed += (allowed.empty() ? "" : ", ") + std::string(name);
  }
  Fail("has \"" + e.text + "\" in <" + e.name + ">; allowed are " + allowed + ".");
}

// Gives an empty string for a value that the table lacks. Callers that use the result as an
// element name must therefore pick the table that covers the value, as WriteTrigger does by
// testing for calendar kinds first.
template <class E, std::size_t N>
std::string EnumText(E value, const Names<E, N>& names) {
  for (const auto& [v, name] : names) {
    if (v == value) return std::string(name);
  }
  return {};
}

// Accepts both the word and the digit form, but Children::Bool writes words, so a "1" that was
// read comes back as "true".
bool BoolFrom(const XmlElement& e) {
  const auto value = Collapse(e.text);
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  Fail("has \"" + e.text + "\" in <" + e.name + ">; allowed are true and false.");
}

// Both bounds are allowed values. A sign is not a digit, so "-1" and "+5" are refused; leading
// zeros pass within the ten characters, so "007" gives 7. NumberSet relies on the range check to
// keep its shift counts valid.
int IntFrom(const XmlElement& e, int low, int high) {
  const auto value = Collapse(e.text);
  // Length and characters first: ten digits cannot overflow what accumulates them, anything
  // else (more digits, other scripts' letters or digits) is refused before any arithmetic.
  const bool digits = !value.empty() && value.size() <= 10 &&
                      std::all_of(value.begin(), value.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  long long n = 0;
  if (digits) {
    for (const char c : value) n = n * 10 + (c - '0');
  }
  if (!digits || n < low || n > high) {
    Fail("has \"" + e.text + "\" in <" + e.name + ">; allowed is a whole number from " +
         std::to_string(low) + " to " + std::to_string(high) + ".");
  }
  // The cast loses nothing, because n has just been shown to lie between two int values.
  return static_cast<int>(n);
}

// Returns the text untrimmed, since spaces may matter in a description or in command arguments.
// The reference belongs to the element, and the callers copy it into their own fields.
const std::string& TextFrom(const XmlElement& e) {
  if (!e.children.empty()) Fail("has elements inside <" + e.name + ">, which holds text.");
  return e.text;
}

// ---- Reading with the unknown kept ----

// Calls `known` for each child; a child it does not take goes to the extras. Every child's name
// is remembered in order.
void ReadChildren(const XmlElement& e, XmlExtras& extras,
                  const std::function<bool(const XmlElement&)>& known) {
  // Whitespace between children is accepted as indentation but is not stored. Other text is
  // refused, because the extras have no place for it and it would vanish on writing.
  if (!AllSpace(e.text)) Fail("has text inside <" + e.name + ">, which holds elements.");
  for (const auto& child : e.children) {
    // The name is noted whether or not the child is known, because Build needs the positions of
    // both kinds to interleave them again.
    extras.order.push_back(child.name);
    if (!known(child)) extras.elements.push_back(child);
  }
}

void ReadAttributes(
    const XmlElement& e, XmlExtras& extras,
    std::initializer_list<std::pair<std::string_view, std::optional<std::string>*>> known) {
  // Stores a recognised attribute through its field pointer and keeps the others in file order.
  // With an empty list of known names, all attributes become extras.
  for (const auto& a : e.attributes) {
    bool taken = false;
    for (const auto& [name, field] : known) {
      if (a.name == name) {
        *field = a.value;
        taken = true;
      }
    }
    if (!taken) extras.attributes.push_back(a);
  }
}

// Stores a value that may occur only once. The argument is converted before this check runs, so a
// second Priority with the text 99 is reported as out of range and not as a duplicate.
template <class T>
void Once(std::optional<T>& field, const XmlElement& e, T value) {
  if (field) Fail("has <" + e.name + "> twice.");
  field = std::move(value);
}

// ---- Writing in the order read ----

class Children {
 public:
  // Collects the known child elements before Build arranges them. The typed helpers below add
  // nothing for an empty optional, so an absent setting stays absent instead of being written with
  // a default.
  void Add(XmlElement e) { list_.push_back(std::move(e)); }
  void Text(std::string_view name, const std::optional<std::string>& value) {
    if (value) Add(XmlElement{std::string(name), {}, *value, {}});
  }
  void Bool(std::string_view name, const std::optional<bool>& value) {
    if (value) Add(XmlElement{std::string(name), {}, *value ? "true" : "false", {}});
  }
  void Int(std::string_view name, const std::optional<int>& value) {
    if (value) Add(XmlElement{std::string(name), {}, std::to_string(*value), {}});
  }
  template <class E, std::size_t N>
  void Enum(std::string_view name, const std::optional<E>& value, const Names<E, N>& names) {
    if (value) Add(XmlElement{std::string(name), {}, EnumText(*value, names), {}});
  }

  // The element with its children: first those the file had, in its order; then new ones, each
  // before the first child that comes after it in `schemaOrder`.
  XmlElement Build(std::string name, std::vector<XmlAttribute> attributes, const XmlExtras& extras,
                   std::initializer_list<std::string_view> schemaOrder) && {
    // Known attributes come first and the extra ones follow in their file order. Unlike the
    // children, attributes do not get their original mixed order back.
    XmlElement e{std::move(name), std::move(attributes), {}, {}};
    for (const auto& a : extras.attributes) e.attributes.push_back(a);
    // One flag per element, so that repeated names are used up one at a time: with three Principal
    // entries in the order, the first takes the first unused Principal, the second the next.
    std::vector<bool> knownUsed(list_.size(), false);
    std::vector<bool> extraUsed(extras.elements.size(), false);
    auto takeFrom = [&](const std::vector<XmlElement>& from, std::vector<bool>& used,
                        const std::string& n) {
      for (std::size_t i = 0; i < from.size(); ++i) {
        if (!used[i] && from[i].name == n) {
          used[i] = true;
          e.children.push_back(from[i]);
          return true;
        }
      }
      return false;
    };
    // Replays the file's order by name, trying known elements before extras. A name that matches
    // neither belongs to something removed since reading, and its place is simply skipped.
    for (const auto& n : extras.order) {
      if (!takeFrom(list_, knownUsed, n)) takeFrom(extras.elements, extraUsed, n);
    }
    // Names outside the schema order get -1. They are therefore never chosen as the element to
    // insert in front of, and stay where the file had them.
    auto rank = [&](const std::string& n) -> std::ptrdiff_t {
      const auto it = std::find(schemaOrder.begin(), schemaOrder.end(), n);
      return it == schemaOrder.end() ? -1 : it - schemaOrder.begin();
    };
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (knownUsed[i]) continue;
      const auto r = rank(list_[i].name);
      // Example: the file had Enabled, Priority, and Hidden is new. Hidden ranks after Enabled and
      // before Priority, so it goes between them. The comparison is strict, so several new
      // elements of one name keep the order in which they were added. With no order from a file,
      // this step alone produces the schema order.
      auto at = std::find_if(e.children.begin(), e.children.end(),
                             [&](const XmlElement& c) { return rank(c.name) > r; });
      e.children.insert(at, list_[i]);
    }
    // Extras that found no place in the remembered order, such as ones added in code, go to the
    // end so that they are not lost.
    for (std::size_t i = 0; i < extras.elements.size(); ++i) {
      if (!extraUsed[i]) e.children.push_back(extras.elements[i]);
    }
    return e;
  }

 private:
  std::vector<XmlElement> list_;
};

// Builds the list from the optionals that have a value. It takes pointers, which need to stay
// valid only during the call.
std::vector<XmlAttribute> Attributes(
    std::initializer_list<std::pair<std::string_view, const std::optional<std::string>*>> list) {
  std::vector<XmlAttribute> out;
  for (const auto& [name, value] : list) {
    if (*value) out.push_back({std::string(name), **value});
  }
  return out;
}

// ---- Registration info ----

RegistrationInfo ReadRegistration(const XmlElement& e) {
  RegistrationInfo r;
  ReadAttributes(e, r.extras, {});
  ReadChildren(e, r.extras, [&](const XmlElement& c) {
    // The names select a field and a single Once call then does the checking and storing. A null
    // pointer after the comparisons means an unknown name, which ReadChildren puts into the
    // extras.
    std::optional<std::string>* field = nullptr;
    if (c.name == "URI") field = &r.uri;
    if (c.name == "Source") field = &r.source;
    if (c.name == "Date") field = &r.date;
    if (c.name == "Author") field = &r.author;
    if (c.name == "Version") field = &r.version;
    if (c.name == "Description") field = &r.description;
    if (c.name == "Documentation") field = &r.documentation;
    if (!field) return false;
    Once(*field, c, TextFrom(c));
    return true;
  });
  return r;
}

XmlElement WriteRegistration(const RegistrationInfo& r) {
  Children c;
  c.Text("Date", r.date);
  c.Text("Author", r.author);
  c.Text("Version", r.version);
  c.Text("Description", r.description);
  c.Text("URI", r.uri);
  c.Text("Source", r.source);
  c.Text("Documentation", r.documentation);
  // SecurityDescriptor is never read into a field, but it is listed so that a new Documentation is
  // placed before one kept in the extras. The other schema lists name such elements for the same
  // reason.
  return std::move(c).Build("RegistrationInfo", {}, r.extras,
                            {"Date", "Author", "Version", "Description", "URI", "Source",
                             "Documentation", "SecurityDescriptor"});
}

// ---- Principals ----

Principal ReadPrincipal(const XmlElement& e) {
  Principal p;
  // The id attribute is optional here; when missing, p.id stays empty and WritePrincipal writes no
  // attribute.
  ReadAttributes(e, p.extras, {{"id", &p.id}});
  ReadChildren(e, p.extras, [&](const XmlElement& c) {
    if (c.name == "UserId")
      Once(p.userId, c, TextFrom(c));
    else if (c.name == "GroupId")
      Once(p.groupId, c, TextFrom(c));
    else if (c.name == "DisplayName")
      Once(p.displayName, c, TextFrom(c));
    else if (c.name == "LogonType")
      Once(p.logonType, c, EnumFrom(c, kLogonTypes));
    else if (c.name == "RunLevel")
      Once(p.runLevel, c, EnumFrom(c, kRunLevels));
    else
      return false;
    return true;
  });
  return p;
}

XmlElement WritePrincipal(const Principal& p) {
  Children c;
  c.Text("UserId", p.userId);
  c.Enum("LogonType", p.logonType, kLogonTypes);
  c.Text("GroupId", p.groupId);
  c.Text("DisplayName", p.displayName);
  c.Enum("RunLevel", p.runLevel, kRunLevels);
  return std::move(c).Build("Principal", Attributes({{"id", &p.id}}), p.extras,
                            {"UserId", "LogonType", "GroupId", "DisplayName", "RunLevel",
                             "ProcessTokenSidType", "RequiredPrivileges"});
}

Principals ReadPrincipals(const XmlElement& e) {
  Principals ps;
  ReadAttributes(e, ps.extras, {});
  ReadChildren(e, ps.extras, [&](const XmlElement& c) {
    if (c.name != "Principal") return false;
    // Principals may repeat, so they are appended instead of going through Once. Their order in
    // items is the order in which they are written.
    ps.items.push_back(ReadPrincipal(c));
    return true;
  });
  return ps;
}

XmlElement WritePrincipals(const Principals& ps) {
  Children c;
  for (const auto& p : ps.items) c.Add(WritePrincipal(p));
  return std::move(c).Build("Principals", {}, ps.extras, {"Principal"});
}

// ---- Settings ----

TaskSettings ReadSettings(const XmlElement& e) {
  TaskSettings s;
  ReadAttributes(e, s.extras, {});
  ReadChildren(e, s.extras, [&](const XmlElement& c) {
    // The plain true/false settings share one table of name and target field. A new one needs an
    // entry here, a Bool call in WriteSettings and a place in the schema order there; without the
    // last, it would be ranked before all listed names.
    const std::pair<std::string_view, std::optional<bool>*> bools[] = {
        {"AllowStartOnDemand", &s.allowStartOnDemand},
        {"DisallowStartIfOnBatteries", &s.disallowStartIfOnBatteries},
        {"StopIfGoingOnBatteries", &s.stopIfGoingOnBatteries},
        {"AllowHardTerminate", &s.allowHardTerminate},
        {"StartWhenAvailable", &s.startWhenAvailable},
        {"RunOnlyIfNetworkAvailable", &s.runOnlyIfNetworkAvailable},
        {"WakeToRun", &s.wakeToRun},
        {"Enabled", &s.enabled},
        {"Hidden", &s.hidden},
        {"RunOnlyIfIdle", &s.runOnlyIfIdle}};
    for (const auto& [name, field] : bools) {
      if (c.name == name) {
        Once(*field, c, BoolFrom(c));
        return true;
      }
    }
    if (c.name == "NetworkProfileName") {
      Once(s.networkProfileName, c, TextFrom(c));
    } else if (c.name == "DeleteExpiredTaskAfter") {
      Once(s.deleteExpiredTaskAfter, c, TextFrom(c));
    } else if (c.name == "ExecutionTimeLimit") {
      Once(s.executionTimeLimit, c, TextFrom(c));
    } else if (c.name == "Priority") {
      Once(s.priority, c, IntFrom(c, 0, 10));
    } else if (c.name == "MultipleInstancesPolicy") {
      Once(s.multipleInstancesPolicy, c, EnumFrom(c, kPolicies));
    } else if (c.name == "RestartOnFailure") {
      RestartOnFailure r;
      // Held in locals first, so that Once can catch a repeated element and the test after the
      // loop a missing one. The test has to wait until all children are read, because they may
      // come in either order.
      std::optional<std::string> interval;
      std::optional<int> count;
      ReadAttributes(c, r.extras, {});
      ReadChildren(c, r.extras, [&](const XmlElement& g) {
        if (g.name == "Interval")
          Once(interval, g, TextFrom(g));
        else if (g.name == "Count")
          Once(count, g, IntFrom(g, 0, 999));
        else
          return false;
        return true;
      });
      if (!interval || !count) Fail("has a <RestartOnFailure> without <Interval> and <Count>.");
      r.interval = *interval;
      r.count = *count;
      Once(s.restartOnFailure, c, std::move(r));
    } else if (c.name == "IdleSettings") {
      // None of the children is required, so an empty IdleSettings element still sets the optional
      // and is written back as an empty element. NetworkSettings works the same way.
      IdleSettings i;
      ReadAttributes(c, i.extras, {});
      ReadChildren(c, i.extras, [&](const XmlElement& g) {
        if (g.name == "Duration")
          Once(i.duration, g, TextFrom(g));
        else if (g.name == "WaitTimeout")
          Once(i.waitTimeout, g, TextFrom(g));
        else if (g.name == "StopOnIdleEnd")
          Once(i.stopOnIdleEnd, g, BoolFrom(g));
        else if (g.name == "RestartOnIdle")
          Once(i.restartOnIdle, g, BoolFrom(g));
        else
          return false;
        return true;
      });
      Once(s.idleSettings, c, std::move(i));
    } else if (c.name == "NetworkSettings") {
      NetworkSettings n;
      ReadAttributes(c, n.extras, {});
      ReadChildren(c, n.extras, [&](const XmlElement& g) {
        if (g.name == "Name")
          Once(n.name, g, TextFrom(g));
        else if (g.name == "Id")
          Once(n.id, g, TextFrom(g));
        else
          return false;
        return true;
      });
      Once(s.networkSettings, c, std::move(n));
    } else {
      return false;
    }
    return true;
  });
  return s;
}

// The order of calls here matters little, since Build places elements by the file's order and then
// by the schema list. Changing the layout of new files means changing that list.
XmlElement WriteSettings(const TaskSettings& s) {
  Children c;
  c.Enum("MultipleInstancesPolicy", s.multipleInstancesPolicy, kPolicies);
  c.Bool("DisallowStartIfOnBatteries", s.disallowStartIfOnBatteries);
  c.Bool("StopIfGoingOnBatteries", s.stopIfGoingOnBatteries);
  c.Bool("AllowHardTerminate", s.allowHardTerminate);
  c.Bool("StartWhenAvailable", s.startWhenAvailable);
  c.Bool("RunOnlyIfNetworkAvailable", s.runOnlyIfNetworkAvailable);
  c.Text("NetworkProfileName", s.networkProfileName);
  // Nested groups are built with their own extras, so unknown children return inside the group
  // they came from.
  if (s.networkSettings) {
    Children n;
    n.Text("Name", s.networkSettings->name);
    n.Text("Id", s.networkSettings->id);
    c.Add(std::move(n).Build("NetworkSettings", {}, s.networkSettings->extras, {"Name", "Id"}));
  }
  if (s.idleSettings) {
    Children i;
    i.Text("Duration", s.idleSettings->duration);
    i.Text("WaitTimeout", s.idleSettings->waitTimeout);
    i.Bool("StopOnIdleEnd", s.idleSettings->stopOnIdleEnd);
    i.Bool("RestartOnIdle", s.idleSettings->restartOnIdle);
    c.Add(std::move(i).Build("IdleSettings", {}, s.idleSettings->extras,
                             {"Duration", "WaitTimeout", "StopOnIdleEnd", "RestartOnIdle"}));
  }
  c.Bool("AllowStartOnDemand", s.allowStartOnDemand);
  c.Bool("Enabled", s.enabled);
  c.Bool("Hidden", s.hidden);
  c.Bool("RunOnlyIfIdle", s.runOnlyIfIdle);
  c.Bool("WakeToRun", s.wakeToRun);
  c.Text("ExecutionTimeLimit", s.executionTimeLimit);
  c.Text("DeleteExpiredTaskAfter", s.deleteExpiredTaskAfter);
  c.Int("Priority", s.priority);
  if (s.restartOnFailure) {
    Children r;
    r.Text("Interval", s.restartOnFailure->interval);
    r.Int("Count", s.restartOnFailure->count);
    c.Add(std::move(r).Build("RestartOnFailure", {}, s.restartOnFailure->extras,
                             {"Interval", "Count"}));
  }
  return std::move(c).Build("Settings", {}, s.extras,
                            {"MultipleInstancesPolicy",
                             "DisallowStartIfOnBatteries",
                             "StopIfGoingOnBatteries",
                             "AllowHardTerminate",
                             "StartWhenAvailable",
                             "RunOnlyIfNetworkAvailable",
                             "NetworkProfileName",
                             "NetworkSettings",
                             "IdleSettings",
                             "AllowStartOnDemand",
                             "Enabled",
                             "Hidden",
                             "RunOnlyIfIdle",
                             "DisallowStartOnRemoteAppSession",
                             "UseUnifiedSchedulingEngine",
                             "WakeToRun",
                             "ExecutionTimeLimit",
                             "DeleteExpiredTaskAfter",
                             "Priority",
                             "RestartOnFailure",
                             "MaintenanceSettings",
                             "Volatile"});
}

// ---- Triggers ----

constexpr Names<TriggerKind, 7> kSimpleTriggers{
    {{TriggerKind::Time, "TimeTrigger"},
     {TriggerKind::Logon, "LogonTrigger"},
     {TriggerKind::Boot, "BootTrigger"},
     {TriggerKind::Idle, "IdleTrigger"},
     {TriggerKind::Registration, "RegistrationTrigger"},
     {TriggerKind::SessionStateChange, "SessionStateChangeTrigger"},
     {TriggerKind::Event, "EventTrigger"}}};
// Calendar triggers share the outer name CalendarTrigger, and their kind comes from the schedule
// element inside. They need a table apart from the triggers whose own name gives the kind.
constexpr Names<TriggerKind, 4> kSchedules{
    {{TriggerKind::Daily, "ScheduleByDay"},
     {TriggerKind::Weekly, "ScheduleByWeek"},
     {TriggerKind::MonthlyDate, "ScheduleByMonth"},
     {TriggerKind::MonthlyDayOfWeek, "ScheduleByMonthDayOfWeek"}}};

// Reads child names as a bit mask: Monday and Friday in kDayNames give bits 1 and 5, so 2 + 32 =
// 34. A repeated name sets the same bit again and changes nothing. An unknown name is refused,
// because a mask cannot hold it as an extra.
template <std::size_t N>
std::uint32_t NameSet(const XmlElement& e, const std::array<std::string_view, N>& names) {
  if (!AllSpace(e.text)) Fail("has text inside <" + e.name + ">, which holds elements.");
  std::uint32_t set = 0;
  for (const auto& c : e.children) {
    const auto it = std::find(names.begin(), names.end(), c.name);
    if (it == names.end()) Fail("has <" + c.name + "> inside <" + e.name + ">.");
    set |= 1u << (it - names.begin());
  }
  return set;
}

// The reverse of NameSet. Elements come out in table order, whatever order the file used, because
// the mask does not record one.
template <std::size_t N>
XmlElement NameSetElement(std::string name, std::uint32_t set,
                          const std::array<std::string_view, N>& names) {
  XmlElement e{std::move(name), {}, {}, {}};
  for (std::size_t i = 0; i < N; ++i) {
    if (set & (1u << i)) e.children.push_back({std::string(names[i]), {}, {}, {}});
  }
  return e;
}

// <Day>1</Day> ... <Day>Last</Day> and <Week>1</Week> ... <Week>Last</Week>.
std::uint32_t NumberSet(const XmlElement& e, std::string_view item, int count, int lastBit) {
  // Number n is stored at bit n - 1 and Last at lastBit, which must be at least count to stay
  // clear of the numbers. Days 1, 15 and Last, with count and lastBit 31, set bits 0, 14 and 31;
  // weeks use bits 0 to 3 and bit 4 for Last.
  if (!AllSpace(e.text)) Fail("has text inside <" + e.name + ">, which holds elements.");
  std::uint32_t set = 0;
  for (const auto& c : e.children) {
    if (c.name != item) Fail("has <" + c.name + "> inside <" + e.name + ">.");
    // Last has to be tested before IntFrom, which would refuse it as not being a number.
    if (Collapse(c.text) == "Last") {
      set |= 1u << lastBit;
    } else {
      set |= 1u << (IntFrom(c, 1, count) - 1);
    }
  }
  return set;
}

// Writes the numbers in rising order and Last after them, so bits 0, 14 and 31 become 1, 15 and
// Last again.
XmlElement NumberSetElement(std::string name, std::string_view item, std::uint32_t set, int count,
                            int lastBit) {
  XmlElement e{std::move(name), {}, {}, {}};
  for (int i = 0; i < count; ++i) {
    if (set & (1u << i)) e.children.push_back({std::string(item), {}, std::to_string(i + 1), {}});
  }
  if (set & (1u << lastBit)) e.children.push_back({std::string(item), {}, "Last", {}});
  return e;
}

// Needs t.kind set beforehand, because the kind decides which children are known. A WeeksInterval
// inside a ScheduleByDay, for example, is kept as an extra and does not fill the field.
void ReadSchedule(const XmlElement& e, Trigger& t) {
  ReadAttributes(e, t.scheduleExtras, {});
  // The masks are plain numbers in which 0 could mean either absent or empty, so they cannot show
  // whether an element was already seen. These flags do that, in place of the optional that Once
  // uses.
  bool daysOfWeek = false, months = false, daysOfMonth = false, weeks = false;
  auto once = [&](bool& seen, const XmlElement& c) {
    if (seen) Fail("has <" + c.name + "> twice.");
    seen = true;
  };
  ReadChildren(e, t.scheduleExtras, [&](const XmlElement& c) {
    if (c.name == "DaysInterval" && t.kind == TriggerKind::Daily) {
      Once(t.daysInterval, c, IntFrom(c, 1, 32767));
    } else if (c.name == "WeeksInterval" && t.kind == TriggerKind::Weekly) {
      Once(t.weeksInterval, c, IntFrom(c, 1, 32767));
    } else if (c.name == "DaysOfWeek" &&
               (t.kind == TriggerKind::Weekly || t.kind == TriggerKind::MonthlyDayOfWeek)) {
      once(daysOfWeek, c);
      t.daysOfWeek = static_cast<std::uint8_t>(NameSet(c, kDayNames));
    } else if (c.name == "Months" &&
               (t.kind == TriggerKind::MonthlyDate || t.kind == TriggerKind::MonthlyDayOfWeek)) {
      once(months, c);
      t.months = static_cast<std::uint16_t>(NameSet(c, kMonthNames));
    } else if (c.name == "DaysOfMonth" && t.kind == TriggerKind::MonthlyDate) {
      once(daysOfMonth, c);
      t.daysOfMonth = NumberSet(c, "Day", 31, 31);
    } else if (c.name == "Weeks" && t.kind == TriggerKind::MonthlyDayOfWeek) {
      once(weeks, c);
      t.weeks = static_cast<std::uint8_t>(NumberSet(c, "Week", 4, 4));
    } else {
      return false;
    }
    return true;
  });
}

// Writes whatever is filled in and uses the kind only for the element's name. Code that switches a
// trigger to another kind must also clear the fields of the old schedule. A mask of 0 writes no
// element.
XmlElement WriteSchedule(const Trigger& t) {
  Children c;
  c.Int("DaysInterval", t.daysInterval);
  c.Int("WeeksInterval", t.weeksInterval);
  if (t.daysOfMonth) c.Add(NumberSetElement("DaysOfMonth", "Day", t.daysOfMonth, 31, 31));
  if (t.weeks) c.Add(NumberSetElement("Weeks", "Week", t.weeks, 4, 4));
  if (t.daysOfWeek) c.Add(NameSetElement("DaysOfWeek", t.daysOfWeek, kDayNames));
  if (t.months) c.Add(NameSetElement("Months", t.months, kMonthNames));
  return std::move(c).Build(
      std::string(EnumText(t.kind, kSchedules)), {}, t.scheduleExtras,
      {"DaysInterval", "WeeksInterval", "DaysOfMonth", "Weeks", "DaysOfWeek", "Months"});
}

Trigger ReadTrigger(const XmlElement& e) {
  Trigger t;
  bool known = false;
  for (const auto& [kind, name] : kSimpleTriggers) {
    if (e.name == name) {
      t.kind = kind;
      known = true;
    }
  }
  const bool calendar = e.name == "CalendarTrigger";
  // A trigger of another name is kept as a whole copy, attributes and children included, so
  // nothing more is read from it and the extras stay empty.
  if (!known && !calendar) {
    t.kind = TriggerKind::Unknown;
    t.unknown = e;
    return t;
  }
  ReadAttributes(e, t.extras, {{"id", &t.id}});
  bool scheduled = false;
  ReadChildren(e, t.extras, [&](const XmlElement& c) {
    // These names are accepted in all recognised trigger kinds, without checking that, say,
    // Subscription belongs to an event trigger. The writer likewise puts out whichever of them is
    // set.
    const std::pair<std::string_view, std::optional<std::string>*> texts[] = {
        {"StartBoundary", &t.startBoundary},
        {"EndBoundary", &t.endBoundary},
        {"ExecutionTimeLimit", &t.executionTimeLimit},
        {"RandomDelay", &t.randomDelay},
        {"Delay", &t.delay},
        {"UserId", &t.userId},
        {"Subscription", &t.subscription}};
    for (const auto& [name, field] : texts) {
      if (c.name == name) {
        Once(*field, c, TextFrom(c));
        return true;
      }
    }
    if (c.name == "Enabled") {
      Once(t.enabled, c, BoolFrom(c));
    } else if (c.name == "StateChange") {
      Once(t.stateChange, c, EnumFrom(c, kStateChanges));
    } else if (c.name == "Repetition") {
      Repetition r;
      // As with RestartOnFailure, the local shows after the loop whether the required Interval was
      // there; Duration and StopAtDurationEnd may be missing.
      std::optional<std::string> interval;
      ReadAttributes(c, r.extras, {});
      ReadChildren(c, r.extras, [&](const XmlElement& g) {
        if (g.name == "Interval")
          Once(interval, g, TextFrom(g));
        else if (g.name == "Duration")
          Once(r.duration, g, TextFrom(g));
        else if (g.name == "StopAtDurationEnd")
          Once(r.stopAtDurationEnd, g, BoolFrom(g));
        else
          return false;
        return true;
      });
      if (!interval) Fail("has a <Repetition> without <Interval>.");
      r.interval = *interval;
      Once(t.repetition, c, std::move(r));
    } else if (c.name == "ValueQueries") {
      // Built by hand because this list has no extras: a child other than Value, or one without a
      // name attribute, is refused. Order and repeated names are preserved in the vector.
      std::vector<ValueQuery> queries;
      if (!AllSpace(c.text)) Fail("has text inside <ValueQueries>, which holds elements.");
      for (const auto& v : c.children) {
        const std::string* name = v.Attribute("name");
        if (v.name != "Value" || !name)
          Fail("has <ValueQueries> with other than <Value name=...>.");
        queries.push_back({*name, TextFrom(v)});
      }
      Once(t.valueQueries, c, std::move(queries));
    } else if (calendar) {
      // Schedules are looked for only in a calendar trigger; in others such an element becomes an
      // extra. A second schedule fails even if it is of the same kind, since the trigger has room
      // for one.
      for (const auto& [kind, name] : kSchedules) {
        if (c.name != name) continue;
        if (scheduled) Fail("has a <CalendarTrigger> with two schedules.");
        scheduled = true;
        // The kind must be set before ReadSchedule, which uses it to choose the children it knows.
        t.kind = kind;
        ReadSchedule(c, t);
        return true;
      }
      return false;
    } else {
      return false;
    }
    return true;
  });
  // Without a schedule the kind would never have been set for a calendar trigger, so the read
  // stops here instead of returning a misleading one.
  if (calendar && !scheduled) {
    Fail(
        "has a <CalendarTrigger> without a schedule (ScheduleByDay, ScheduleByWeek, "
        "ScheduleByMonth or ScheduleByMonthDayOfWeek).");
  }
  return t;
}

XmlElement WriteTrigger(const Trigger& t) {
  // The copy goes back untouched, so changes to the other fields of an unknown trigger have no
  // effect on the output.
  if (t.kind == TriggerKind::Unknown) {
    if (!t.unknown) throw ETaskXmlError("A trigger of an unknown kind has nothing to write.");
    return *t.unknown;
  }
  const bool calendar = t.kind == TriggerKind::Daily || t.kind == TriggerKind::Weekly ||
                        t.kind == TriggerKind::MonthlyDate ||
                        t.kind == TriggerKind::MonthlyDayOfWeek;
  Children c;
  if (t.repetition) {
    Children r;
    r.Text("Interval", t.repetition->interval);
    r.Text("Duration", t.repetition->duration);
    r.Bool("StopAtDurationEnd", t.repetition->stopAtDurationEnd);
    c.Add(std::move(r).Build("Repetition", {}, t.repetition->extras,
                             {"Interval", "Duration", "StopAtDurationEnd"}));
  }
  c.Text("StartBoundary", t.startBoundary);
  c.Text("EndBoundary", t.endBoundary);
  c.Text("ExecutionTimeLimit", t.executionTimeLimit);
  c.Bool("Enabled", t.enabled);
  c.Text("RandomDelay", t.randomDelay);
  // If the kind was changed from Daily to Weekly, the remembered ScheduleByDay matches nothing in
  // Build and is skipped; ScheduleByWeek counts as new and is placed by schema order.
  if (calendar) c.Add(WriteSchedule(t));
  c.Text("Subscription", t.subscription);
  c.Enum("StateChange", t.stateChange, kStateChanges);
  c.Text("UserId", t.userId);
  c.Text("Delay", t.delay);
  if (t.valueQueries) {
    XmlElement v{"ValueQueries", {}, {}, {}};
    for (const auto& q : *t.valueQueries)
      v.children.push_back({"Value", {{"name", q.name}}, q.query, {}});
    c.Add(std::move(v));
  }
  return std::move(c).Build(
      calendar ? "CalendarTrigger" : EnumText(t.kind, kSimpleTriggers), Attributes({{"id", &t.id}}),
      t.extras,
      {"Repetition", "StartBoundary", "EndBoundary", "ExecutionTimeLimit", "Enabled", "RandomDelay",
       "ScheduleByDay", "ScheduleByWeek", "ScheduleByMonth", "ScheduleByMonthDayOfWeek",
       "Subscription", "StateChange", "UserId", "Delay", "PeriodOfOccurrence",
       "NumberOfOccurrences", "MatchingElement", "ValueQueries"});
}

Triggers ReadTriggers(const XmlElement& e) {
  Triggers ts;
  ReadAttributes(e, ts.extras, {});
  ReadChildren(e, ts.extras, [&](const XmlElement& c) {
    // Triggers of unknown kinds become items too, so no child lands in the extras and the items
    // hold the full sequence.
    ts.items.push_back(ReadTrigger(c));
    return true;
  });
  return ts;
}

// Does without Build, which matches by name against the file's order and would partly undo a
// reordering of mixed trigger kinds. Here the order of items alone decides.
XmlElement WriteTriggers(const Triggers& ts) {
  XmlElement e{"Triggers", ts.extras.attributes, {}, {}};
  for (const auto& t : ts.items) e.children.push_back(WriteTrigger(t));
  return e;
}

// ---- Actions ----

constexpr Names<ActionKind, 3> kOtherActions{{{ActionKind::ComHandler, "ComHandler"},
                                              {ActionKind::SendEmail, "SendEmail"},
                                              {ActionKind::ShowMessage, "ShowMessage"}}};

Action ReadAction(const XmlElement& e) {
  Action a;
  // Only Exec is taken apart; other actions are kept as a whole copy and their kind merely tells
  // them apart. For Exec the kind is not assigned, so it has to be the default of Action for
  // WriteAction to treat it as one.
  if (e.name != "Exec") {
    a.kind = ActionKind::Unknown;
    for (const auto& [kind, name] : kOtherActions) {
      if (e.name == name) a.kind = kind;
    }
    a.other = e;
    return a;
  }
  ReadAttributes(e, a.extras, {{"id", &a.id}});
  std::optional<std::string> command;
  ReadChildren(e, a.extras, [&](const XmlElement& c) {
    if (c.name == "Command")
      Once(command, c, TextFrom(c));
    else if (c.name == "Arguments")
      Once(a.arguments, c, TextFrom(c));
    else if (c.name == "WorkingDirectory")
      Once(a.workingDirectory, c, TextFrom(c));
    else
      return false;
    return true;
  });
  // An empty Command element passes, since only its absence is an error. The check follows the
  // loop because Command may come after the other children.
  if (!command) Fail("has an <Exec> action without <Command>.");
  a.command = *command;
  return a;
}

XmlElement WriteAction(const Action& a) {
  // Everything but Exec is written from the stored copy, so an action of such a kind made in code
  // must carry its element in other.
  if (a.kind != ActionKind::Exec) {
    if (!a.other) throw ETaskXmlError("An action other than a program has nothing to write.");
    return *a.other;
  }
  Children c;
  c.Text("Command", a.command);
  c.Text("Arguments", a.arguments);
  c.Text("WorkingDirectory", a.workingDirectory);
  return std::move(c).Build("Exec", Attributes({{"id", &a.id}}), a.extras,
                            {"Command", "Arguments", "WorkingDirectory"});
}

Actions ReadActions(const XmlElement& e) {
  Actions as;
  ReadAttributes(e, as.extras, {{"Context", &as.context}});
  ReadChildren(e, as.extras, [&](const XmlElement& c) {
    as.items.push_back(ReadAction(c));
    return true;
  });
  return as;
}

// Like WriteTriggers, follows the order of items directly. Extra attributes are added by hand
// because Build, which normally does so, is not used.
XmlElement WriteActions(const Actions& as) {
  XmlElement e{"Actions", Attributes({{"Context", &as.context}}), {}, {}};
  for (const auto& a : as.extras.attributes) e.attributes.push_back(a);
  for (const auto& a : as.items) e.children.push_back(WriteAction(a));
  return e;
}

}  // namespace

TaskDefinition TaskFromXml(const XmlElement& root) {
  // The namespace must match exactly, and it is checked before anything else so that an unrelated
  // XML file gets this message and not one about its content.
  const std::string* ns = root.Attribute("xmlns");
  if (root.name != "Task" || !ns || *ns != kTaskNamespace) {
    throw ETaskXmlError("The file is not a scheduled task: its root is not <Task xmlns=\"" +
                        std::string(kTaskNamespace) + "\">.");
  }
  TaskDefinition d;
  // ReadAttributes would put xmlns into the extras, and TaskToXml, which always adds it, would
  // then write it twice. It is dropped here for that reason.
  for (const auto& a : root.attributes) {
    if (a.name == "version")
      d.version = a.value;
    else if (a.name != "xmlns")
      d.extras.attributes.push_back(a);
  }
  // All five sections are optional, and a missing one stays empty instead of becoming a default
  // section. A Data element is not read into a field and travels in the extras.
  ReadChildren(root, d.extras, [&](const XmlElement& c) {
    if (c.name == "RegistrationInfo")
      Once(d.registrationInfo, c, ReadRegistration(c));
    else if (c.name == "Triggers")
      Once(d.triggers, c, ReadTriggers(c));
    else if (c.name == "Principals")
      Once(d.principals, c, ReadPrincipals(c));
    else if (c.name == "Settings")
      Once(d.settings, c, ReadSettings(c));
    else if (c.name == "Actions")
      Once(d.actions, c, ReadActions(c));
    else
      return false;
    return true;
  });
  return d;
}

// Sections without a value are left out. One added in code to a file that lacked it is placed by
// the schema list, so new Settings go before a Data element kept from the file and new Actions
// after it.
XmlElement TaskToXml(const TaskDefinition& d) {
  Children c;
  if (d.registrationInfo) c.Add(WriteRegistration(*d.registrationInfo));
  if (d.triggers) c.Add(WriteTriggers(*d.triggers));
  if (d.principals) c.Add(WritePrincipals(*d.principals));
  if (d.settings) c.Add(WriteSettings(*d.settings));
  if (d.actions) c.Add(WriteActions(*d.actions));
  std::vector<XmlAttribute> attributes;
  if (d.version) attributes.push_back({"version", *d.version});
  attributes.push_back({"xmlns", std::string(kTaskNamespace)});
  return std::move(c).Build(
      "Task", std::move(attributes), d.extras,
      {"RegistrationInfo", "Triggers", "Principals", "Settings", "Data", "Actions"});
}

TaskFile ReadTaskFile(std::string_view bytes) {
  // The encoding and the final line break are kept beside the definition, because TaskDefinition
  // does not carry them and WriteTaskFile needs both to write the file in the form it had.
  XmlDocument document = ReadXml(bytes);
  return TaskFile{TaskFromXml(document.root), document.encoding, document.finalLineBreak};
}

// Takes the encoding and line break from the TaskFile, so a file made in code has to set them.
// ETaskXmlError can come from here too, when a trigger or action lacks the element it should copy.
std::string WriteTaskFile(const TaskFile& file) {
  return WriteXml(XmlDocument{TaskToXml(file.definition), file.encoding, file.finalLineBreak});
}

}  // namespace corvane::scheduler
