#pragma once
// The settings window's "Scheduler" page: a small manager for the Task Scheduler of this or
// another computer. A folder tree, the tasks of the selected folder, a toolbar and context
// menus. Listing (and connecting to another computer) runs on a thread of its own, so a
// computer that does not answer leaves the window usable; commands on tasks and folders run on
// the window's thread, as they only follow a listing that answered.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Outcome.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/GdiHandles.win32.h"
#include "scheduler/TaskBrowser.h"
#include "settings/SettingsPage.win32.h"
#include "ui/Form.win32.h"
#include "ui/WindowJob.win32.h"

namespace corvane::settings {

struct SchedulerPageHooks {
  // The scheduler to browse; null: the system's. A given one must outlive the page, which waits
  // for its running listings before it goes.
  platform::TaskScheduler* scheduler = nullptr;
  // The wizard and the properties editor; true when they registered something (the list is
  // reloaded). By default a box says they come later.
  std::function<bool(platform::TaskScheduler&, const std::string& folder)> newTask;
  std::function<bool(platform::TaskScheduler&, const std::string& folder,
                     const std::string& taskName)>
      editTask;
  // Opens a console ("taskschd.msc"); failed with the system's error text when it cannot.
  std::function<Outcome(const std::wstring& console)> openConsole;
};

class SchedulerPage final : public SettingsPage {
 public:
  struct Load;
  enum Id : WORD {
    kToolBar = 400,
    kTarget,
    kTree,
    kList,
    kStatusBar,
    // Commands of the toolbar and the menus.
    kTreeView = 420,
    kNewTask,
    kRun,
    kDelete,
    kProperties,
    kRefresh,
    kTargetPc,
    kAdvanced,
    kLocal,
    kLargeIcons,
    kSmallIcons,
    kListView,
    kDetails,
    kShowHidden,
    kNewFolder,
    kNewSubFolder,
    kDeleteFolder,
  };
  static void Build(ui::Form& form);

  explicit SchedulerPage(SchedulerPageHooks hooks);
  ~SchedulerPage() override;

  // For tests: a listing is running; the command as a menu or button would give it; the
  // menu a right click would open on the list or the tree (its items' texts and states).
  bool Busy() const { return pending_ > 0; }
  void Command(int id);
  struct MenuItem {
    int id = 0;  // 0 for a separator
    std::string text;
    bool enabled = true, checked = false;
  };
  std::vector<MenuItem> ListMenu();
  std::vector<MenuItem> TreeMenu();
  std::string CurrentFolder() const { return folder_; }
  bool ShowHidden() const { return showHidden_; }

 private:
  void OnInit() override;
  bool OnCommand(int id, int code) override;
  std::optional<INT_PTR> OnNotify(const NMHDR& header) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Layout();
  void StartLoad(bool tree, std::optional<std::string> target, std::string selectFolder);
  void Loaded();
  void FillTree(const std::vector<std::string>& folders, const std::string& select);
  void FillList(std::vector<scheduler::TaskRow> rows, bool byName);
  void UpdateActions();
  std::vector<int> Selected() const;
  std::string NodePath(HTREEITEM node) const;
  void SortBy(int column);
  void ShowMark(int column, bool on);
  void SetView(int id);
  void PopUp(const std::vector<MenuItem>& items, POINT at);
  void NewFolder(bool inside);
  void DeleteFolder();
  void RunTasks();
  void DeleteTasks();
  void Properties();
  void NewTask();
  void ChooseTarget(bool local);
  void Status(const std::string& text);
  void Warn(const std::string& title, const std::string& text);
  std::optional<std::string> AskText(const std::string& caption, const std::string& text,
                                     const std::string& proposed);

  HWND toolBar_ = nullptr, target_ = nullptr, tree_ = nullptr, list_ = nullptr, status_ = nullptr;
  SchedulerPageHooks hooks_;
  std::shared_ptr<platform::TaskScheduler> ownedScheduler_;  // the system's, when none is lent
  platform::TaskScheduler* scheduler_ = nullptr;             // the one browsed
  // Listings, the latest last; each goes once its result is taken.
  std::vector<std::unique_ptr<ui::WindowJob<Load>>> loads_;
  int pending_ = 0;
  int generation_ = 0;
  bool filling_ = false;
  std::string folder_ = "\\";
  bool showHidden_ = false;
  bool treeShown_ = true;
  int view_ = kDetails;
  std::vector<scheduler::TaskRow> rows_;  // item data: index here
  scheduler::ColumnSort sort_;
  platform::win32::unique_hfont captionFont_;
};

}  // namespace corvane::settings
