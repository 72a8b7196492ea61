// The settings window's "Scheduler" page over the in-memory scheduler: folders and tasks shown
// with their status texts, hidden tasks only on request, run and delete reaching the scheduler
// (one failing deletion does not stop the others), folders made and deleted by the tree's rule,
// the editors' hooks called with the right folder, and a computer that does not answer leaving
// the window usable.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <shellapi.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeTaskScheduler.h"
#include "platform/Registry.h"
#include "platform/win32/Win32Util.win32.h"
#include "scheduler/TaskBrowser.h"
#include "scheduler/TaskXml.h"
#include "settings/SettingsWindow.win32.h"
#include "support/FakeSystemDialogs.h"
#include "support/SettingsWindowFixture.h"
#include "support/WaitUntil.h"
#include "support/WindowDriver.h"

namespace corvane::testing {
namespace {

namespace w = platform::win32;
using settings::SchedulerPage;

// Drives the scheduler page through its command ids and through window messages, then reads back
// what the list, tree, tool bar and status bar really hold. The fixture fills an in-memory
// scheduler, lends it to the window by address and collects in plain vectors what the page says,
// asks and hands to its hooks. The page's work can outlast the call that starts it, so the helpers
// wait until it is no longer busy before a test looks at the result. Two tests near the end do
// without the fixture: one works on the system's own scheduler, the other on window placements
// written to the registry.
const char kTaskXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
    "  <RegistrationInfo>\r\n    <Author>PC\\ann</Author>\r\n  </RegistrationInfo>\r\n"
    "  <Triggers>\r\n    <LogonTrigger />\r\n  </Triggers>\r\n"
    "  <Settings>\r\n    <Hidden>HIDDEN</Hidden>\r\n  </Settings>\r\n"
    "  <Actions Context=\"Author\">\r\n    <Exec>\r\n"
    "      <Command>%SystemRoot%\\notepad.exe</Command>\r\n    </Exec>\r\n"
    "  </Actions>\r\n</Task>";

// Puts true or false in place of the six capitals HIDDEN in the template. The search is case
// sensitive and so passes over the element's own name, Hidden, which comes first. Only the first
// match is replaced, and a template without the word would make replace throw.
std::string TaskXml(bool hidden) {
  std::string xml = kTaskXml;
  xml.replace(xml.find("HIDDEN"), 6, hidden ? "true" : "false");
  return xml;
}

// The window belongs to the base class, whose members outlive the ones declared here. TearDown
// therefore has to close it: left to the destructors, it would outlast the scheduler it points to
// and the vectors its hooks write to.
class SchedulerPageTest : public SettingsWindowFixture {
 protected:
  // The scheduler is filled before the window opens, because the first listing is the one the
  // tests look at. The root ends up with Alpha, Beta and the hidden Ghost, so two rows show while
  // the scheduler holds three tasks.
  void SetUp() override {
    for (const char* folder : {"\\Backups", "\\Backups\\Daily", "\\Apps"})
      fake.CreateFolder(folder);
    fake.RegisterTaskXml("\\", "Alpha", TaskXml(false), {});
    fake.RegisterTaskXml("\\", "Ghost", TaskXml(true), {});
    // Added as a bare record instead of XML, so Beta has neither a trigger nor a program. The
    // tests rely on that for its empty second column and its fallback image.
    platform::ScheduledTask beta;
    beta.name = "Beta";
    beta.state = platform::TaskState::Disabled;
    beta.author = "bob";
    fake.Add("\\", beta);
    // The value counts days and its fraction is the time of day, so .5 is noon. It gives Alpha a
    // next run, which is why the third column must not read Never for it.
    fake.folders["\\"]["Alpha"].info.nextRunTime = 46371.5;  // 15 December 2026, noon
    fake.RegisterTaskXml("\\Backups", "Nightly", TaskXml(false), {});

    settings::SettingsWindowArgs hooks;
    hooks.scheduler = &fake;
    dialogs.onShow = [this](const ui::Notice& notice) { messages.push_back(notice.text); };
    // The answer is the index of the chosen button: 0 goes ahead, 1 declines. With yes set to
    // false the delete command has to leave the tasks alone.
    dialogs.answer = [this](const ui::Question& question) -> std::optional<int> {
      questions.push_back(question.text);
      return yes ? 0 : 1;
    };
    dialogs.answerText = [this](const ui::TextRequest& request) -> std::optional<std::string> {
      questions.push_back(request.caption + " [" + request.proposed + "]");
      return answer;
    };
    // Plays the wizard by registering a task named Made in the folder it is given. Returning true
    // reports a change, and the page then has to show the new task without a refresh from the
    // test. The edit hook below returns false and changes nothing.
    hooks.newTask = [this](platform::TaskScheduler& scheduler, const std::string& folder) {
      calls.push_back("new " + folder);
      scheduler::RegisterTaskDefinition(scheduler, folder, "Made",
                                        scheduler::ReadTaskFile(TaskXml(false)).definition);
      return true;
    };
    hooks.editTask = [this](platform::TaskScheduler&, const std::string& folder,
                            const std::string& name) {
      calls.push_back("edit " + folder + " " + name);
      return false;
    };
    hooks.openConsole = [this](const std::wstring& console) {
      calls.push_back("console " + w::WideToUtf8(console));
      return Outcome::Done();
    };
    OpenSettings(std::move(hooks), settings::PageId::Scheduler);
    // The pointer is good only as long as the window is. After window.reset() nothing may go
    // through it, which is why TearDown checks window before it settles.
    page = window->Scheduler();
    ASSERT_NE(page, nullptr);
    Settle();
  }
  void TearDown() override {
    // A test that closed the window itself has nothing left to settle.
    if (window) Settle();
    CloseSettings();
  }
  // On a timeout the assertion leaves this helper, not the test that called it. The test is marked
  // as failed but runs on, so failures reported after this one may be mere consequences.
  void Settle() {
    ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }));
  }
  // What the list tells its page on a double click or a click on a column header.
  void Notify(UINT code, int column = 0) {
    NMLISTVIEW info{};
    info.hdr.hwndFrom = Control(SchedulerPage::kList);
    info.hdr.idFrom = SchedulerPage::kList;
    info.hdr.code = code;
    // No row is named, so a double click sent this way can only act on the selection. The caller
    // has to select a task first, as the properties test does with Beta.
    info.iItem = -1;
    info.iSubItem = column;
    // The message goes to the page, which a list control notifies as its parent. It is sent, not
    // posted, so the handler has already run and started its work when Settle looks.
    SendMessageW(window->Page(settings::PageId::Scheduler), WM_NOTIFY, SchedulerPage::kList,
                 reinterpret_cast<LPARAM>(&info));
    Settle();
  }
  // For commands whose finished result matters. A test that has to look while the work is still
  // running calls page->Command itself.
  void Do(int command) {
    page->Command(command);
    Settle();
  }
  // Reads the texts from the control, not from the page's data, so sorting, hiding and formatting
  // are all covered. Rows come in the order shown, and a text longer than 255 characters would be
  // cut.
  std::vector<std::vector<std::string>> Rows() {
    std::vector<std::vector<std::string>> rows;
    HWND list = Control(SchedulerPage::kList);
    for (int item = 0; item < ListView_GetItemCount(list); ++item) {
      std::vector<std::string> texts;
      for (int column = 0; column < scheduler::kColumnCount; ++column) {
        wchar_t text[256] = {};
        ListView_GetItemText(list, item, column, text, 256);
        texts.push_back(w::WideToUtf8(text));
      }
      rows.push_back(texts);
    }
    return rows;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& row : Rows()) names.push_back(row[0]);
    return names;
  }
  // Sets the state of every row, on or off, so an earlier selection does not linger. A name that
  // is not in the list is passed over without a failure, so refresh the page first if the task was
  // added behind its back.
  void SelectTasks(const std::vector<std::string>& names) {
    HWND list = Control(SchedulerPage::kList);
    const auto all = Names();
    for (int item = 0; item < static_cast<int>(all.size()); ++item) {
      const bool on = std::count(names.begin(), names.end(), all[static_cast<std::size_t>(item)]);
      ListView_SetItemState(list, item, on ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
  }
  // The tree as "path" lines, depth first.
  std::vector<std::string> Tree() {
    std::vector<std::string> lines;
    HWND tree = Control(SchedulerPage::kTree);
    std::function<void(HTREEITEM, const std::string&)> walk = [&](HTREEITEM node,
                                                                  const std::string& prefix) {
      for (; node; node = TreeView_GetNextSibling(tree, node)) {
        wchar_t text[MAX_PATH] = {};
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = node;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        TreeView_GetItem(tree, &item);
        const std::string line = prefix + w::WideToUtf8(text);
        lines.push_back(line);
        walk(TreeView_GetChild(tree, node), line == "\\" ? line : line + "\\");
      }
    };
    walk(TreeView_GetRoot(tree), "");
    return lines;
  }
  void SelectFolder(const std::string& path) {
    HWND tree = Control(SchedulerPage::kTree);
    std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM node) -> HTREEITEM {
      for (; node; node = TreeView_GetNextSibling(tree, node)) {
        // Whole paths are compared, not the node's own text, so folders of the same name under
        // different parents are told apart.
        if (Path(node) == path) return node;
        if (HTREEITEM below = find(TreeView_GetChild(tree, node))) return below;
      }
      return nullptr;
    };
    HTREEITEM node = find(TreeView_GetRoot(tree));
    ASSERT_NE(node, nullptr) << path;
    TreeView_SelectItem(tree, node);
    Settle();
    ASSERT_EQ(page->CurrentFolder(), path);
  }
  // Climbs from the node and stops at the one without a parent, so the root's own text is left
  // out. The climb meets the deepest name first, hence the insertion at the front: Daily, then
  // Backups, gives Backups, Daily, which is joined to \Backups\Daily.
  std::string Path(HTREEITEM node) {
    HWND tree = Control(SchedulerPage::kTree);
    std::vector<std::string> texts;
    for (; node && TreeView_GetParent(tree, node); node = TreeView_GetParent(tree, node)) {
      wchar_t text[MAX_PATH] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT;
      item.hItem = node;
      item.pszText = text;
      item.cchTextMax = MAX_PATH;
      TreeView_GetItem(tree, &item);
      texts.insert(texts.begin(), w::WideToUtf8(text));
    }
    return scheduler::FolderPath(texts);
  }
  std::string Caption() { return Text(SchedulerPage::kTarget); }
  bool ButtonEnabled(int id) {
    return SendMessageW(Control(SchedulerPage::kToolBar), TB_ISBUTTONENABLED, id, 0) != 0;
  }
  // Flattens a menu into one line that a test can compare whole. An item with id 0 is a separator
  // and becomes a dash; a disabled item gets (off), a checked one (on), and a bar ends each entry.
  static std::string Menu(const std::vector<SchedulerPage::MenuItem>& items) {
    std::string text;
    for (const auto& item : items)
      text += item.id == 0
                  ? "-|"
                  : item.text + (item.enabled ? "" : "(off)") + (item.checked ? "(on)" : "") + "|";
    return text;
  }

  FakeTaskFolders fake;
  SchedulerPage* page = nullptr;
  // Yes-or-no questions and text prompts share one vector in the order they were asked, so
  // questions.back() is the latest of either kind.
  std::vector<std::string> messages, questions, calls;
  bool yes = true;
  // Empty means that the user cancels the prompt, which is also how each test starts.
  std::optional<std::string> answer;
};

