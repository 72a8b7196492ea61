/*
 * Turns what the scheduler holds into what a task browser shows, and carries definitions back the
 * other way. Reading goes from the scheduler's XML through ReadTaskFile to the model; registering
 * picks an account from the principal, writes the model as XML and hands both over. Paths use
 * backslashes with "\" as the root, and FolderTree builds its paths from the scheduler's bare
 * folder names. For the list, RowFor fills a row of display texts, ClickColumn decides column and
 * direction, and SortRows applies them. The functions keep no state of their own: sort history
 * lives in the caller's ColumnSort.
 */
#include "scheduler/TaskBrowser.h"

#include <algorithm>
#include <cctype>

#include "core/Exceptions.h"
#include "scheduler/TaskXml.h"

namespace corvane::scheduler {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The two generations' orders are the same; a new value on either side must be looked at.
static_assert(static_cast<int>(platform::TaskLogonType::InteractiveTokenOrPassword) ==
              static_cast<int>(LogonType::InteractiveTokenOrPassword));

}  // namespace

TaskDefinition GetTaskDefinition(platform::TaskScheduler& scheduler, const std::string& folder,
                                 const std::string& name) {
  return ReadTaskFile(scheduler.TaskXml(folder, name)).definition;
}

void RegisterTaskDefinition(platform::TaskScheduler& scheduler, const std::string& folder,
                            const std::string& name, const TaskDefinition& definition,
                            const std::string& password) {
  platform::TaskRegistration account;
  // Without a principal the account stays default-constructed and the password argument goes
  // unused. The check also ensures MainPrincipal has an entry to pick.
  if (definition.principals && !definition.principals->items.empty()) {
    TaskDefinition copy = definition;  // MainPrincipal only picks here: nothing is added
    const RegistrationAccount chosen = AccountForRegistration(MainPrincipal(copy), password);
    account.user = chosen.user;
    account.password = chosen.password;
    // The value crosses by number, not by name, so both enums must number their logon types alike.
    account.logonType = static_cast<platform::TaskLogonType>(chosen.logonType);
  }
  TaskFile file;
  file.definition = definition;
  file.encoding = XmlEncoding::Utf8;
  scheduler.RegisterTaskXml(folder, name, WriteTaskFile(file), account);
}

namespace {
// Splits at the last backslash: "\Backups\Nightly" gives "\Backups" and "Nightly". In "\Nightly"
// the slash is at 0, where the text before it would be empty, so the root is named explicitly. A
// bare "Nightly" also lands in the root.
std::pair<std::string, std::string> SplitTaskPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos) return {std::string(kRootFolder), path};
  return {slash == 0 ? std::string(kRootFolder) : path.substr(0, slash), path.substr(slash + 1)};
}
}  // namespace

void RegisterTaskAtPath(platform::TaskScheduler& scheduler, const std::string& path,
                        const TaskDefinition& definition, const std::string& password) {
  const auto [folder, name] = SplitTaskPath(path);
  RegisterTaskDefinition(scheduler, folder, name, definition, password);
}

