#pragma once
// What the task browser decides without a window: definitions across the scheduler seam (XML
// text there, the model here), folder paths, the list's texts and its column sort.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TaskScheduler.h"
#include "scheduler/TaskDefinition.h"
#include "scheduler/TaskEditing.h"

namespace corvane::scheduler {

// ---- Definitions ----

// The task's definition read from the XML the scheduler keeps. Throws EOSError from the seam,
// ETaskXmlError when the text is no task.
TaskDefinition GetTaskDefinition(platform::TaskScheduler& scheduler, const std::string& folder,
                                 const std::string& name);
// Registers the definition with the account, password and logon type its main principal says
// (AccountForRegistration: the service account as SYSTEM, a password only for the Password
// logon type). Throws EOSError with the system's text.
void RegisterTaskDefinition(platform::TaskScheduler& scheduler, const std::string& folder,
                            const std::string& name, const TaskDefinition& definition,
                            const std::string& password = {});

// The editors name a task by its full path ("\\Backups\\Nightly", "\\Nightly"); these split it
// into the seam's folder and name. Whether a task is there is asked by its definition (a
// scheduler may list no tasks, as Wine's does).
void RegisterTaskAtPath(platform::TaskScheduler& scheduler, const std::string& path,
                        const TaskDefinition& definition, const std::string& password = {});
bool TaskExistsAtPath(platform::TaskScheduler& scheduler, const std::string& path);

// ---- Folders ----

inline constexpr std::string_view kRootFolder = "\\";

// A tree node's folder: the texts of its ancestors below the root and its own, from the top,
// each after a backslash; the root ("\" or no texts) is "\".
std::string FolderPath(const std::vector<std::string>& nodeTexts);
// A folder inside `parent`: "\" + name for the root, parent + "\" + name below it.
std::string ChildFolderPath(std::string_view parent, std::string_view name);
// The folder above; the root's parent is the root.
std::string ParentFolderPath(std::string_view path);
// Why a typed folder name cannot be created (empty, a backslash or a character the file
// system refuses); nothing when it can.
std::optional<std::string> FolderNameProblem(std::string_view name);
// Every folder below `root`, depth first, each level sorted by name (case-insensitive).
std::vector<std::string> FolderTree(platform::TaskScheduler& scheduler,
                                    const std::string& root = std::string(kRootFolder));

// ---- The task list ----

enum TaskColumn { kName, kSchedule, kNextRun, kLastRun, kStatus, kCreator, kColumnCount };
inline constexpr std::array<std::string_view, kColumnCount> kColumnCaptions = {
    "Name", "Schedule", "Next Run Time", "Last Run Time", "Status", "Creator"};
inline constexpr std::array<int, kColumnCount> kColumnWidths = {148, 246, 123, 123, 98, 98};

TaskStatus StatusOf(platform::TaskState state);

// The "Schedule" column: the one trigger's kind and start, "Multiple triggers defined" for
// more, empty for none.
std::string ScheduleText(const TaskDefinition& definition);

struct TaskRow {
  std::array<std::string, kColumnCount> texts;
  std::string program;  // the first program action's path, variables not expanded
  int image = 2;        // the list's image: the program's icon, set by the window
  platform::ScheduledTask task;
};
// A time is "Never" when it is not after the zero date; else `formatTime` says it. A definition
// that cannot be read leaves the schedule and program empty.
TaskRow RowFor(const platform::ScheduledTask& task,
               const std::function<std::string(double oleDate)>& formatTime);

// The list's column sort: the last sorted column with its header mark, and a direction per
// column that flips each time the column is sorted.
struct ColumnSort {
  int lastColumn = kName;
  bool mark = true;  // the "Name" column shows the mark at start
  std::array<bool, kColumnCount> descending{};
};
struct SortStep {
  int column = kName;
  bool descending = false;
  bool headerMark = false;  // whether the clicked column shows the mark
};
SortStep ClickColumn(ColumnSort& sort, int column);
// Stable, by the column's text with `compare` (negative, zero, positive).
void SortRows(std::vector<TaskRow>& rows, int column, bool descending,
              const std::function<int(const std::string&, const std::string&)>& compare);

}  // namespace corvane::scheduler