TEST_F(SchedulerPageTest, ShowsFoldersAndTasksWithStatusTextsAndHiddenOnesOnRequest) {
  EXPECT_EQ(Caption(), " Scheduled tasks on WORKSTATION");
  EXPECT_EQ(Tree(), (std::vector<std::string>{"\\", "\\Apps", "\\Backups", "\\Backups\\Daily"}));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u) << "the hidden task is left out";
  EXPECT_EQ(rows[0][0], "Alpha");
  EXPECT_EQ(rows[0][1], "At logon");
  EXPECT_NE(rows[0][2], "Never");
  EXPECT_EQ(rows[0][3], "Never");
  EXPECT_EQ(rows[0][4], "Ready");
  EXPECT_EQ(rows[0][5], "PC\\ann");
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Beta", "", "Never", "Never", "Disabled", "bob"}));
  // Alpha's program is %SystemRoot%\\notepad.exe: its own icon; Beta has no program: image 2.
  const auto image = [&](int item) {
    LVITEMW data{};
    data.mask = LVIF_IMAGE;
    data.iItem = item;
    ListView_GetItem(Control(SchedulerPage::kList), &data);
    return data.iImage;
  };
  wchar_t notepad[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%SystemRoot%\\notepad.exe", notepad, MAX_PATH);
  SHFILEINFOW info{};
  // The shell answers with the icon's index in the system image list. Asking for the same file
  // here gives the number that the page's row must carry.
  SHGetFileInfoW(notepad, 0, &info, sizeof info, SHGFI_SYSICONINDEX);
  EXPECT_EQ(image(0), info.iIcon);
  EXPECT_NE(image(0), 2);
  EXPECT_EQ(image(1), 2);
  EXPECT_EQ(Menu(page->ListMenu()),
            "New Task|-|Large Icons|Small Icons|List|Details(on)|-|Refresh|-|Show Hidden|");

  // "Status" sorted as text: Disabled before Ready, then the other way.
  Notify(LVN_COLUMNCLICK, scheduler::kStatus);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Alpha"}));
  Notify(LVN_COLUMNCLICK, scheduler::kStatus);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta"}));

  Do(SchedulerPage::kShowHidden);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta", "Ghost"}));
  EXPECT_EQ(Menu(page->ListMenu()),
            "New Task|-|Large Icons|Small Icons|List|Details(on)|-|Refresh|-|Show Hidden(on)|");

  // A right click on the list with nothing selected opens the view menu; it is photographed
  // and closed from a timer, as the menu holds the thread while it is open.
  static RECT shot;
  GetWindowRect(window->Handle(), &shot);
  // Both variables are static because the timer callback is a lambda without captures, turned into
  // a plain function pointer, and cannot reach ordinary locals.
  static bool menuSeen = false;
  // A static is initialised once per process, so a repeated run of the test would otherwise start
  // with the earlier result.
  menuSeen = false;
  // The timer must be set before the right click is sent, since that call does not return while
  // the menu is open; the menu's own message loop delivers the timer. Without a window the system
  // picks the timer's id, so the callback kills the id it receives. EndMenu then lets the blocked
  // call return.
  SetTimer(nullptr, 0, 400, [](HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    menuSeen = FindWindowW(L"#32768", nullptr) != nullptr;
    ShootArea(shot, "e2e-scheduler-menu");
    EndMenu();
  });
  RECT list{};
  GetWindowRect(Control(SchedulerPage::kList), &list);
  // WM_CONTEXTMENU carries screen coordinates, so the point is counted from the list's window
  // rectangle and not from its client area.
  SendMessageW(window->Page(settings::PageId::Scheduler), WM_CONTEXTMENU,
               reinterpret_cast<WPARAM>(Control(SchedulerPage::kList)),
               MAKELPARAM(list.left + 300, list.top + 150));
  EXPECT_TRUE(menuSeen) << "the list's menu opened";

  SelectFolder("\\Backups");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Nightly"}));
  Shoot(window->Handle(), "e2e-scheduler-page");
}

