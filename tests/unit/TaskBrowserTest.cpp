// The task browser's decisions over the in-memory scheduler: folder paths (a new folder is a
// sibling of the selected one), the folder tree, the list's texts, the column sort, and
// definitions registered with the account their principal says.
#include <gtest/gtest.h>

#include "fakes/FakeTaskScheduler.h"
#include "scheduler/TaskBrowser.h"
#include "scheduler/TaskXml.h"

namespace corvane::scheduler {
namespace {

using testing::FakeTaskFolders;

// Runs the task browser's functions on fixed task XML and FakeTaskFolders, so no real scheduler is
// touched. TaskText builds the XML from a trigger block and optional further sections;
// ReadTaskFile turns it into a TaskDefinition, the register functions store that in the fake, and
// the tests read it back from there. RowFor gets the same XML inside a ScheduledTask instead. A
// folder has to exist in the fake before a task is registered in it, otherwise EOSError is thrown.
// The path, name and sort tests work on plain values.
std::string TaskText(const std::string& triggers, const std::string& extra = "") {
  // The author "ann" and the command are fixed, and the row test expects both back, with
  // %SystemRoot% left unexpanded.
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         "<Task version=\"1.2\" "
         "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
         "  <RegistrationInfo>\r\n    <Author>ann</Author>\r\n  </RegistrationInfo>\r\n" +
         triggers + extra +
         "  <Actions Context=\"Author\">\r\n    <Exec>\r\n"
         "      <Command>%SystemRoot%\\notepad.exe</Command>\r\n    </Exec>\r\n"
         "  </Actions>\r\n</Task>";
}

// A single trigger, so the row can describe it in full: a one-day interval reads as "Daily,
// starting" and the start time.
const std::string kDaily =
    "  <Triggers>\r\n    <CalendarTrigger>\r\n"
    "      <StartBoundary>2026-12-15T09:00:00</StartBoundary>\r\n"
    "      <ScheduleByDay>\r\n        <DaysInterval>1</DaysInterval>\r\n      </ScheduleByDay>\r\n"
    "    </CalendarTrigger>\r\n  </Triggers>\r\n";
// Two triggers, which the schedule column sums up in one fixed text instead of describing them.
const std::string kTwo =
    "  <Triggers>\r\n    <LogonTrigger />\r\n    <BootTrigger />\r\n  </Triggers>\r\n";

TEST(TaskBrowserTest, FolderPathsFollowTheTree) {
  // The root is the only path that ends in a backslash, so joining a child to it must not add a
  // second one.
  EXPECT_EQ(FolderPath({}), "\\");
  EXPECT_EQ(FolderPath({"A"}), "\\A");
  EXPECT_EQ(FolderPath({"A", "B"}), "\\A\\B");
  // "New sub-folder" on the root makes a top-level folder; "New Folder" on \A\B a sibling.
  EXPECT_EQ(ChildFolderPath("\\", "C"), "\\C");
  // A sibling is made in two steps: \A\B goes up to \A, and adding C gives \A\C.
  EXPECT_EQ(ChildFolderPath(ParentFolderPath("\\A\\B"), "C"), "\\A\\C");
  EXPECT_EQ(ChildFolderPath(ParentFolderPath("\\A"), "C"), "\\C");
  // The root is its own parent, so going up from it can't produce an empty path.
  EXPECT_EQ(ParentFolderPath("\\"), "\\");
}

TEST(TaskBrowserTest, FolderNamesThatCannotBeCreatedAreNamed) {
  // Refused are empty and blank names, path separators, characters Windows forbids in names, and a
  // dot or blank at the end. A dot inside the name is fine.
  for (const char* bad : {"", "  ", "a\\b", "a/b", "x:", "what?", "end.", "end "})
    EXPECT_TRUE(FolderNameProblem(bad).has_value()) << '"' << bad << '"';
  for (const char* good : {"New Folder", "Backups 2026", "a.b"})
    EXPECT_FALSE(FolderNameProblem(good).has_value()) << good;
}

TEST(TaskBrowserTest, FolderTreeIsDepthFirstAndSortedAtEachLevel) {
  FakeTaskFolders fake;
  // Created in an order unlike the expected one, so the sorting shows, but with parents ahead of
  // their children.
  for (const char* path : {"\\b", "\\A", "\\b\\z", "\\b\\Y", "\\A\\m"}) fake.CreateFolder(path);
  EXPECT_EQ(FolderTree(fake),
            (std::vector<std::string>{"\\A", "\\A\\m", "\\b", "\\b\\Y", "\\b\\z"}));
  EXPECT_THROW(fake.DeleteFolder("\\b"), EOSError);  // not empty: stays
  fake.DeleteFolder("\\b\\z");
  // With a start folder the result holds what lies below it, not the folder itself.
  EXPECT_EQ(FolderTree(fake, "\\b"), (std::vector<std::string>{"\\b\\Y"}));
}

TEST(TaskBrowserTest, RowsShowScheduleTimesStatusAndCreator) {
  // Cuts the date to whole days, so 46371.5 becomes "day 46371" and the expected texts don't
  // depend on the system's date format.
  const auto format = [](double date) { return "day " + std::to_string(static_cast<int>(date)); };
  struct Case {
    const char* what;
    platform::TaskState state;
    // Dates counted in days. Both 0 and 1.0 mean "no date" and show as "Never". The next run comes
    // before the last run in texts, the reverse of the order here.
    double last, next;
    std::string xml;
    std::array<std::string, kColumnCount> texts;
    const char* program;
  };
  const Case cases[] = {
      {"never ran",
       platform::TaskState::Ready,
       0,
       46371.5,
       TaskText(kDaily),
       {"t", "Daily, starting 2026-12-15 09:00:00", "day 46371", "Never", "Ready", "ann"},
       "%SystemRoot%\\notepad.exe"},
      {"disabled, zero date",
       platform::TaskState::Disabled,
       1.0,
       0,
       TaskText(kTwo),
       {"t", "Multiple triggers defined", "Never", "Never", "Disabled", "ann"},
       "%SystemRoot%\\notepad.exe"},
      {"running, no triggers",
       platform::TaskState::Running,
       46000,
       0,
       TaskText(""),
       {"t", "", "Never", "day 46000", "Running", "ann"},
       "%SystemRoot%\\notepad.exe"},
      {"unreadable definition",
       platform::TaskState::Queued,
       0,
       0,
       "<Task",
       {"t", "", "Never", "Never", "Queued", "bob"},
       ""},
      {"unknown state",
       platform::TaskState::Unknown,
       0,
       0,
       "",
       {"t", "", "Never", "Never", "Unknown", "bob"},
       ""},
  };
  for (const Case& c : cases) {
    platform::ScheduledTask task;
    task.name = "t";
    task.state = c.state;
    task.lastRunTime = c.last;
    task.nextRunTime = c.next;
    task.xml = c.xml;
    // For the rows with unreadable or empty XML, "bob" can come only from this field, which shows
    // that the creator is still filled in without a definition.
    task.author = c.texts[kCreator];
    const TaskRow row = RowFor(task, format);
    EXPECT_EQ(row.texts, c.texts) << c.what;
    EXPECT_EQ(row.program, c.program) << c.what;
  }
}

TEST(TaskBrowserTest, ColumnClicksSortAsTextAndFlipEachColumnsDirection) {
  std::vector<TaskRow> rows(3);
  rows[0].texts = {"b", "", "10.01.2027 08:00", "", "Ready", ""};
  rows[1].texts = {"a", "", "9.01.2027 08:00", "", "Disabled", ""};
  rows[2].texts = {"c", "", "Never", "", "Ready", ""};
  // The comparison is passed in; this one goes by character values, so the order doesn't vary with
  // the locale.
  const auto compare = [](const std::string& a, const std::string& b) { return a.compare(b); };
  const auto names = [&] {
    std::string out;
    for (const TaskRow& row : rows) out += row.texts[kName];
    return out;
  };
  // Keeps the direction of the columns between clicks, so the clicks below form one sequence and
  // can't be reordered.
  ColumnSort sort;
  struct Click {
    int column;
    const char* order;
    bool descending, mark;
  };
  // Times sort as text ("10.01" before "9.01"); the second click on a column reverses it; the
  // mark toggles on the same column, is set for another and cleared for "Name".
  const Click clicks[] = {{kNextRun, "bac", false, true}, {kNextRun, "cab", true, false},
                          {kNextRun, "bac", false, true}, {kName, "abc", false, false},
                          {kName, "cba", true, true},     {kStatus, "acb", false, true}};
  for (const Click& click : clicks) {
    const SortStep step = ClickColumn(sort, click.column);
    // Sorts from the order the previous click left, and equal texts keep that order. For the
    // status click "cba" becomes "acb": the disabled row a moves to the front, and the two ready
    // rows stay as c, b.
    SortRows(rows, step.column, step.descending, compare);
    EXPECT_EQ(names(), click.order) << click.column;
    EXPECT_EQ(step.descending, click.descending) << click.column;
    EXPECT_EQ(step.headerMark, click.mark) << click.column;
  }
}

TEST(TaskBrowserTest, RegistrationPassesTheAccountThePrincipalSays) {
  // The password is passed on only for the Password logon; the S4U and system account rows drop
  // the "secret" they were given. The SID S-1-5-18 is replaced by the name SYSTEM, and a group's
  // name takes the place of the user.
  struct Case {
    const char* principal;
    const char* password;
    std::string user;
    std::optional<std::string> passed;
    platform::TaskLogonType logon;
  };
  const Case cases[] = {
      {"<UserId>S-1-5-18</UserId>", "secret", "SYSTEM", std::nullopt,
       platform::TaskLogonType::ServiceAccount},
      {"<UserId>PC\\ann</UserId><LogonType>Password</LogonType>", "secret", "PC\\ann", "secret",
       platform::TaskLogonType::Password},
      {"<UserId>PC\\ann</UserId><LogonType>S4U</LogonType>", "secret", "PC\\ann", std::nullopt,
       platform::TaskLogonType::S4U},
      {"<GroupId>Users</GroupId>", "", "Users", std::nullopt, platform::TaskLogonType::Group},
  };
  for (const Case& c : cases) {
    FakeTaskFolders fake;
    fake.CreateFolder("\\Corvane");
    const std::string principals = std::string("  <Principals>\r\n    <Principal id=\"Author\">") +
                                   c.principal + "</Principal>\r\n  </Principals>\r\n";
    const TaskDefinition definition = ReadTaskFile(TaskText(kDaily, principals)).definition;
    RegisterTaskDefinition(fake, "\\Corvane", "Backup", definition, c.password);
    const auto& stored = fake.folders["\\Corvane"]["Backup"];
    EXPECT_EQ(stored.account.user, c.user) << c.principal;
    EXPECT_EQ(stored.account.password, c.passed) << c.principal;
    EXPECT_EQ(stored.account.logonType, c.logon) << c.principal;
    // Reading the task back gives an equal definition, so choosing the account must not alter what
    // is stored.
    EXPECT_EQ(GetTaskDefinition(fake, "\\Corvane", "Backup"), definition) << c.principal;
  }
}

// The editors give full paths; the task lands in its folder under its own name.
TEST(TaskBrowserTest, EditorPathsRegisterInTheirFolder) {
  const TaskDefinition definition = ReadTaskFile(TaskText(kDaily, "")).definition;
  const struct {
    std::string path, folder, name;
  } cases[] = {{"\\Nightly", "\\", "Nightly"},
               {"\\Corvane\\Nightly backup", "\\Corvane", "Nightly backup"},
               {"\\Corvane\\Sub\\Job", "\\Corvane\\Sub", "Job"}};
  for (const auto& c : cases) {
    FakeTaskFolders fake;
    fake.CreateFolder("\\Corvane");
    // The parent folder is created before its child.
    fake.CreateFolder("\\Corvane\\Sub");
    // Checked before registering too, so the true result below can only come from the
    // registration.
    EXPECT_FALSE(TaskExistsAtPath(fake, c.path)) << c.path;
    RegisterTaskAtPath(fake, c.path, definition);
    // The path is split at its last backslash: \Corvane\Sub\Job gives \Corvane\Sub and Job. For
    // \Nightly the folder is the root "\", not an empty string.
    EXPECT_EQ(fake.folders[c.folder].count(c.name), 1u) << c.path;
    EXPECT_TRUE(TaskExistsAtPath(fake, c.path)) << c.path;
  }
}

TEST(TaskBrowserTest, HiddenTasksAreListedOnlyOnRequest) {
  FakeTaskFolders fake;
  TaskDefinition definition = ReadTaskFile(TaskText(kDaily)).definition;
  RegisterTaskDefinition(fake, "\\", "Shown", definition);
  // emplace builds new settings and would discard existing ones; the XML used here has no settings
  // section. "Shown" has to be registered before this line, since both tasks use the same
  // definition object.
  definition.settings.emplace().hidden = true;
  RegisterTaskDefinition(fake, "\\", "Secret", definition);
  // The second argument says whether hidden tasks are included.
  EXPECT_EQ(fake.Tasks("\\", false).size(), 1u);
  EXPECT_EQ(fake.Tasks("\\", true).size(), 2u);
  EXPECT_THROW(RegisterTaskDefinition(fake, "\\Missing", "x", definition), EOSError);
}

}  // namespace
}  // namespace corvane::scheduler