bool TaskExistsAtPath(platform::TaskScheduler& scheduler, const std::string& path) {
  const auto [folder, name] = SplitTaskPath(path);
  try {
    // Only the fetch counts; the XML is not parsed, so a task whose definition cannot be read
    // still exists. Any std::exception, whatever its cause, answers false.
    scheduler.TaskXml(folder, name);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string FolderPath(const std::vector<std::string>& nodeTexts) {
  std::string path;
  for (const std::string& text : nodeTexts) path += "\\" + text;
  return path.empty() ? std::string(kRootFolder) : path;
}

// The root already ends in the separator, so adding another would give "\\Backups" instead of
// "\Backups".
std::string ChildFolderPath(std::string_view parent, std::string_view name) {
  std::string path(parent);
  if (path != kRootFolder) path += '\\';
  return path.append(name);
}

std::string ParentFolderPath(std::string_view path) {
  const auto cut = path.find_last_of('\\');
  // A cut at 0 means a folder directly under the root, such as "\Backups"; cutting there would
  // leave empty text instead of "\".
  if (cut == std::string_view::npos || cut == 0) return std::string(kRootFolder);
  return std::string(path.substr(0, cut));
}

std::optional<std::string> FolderNameProblem(std::string_view name) {
  // This has to come first: it turns away empty names, for which name.back() below would be
  // undefined.
  if (name.find_first_not_of(" \t") == std::string_view::npos)
    return std::string("The folder needs a name.");
  // The unsigned cast keeps bytes above 127, as in UTF-8 letters, from comparing as negative and
  // being refused as control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      return "A folder name cannot contain any of the characters \\ / : * ? \" < > |.";
  if (name.back() == '.' || name.back() == ' ')
    return std::string("A folder name cannot end with a dot or a space.");
  return std::nullopt;
}

// Asks the scheduler once per folder and puts a folder ahead of everything below it. If the root
// holds "B" and "a", and "a" holds "x", the result is "\a", "\a\x", "\B". An exception from
// Subfolders at any depth ends the whole walk.
std::vector<std::string> FolderTree(platform::TaskScheduler& scheduler, const std::string& root) {
  std::vector<std::string> paths;
  std::vector<std::string> names = scheduler.Subfolders(root);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  for (const std::string& name : names) {
    const std::string path = ChildFolderPath(root, name);
    paths.push_back(path);
    for (std::string& below : FolderTree(scheduler, path)) paths.push_back(std::move(below));
  }
  return paths;
}

TaskStatus StatusOf(platform::TaskState state) {
  // With no default label, a compiler can warn when the enum gains a value; until it is handled,
  // such a value shows as Unknown.
  switch (state) {
    case platform::TaskState::Disabled:
      return TaskStatus::Disabled;
    case platform::TaskState::Queued:
      return TaskStatus::Queued;
    case platform::TaskState::Ready:
      return TaskStatus::Ready;
    case platform::TaskState::Running:
      return TaskStatus::Running;
    case platform::TaskState::Unknown:
      break;
  }
  return TaskStatus::Unknown;
}

std::string ScheduleText(const TaskDefinition& definition) {
  if (!definition.triggers || definition.triggers->items.empty()) return {};
  if (definition.triggers->items.size() > 1) return "Multiple triggers defined";
  const Trigger& trigger = definition.triggers->items.front();
  std::string text(TriggerTypeName(trigger));
  if (trigger.startBoundary) {
    // "2026-12-15T09:00:00" as "2026-12-15 09:00:00"; a zone or fraction stays as written.
    std::string start = *trigger.startBoundary;
    std::replace(start.begin(), start.end(), 'T', ' ');
    text += ", starting " + start;
  }
  // The interval is shown in its ISO form, for example ", repeated every PT1H".
  if (trigger.repetition && !trigger.repetition->interval.empty())
    text += ", repeated every " + trigger.repetition->interval;
  return text;
}

TaskRow RowFor(const platform::ScheduledTask& task,
               const std::function<std::string(double oleDate)>& formatTime) {
  TaskRow row;
  row.task = task;
  row.texts[kName] = task.name;
  // The name is set before this block and the times and state after it, so a failed read costs
  // only the schedule and program. Exceptions not derived from Exception still leave the function.
  try {
    if (!task.xml.empty()) {
      const TaskDefinition definition = ReadTaskFile(task.xml).definition;
      row.texts[kSchedule] = ScheduleText(definition);
      if (definition.actions)
        for (const Action& action : definition.actions->items)
          if (action.kind == ActionKind::Exec) {
            row.program = action.command;
            break;
          }
    }
  } catch (const Exception&) {
    // A definition this program cannot read still lists with its state and times.
  }
  const auto when = [&](double date) { return date > 1.0 ? formatTime(date) : "Never"; };
  row.texts[kNextRun] = when(task.nextRunTime);
  row.texts[kLastRun] = when(task.lastRunTime);
  row.texts[kStatus] = std::string(StatusText(StatusOf(task.state)));
  row.texts[kCreator] = task.author;
  return row;
}

// Works out the next sort and updates the history for the following click. From a fresh
// ColumnSort, clicking kStatus gives ascending with the mark on; clicking it again gives
// descending with the mark off. An out-of-range column counts as kName.
SortStep ClickColumn(ColumnSort& sort, int column) {
  if (column < 0 || column >= kColumnCount) column = kName;
  if (column == sort.lastColumn)
    sort.mark = !sort.mark;
  else
    sort.mark = column != kName;
  sort.lastColumn = column;
  SortStep step;
  step.column = column;
  step.headerMark = sort.mark;
  // The step takes the stored direction before it is flipped. Directions are kept per column, so
  // returning to a column continues its own alternation rather than starting again at ascending.
  step.descending = sort.descending[static_cast<std::size_t>(column)];
  sort.descending[static_cast<std::size_t>(column)] = !step.descending;
  return step;
}

void SortRows(std::vector<TaskRow>& rows, int column, bool descending,
              const std::function<int(const std::string&, const std::string&)>& compare) {
  // Clamping keeps the index inside texts. Unlike in ClickColumn, a column that is too high
  // becomes the last one, not kName.
  const auto index = static_cast<std::size_t>(std::clamp(column, 0, kColumnCount - 1));
  std::stable_sort(rows.begin(), rows.end(), [&](const TaskRow& a, const TaskRow& b) {
    const int order = compare(a.texts[index], b.texts[index]);
    // Both directions use a strict comparison, as std::stable_sort requires. Equal rows therefore
    // keep their present order in a descending sort too, which reversing an ascending result would
    // not give.
    return descending ? order > 0 : order < 0;
  });
}

}  // namespace corvane::scheduler