TEST_F(SchedulerPageTest, RunDeleteAndPropertiesActOnTheSelectedTasks) {
  EXPECT_FALSE(ButtonEnabled(SchedulerPage::kRun));
  SelectTasks({"Alpha", "Beta"});
  EXPECT_TRUE(ButtonEnabled(SchedulerPage::kRun));
  EXPECT_FALSE(ButtonEnabled(SchedulerPage::kProperties)) << "two are selected";
  EXPECT_EQ(Menu(page->ListMenu()), "Run|-|Delete|-|Properties(off)|");
  Do(SchedulerPage::kRun);
  EXPECT_EQ(fake.runs, (std::vector<std::string>{"\\Alpha", "\\Beta"}));
  EXPECT_EQ(Rows()[0][4], "Running");

  yes = false;
  SelectTasks({"Alpha", "Beta"});
  Do(SchedulerPage::kDelete);
  // Three includes the hidden Ghost: this counts what the scheduler holds, not what the list
  // shows.
  EXPECT_EQ(fake.folders["\\"].size(), 3u) << "No deletes nothing";

  // Three selected, the middle one fails: the others go, one error is shown.
  yes = true;
  // Registered directly with the scheduler, so the page learns of Gamma only through the refresh
  // below. Without it SelectTasks would find no such row and only two tasks would be selected.
  fake.RegisterTaskXml("\\", "Gamma", TaskXml(false), {});
  Do(SchedulerPage::kRefresh);
  fake.failDelete = {"Beta"};
  SelectTasks({"Alpha", "Beta", "Gamma"});
  Do(SchedulerPage::kDelete);
  EXPECT_EQ(questions.back(), "Are you sure you want to delete the selected task(s)?");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(fake.folders["\\"].count("Alpha") + fake.folders["\\"].count("Gamma"), 0u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Unable to delete the selected task(s)! Error message:\r\nAccess is denied.");

  SelectTasks({"Beta"});
  EXPECT_TRUE(ButtonEnabled(SchedulerPage::kProperties));
  Notify(NM_DBLCLK);
  Do(SchedulerPage::kAdvanced);
  SelectFolder("\\Backups\\Daily");
  Do(SchedulerPage::kNewTask);
  // Compared once for the three steps above, so their order counts too: the double click edits
  // Beta in the root, the advanced command opens the console, and the new task goes to the folder
  // selected last.
  EXPECT_EQ(calls, (std::vector<std::string>{"edit \\ Beta", "console taskschd.msc",
                                             "new \\Backups\\Daily"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Made"})) << "reloaded after the wizard";
}

TEST_F(SchedulerPageTest, FoldersAreMadeBesideOrInsideTheSelectedOneAndDeleted) {
  EXPECT_EQ(Menu(page->TreeMenu()), "New Folder(off)|New sub-folder|-|Delete(off)|");
  answer = "Reports";
  Do(SchedulerPage::kNewSubFolder);  // on the root: a top-level folder
  EXPECT_EQ(fake.folders.count("\\Reports"), 1u);

  SelectFolder("\\Backups\\Daily");
  EXPECT_EQ(Menu(page->TreeMenu()), "New Folder|New sub-folder|-|Delete|");
  answer = "Weekly";
  Do(SchedulerPage::kNewFolder);
  EXPECT_EQ(fake.folders.count("\\Backups\\Weekly"), 1u) << "a sibling of Daily";
  // The parent is now selected, not Daily and not the new folder. The next two commands therefore
  // act on \Backups.
  EXPECT_EQ(page->CurrentFolder(), "\\Backups");
  EXPECT_EQ(Tree(), (std::vector<std::string>{"\\", "\\Apps", "\\Backups", "\\Backups\\Daily",
                                              "\\Backups\\Weekly", "\\Reports"}));

  // A backslash separates folders in a path, so this cannot be the name of a single one. The check
  // for \Backups\a makes sure that the first half was not created before the refusal.
  answer = "a\\b";
  Do(SchedulerPage::kNewSubFolder);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Could not create folder!", 0), 0u);
  EXPECT_EQ(fake.folders.count("\\Backups\\a"), 0u);

  Do(SchedulerPage::kDeleteFolder);  // \Backups holds folders and a task
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Could not delete folder!\r\nError: The directory is not empty.");
  EXPECT_EQ(fake.folders.count("\\Backups"), 1u);

  SelectFolder("\\Reports");
  Do(SchedulerPage::kDeleteFolder);
  EXPECT_EQ(questions.back(), "This will delete selected folder! Continue?");
  EXPECT_EQ(fake.folders.count("\\Reports"), 0u);
  EXPECT_EQ(page->CurrentFolder(), "\\");

  // A scheduler that cannot list tasks still shows its folders, and says why the list is empty.
  fake.listingError = "Not implemented.";
  // Going back to the local computer lists everything again, which is when the error set above
  // takes effect.
  Do(SchedulerPage::kLocal);
  EXPECT_EQ(Names().size(), 0u);
  // The root, Apps, Backups, Daily and Weekly; Reports was deleted above.
  EXPECT_EQ(Tree().size(), 5u);
  wchar_t status[256] = {};
  // SB_GETTEXTW is given no buffer size, so the array has to be large enough for whatever the
  // status bar holds.
  SendMessageW(Control(SchedulerPage::kStatusBar), SB_GETTEXTW, 0,
               reinterpret_cast<LPARAM>(status));
  EXPECT_EQ(w::WideToUtf8(status), "Could not read the task list: Not implemented.");
}

TEST_F(SchedulerPageTest, AComputerThatDoesNotAnswerLeavesTheWindowUsable) {
  fake.unreachable = {"FARAWAY"};
  fake.unreachableDelayMs = 1500;
  answer = "FARAWAY";
  // Called directly, as Do would wait the delay out. Busy can be seen as true only because the
  // command returns before the 1500 ms of the fake are over.
  page->Command(SchedulerPage::kTargetPc);
  EXPECT_TRUE(page->Busy());
  DWORD_PTR ignored = 0;
  EXPECT_NE(SendMessageTimeoutW(window->Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 500, &ignored), 0)
      << "the window stopped answering while the computer was asked";
  Settle();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Could not connect to remote machine \"FARAWAY\".\r\nError: The RPC server is "
            "unavailable.");
  EXPECT_EQ(Caption(), " Scheduled tasks on WORKSTATION") << "the page stays as it was";
  EXPECT_EQ(Names().size(), 2u);

  // The leading backslashes of a network name are dropped: the caption and the connection both
  // have plain SERVER2.
  answer = "\\\\SERVER2";
  Do(SchedulerPage::kTargetPc);
  EXPECT_EQ(Caption(), " Scheduled tasks on SERVER2");
  Do(SchedulerPage::kLocal);
  EXPECT_EQ(Caption(), " Scheduled tasks on WORKSTATION");
  // These are attempts, not successes: FARAWAY is among them although it failed.
  EXPECT_EQ(fake.connects, (std::vector<std::string>{"FARAWAY", "SERVER2", ""}));
}

// A listing overtaken by a later one is dropped without a word; a window closed while a listing
// of a lent scheduler runs waits for it, so that the listing never uses a scheduler that is gone.
TEST_F(SchedulerPageTest, AnOvertakenListingIsDroppedAndACloseWaitsForALentScheduler) {
  fake.unreachable = {"FARAWAY"};
  fake.unreachableDelayMs = 1500;
  answer = "FARAWAY";
  page->Command(SchedulerPage::kTargetPc);
  // Given while FARAWAY is still being asked, so two listings overlap. If the first were not
  // dropped, its failure would show up as a message here.
  Do(SchedulerPage::kLocal);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(Caption(), " Scheduled tasks on WORKSTATION");
  EXPECT_EQ(Names().size(), 2u);

  // Longer than the window takes to close by itself.
  fake.unreachableDelayMs = 4000;
  // Read before the command, so the fake's delay starts later than this moment. A close that waits
  // for the listing can then never measure less than 4000 ms, and a steady clock is not moved by
  // changes to the system time.
  const auto asked = std::chrono::steady_clock::now();
  page->Command(SchedulerPage::kTargetPc);
  ASSERT_TRUE(page->Busy());
  window.reset();
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(4000))
      << "the window went while its listing still used the lent scheduler";
  EXPECT_TRUE(messages.empty());
}

// "Target" opens the network's browse-for-computer dialog; a name typed in the prompt is the
// way in only where the system cannot show that dialog, and a cancelled one keeps the target.
TEST_F(SchedulerPageTest, TargetIsChosenInTheNetworksComputerDialog) {
  using Outcome = ui::ComputerChoice::Outcome;
  const struct {
    const char* what;
    ui::ComputerChoice choice;
    // IGNORED marks the cases in which the prompt must not be used; if it were, the word would
    // turn up among the connections.
    std::optional<std::string> typed;
    std::vector<std::string> connects;
    std::string caption;
  } cases[] = {
      {"chosen",
       {Outcome::Chosen, "SERVER3"},
       "IGNORED",
       {"SERVER3"},
       " Scheduled tasks on SERVER3"},
      {"cancelled", {Outcome::Cancelled, ""}, "IGNORED", {}, " Scheduled tasks on WORKSTATION"},
      {"no dialog, typed",
       {Outcome::Unavailable, ""},
       "\\\\SERVER2",
       {"SERVER2"},
       " Scheduled tasks on SERVER2"},
      {"no dialog, prompt cancelled",
       {Outcome::Unavailable, ""},
       std::nullopt,
       {},
       " Scheduled tasks on WORKSTATION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Do(SchedulerPage::kLocal);
    // Cleared after the return to the local computer, because that command logs a connection of
    // its own. A cancelled case can then expect an empty list.
    fake.connects.clear();
    dialogs.computerTexts.clear();
    questions.clear();
    dialogs.answerComputer = [&c](const std::string&) { return c.choice; };
    answer = c.typed;
    Do(SchedulerPage::kTargetPc);
    EXPECT_EQ(dialogs.computerTexts,
              std::vector<std::string>{"Select a Target Computer for the Task Scheduler.\r\nNote: "
                                       "You must have administartive rights on it!"});
    EXPECT_EQ(fake.connects, c.connects);
    EXPECT_EQ(Caption(), c.caption);
    EXPECT_EQ(questions.size(), c.choice.outcome == Outcome::Unavailable ? 1u : 0u);
    EXPECT_TRUE(messages.empty()) << messages.front();
  }
}

}  // namespace
}  // namespace corvane::testing

namespace corvane::testing {
namespace {

// The page over the system's scheduler (Wine's here): the tree shows its folders, a folder
// made and deleted through the tree's menu reaches the scheduler. Wine lists no tasks; the
// status bar says so and the folders stay usable.
TEST(SchedulerPageSystemTest, FoldersMadeAndDeletedThroughThePageReachTheScheduler) {
  // The process id keeps two runs at the same time from working on the same folder.
  const std::string name = "CorvanePage" + std::to_string(GetCurrentProcessId());
  std::vector<std::string> messages;
  FakeSystemDialogs dialogs;
  dialogs.onShow = [&](const ui::Notice& notice) { messages.push_back(notice.text); };
  dialogs.answer = [](const ui::Question&) { return std::optional<int>(0); };
  dialogs.answerText = [&](const ui::TextRequest&) { return std::optional<std::string>(name); };
  settings::SettingsWindowArgs hooks;
  hooks.dialogs = &dialogs;
  auto window = std::make_unique<settings::SettingsWindow>(GetModuleHandleW(nullptr), nullptr,
                                                           std::move(hooks));
  window->ShowPage(settings::PageId::Scheduler);
  SchedulerPage* page = window->Scheduler();
  const auto settle = [&] { ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); })); };
  settle();
  page->Command(SchedulerPage::kNewSubFolder);  // the root is selected
  settle();
  EXPECT_TRUE(messages.empty()) << messages.front();
  // A second scheduler object, separate from the page's, so the folder is looked up in the system
  // and not in what the page remembers.
  auto system = platform::CreateSystemTaskScheduler();
  auto names = system->Subfolders("\\");
  EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());

  HWND tree = GetDlgItem(window->Page(settings::PageId::Scheduler), SchedulerPage::kTree);
  HTREEITEM node = TreeView_GetChild(tree, TreeView_GetRoot(tree));
  // Stops on the folder's node, or at null when no child of the root has the name; the assertion
  // after the loop tells the two apart. One level is enough, since the folder was made with the
  // root selected.
  for (; node; node = TreeView_GetNextSibling(tree, node)) {
    wchar_t text[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    TreeView_GetItem(tree, &item);
    if (w::WideToUtf8(text) == name) break;
  }
  ASSERT_NE(node, nullptr) << "the new folder is in the tree";
  TreeView_SelectItem(tree, node);
  settle();
  Shoot(window->Handle(), "e2e-scheduler-page-wine");
  page->Command(SchedulerPage::kDeleteFolder);
  settle();
  names = system->Subfolders("\\");
  EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end());
  EXPECT_EQ(page->CurrentFolder(), "\\");
  window.reset();
}

// The window opens where the scheduler's form store says it was; a placement off every monitor
// (a screen unplugged since) brings it back onto one rather than out of sight.
TEST(SchedulerPagePlacementTest, TheStoredPlacementIsReadBackOnScreen) {
  const std::wstring store = w::Utf8ToWide(settings::kFormPlacementKey);
  const wchar_t own[] = L"Software\\CorvanePlacementTest";
  const struct {
    const char* what;
    // The registry type is unsigned, so -5000 is stored as 4294962296 and means a place to the
    // left only when it is read back as signed.
    DWORD left, top, width, height;
    // Holds edges, not sizes: left 40 plus width 900 gives right 940, and top 30 plus height 640
    // gives bottom 670.
    std::optional<RECT> exactly;  // where it must be; otherwise just on a monitor
  } cases[] = {
      {"on screen", 40, 30, 900, 640, RECT{40, 30, 940, 670}},
      {"off to the right and below", 30000, 20000, 900, 640, std::nullopt},
      {"off to the left", static_cast<DWORD>(-5000), 100, 900, 640, std::nullopt},
  };
  auto registry = platform::CreateSystemRegistry();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, store.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The values must be stored before the window is built, because its frame is measured straight
    // after construction.
    for (const auto& [name, value] : {std::pair{L"Left", c.left}, std::pair{L"Top", c.top},
                                      std::pair{L"Width", c.width}, std::pair{L"Height", c.height}})
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);

    FakeSystemDialogs dialogs;
    settings::SettingsWindowArgs args;
    args.registry = registry.get();
    args.appearanceKey = w::WideToUtf8(own) + "\\Custom";
    args.selfCertKey = w::WideToUtf8(own) + "\\SelfCert";  // none: the store's placement stays
    args.dialogs = &dialogs;
    FakeTaskFolders fake;
    args.scheduler = &fake;
    auto window = std::make_unique<settings::SettingsWindow>(GetModuleHandleW(nullptr), nullptr,
                                                             std::move(args));
    RECT frame{};
    GetWindowRect(window->Handle(), &frame);
    if (c.exactly) {
      EXPECT_EQ(frame.left, c.exactly->left);
      EXPECT_EQ(frame.top, c.exactly->top);
      EXPECT_EQ(frame.right, c.exactly->right);
      EXPECT_EQ(frame.bottom, c.exactly->bottom);
    } else {
      // With this flag the call returns null for a frame that touches no monitor, where the
      // nearest-monitor flag would hide the failure. Touching one is not enough either: the four
      // comparisons below want the whole frame inside the work area.
      HMONITOR monitor = MonitorFromRect(&frame, MONITOR_DEFAULTTONULL);
      ASSERT_NE(monitor, nullptr) << frame.left << "," << frame.top;
      MONITORINFO info{};
      // GetMonitorInfoW needs the structure's size filled in beforehand.
      info.cbSize = sizeof info;
      GetMonitorInfoW(monitor, &info);
      EXPECT_GE(frame.left, info.rcWork.left);
      EXPECT_GE(frame.top, info.rcWork.top);
      EXPECT_LE(frame.right, info.rcWork.right);
      EXPECT_LE(frame.bottom, info.rcWork.bottom);
    }
    window.reset();
  }
  // Both trees are removed, as a placement left in the store would be picked up by the next window
  // that reads it.
  RegDeleteTreeW(HKEY_CURRENT_USER, store.c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, own);
}

}  // namespace
}  // namespace corvane::testing
