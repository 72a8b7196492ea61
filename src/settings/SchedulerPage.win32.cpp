#include "settings/SchedulerPage.win32.h"

// clang-format off
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>

#include "core/Exceptions.h"
#include "platform/win32/Win32Util.win32.h"
#include "ui/Controls.win32.h"

namespace corvane::settings {

namespace {

using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

// Posted by a finished listing to the page, where OnMessage passes it to Loaded. It carries no
// data; the results wait in Shared::done.
constexpr UINT kLoadedMessage = WM_APP + 41;
// The folder tree's width and the caption's height at 96 DPI; they grow with the monitor's DPI,
// as the other pages' dialog units do.
constexpr int kTreeWidth = 172, kCaptionHeight = 20;
constexpr char kAgent[] = "Task Scheduling Agent";

struct Button {
  int id;
  const wchar_t* caption;
  const wchar_t* hint;     // the tooltip
  const char* statusHint;  // the status bar's longer text
  int image;               // standard images first, then the view images
};
// Added to a view image's index, because the constructor loads the view set after the standard set
// into the same image list.
constexpr int kViewImages = 15;  // the standard set's size
const Button kButtons[] = {
    {SchedulerPage::kTreeView, L"Tree View",
     L"Display of the Directory Management or Full Window Display of the Items",
     "Display of the Directory Management or Full Window Display of the Items",
     kViewImages + VIEW_PARENTFOLDER},
    {SchedulerPage::kNewTask, L"New Task", L"Creates a New Task", "Creates a new task",
     STD_FILENEW},
    {SchedulerPage::kRun, L"Run", L"Runs the Task Immediately", "Runs the task immediately",
     STD_REDOW},
    {SchedulerPage::kDelete, L"Delete", L"Deletes the Seleceted Task(s)",
     "Deletes the seleceted task(s)", STD_DELETE},
    {SchedulerPage::kProperties, L"Properties", L"Displays the Advanced Properties Dialog",
     "Displays properties dialog (new style)", STD_PROPERTIES},
    {SchedulerPage::kRefresh, L"Refresh", L"Refreshes the Task List", "Refreshes the task list",
     STD_UNDO},
    {SchedulerPage::kTargetPc, L"Target", L"Sets Target Network Computer", "Sets target computer",
     kViewImages + VIEW_NETCONNECT},
    {SchedulerPage::kAdvanced, L"Advanced Task",
     L"Displays the Windows Task Scheduler for Advanced Settings Management",
     "Displays the Windows Task Scheduler for Advanced Settings Management",
     kViewImages + VIEW_DETAILS},
};

// Uses the user's own short date and time formats. A value that cannot be converted shows as "?"
// instead of failing the listing.
std::string FormatTime(double oleDate) {
  SYSTEMTIME time{};
  if (!VariantTimeToSystemTime(oleDate, &time)) return "?";
  wchar_t date[64] = {}, clock[64] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 64);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, 64);
  return WideToUtf8(std::wstring(date) + L" " + clock);
}

int LocaleCompare(const std::string& a, const std::string& b) {
  const std::wstring x = Utf8ToWide(a), y = Utf8ToWide(b);
  // CompareStringW answers 1, 2 or 3 for less, equal or greater; subtracting CSTR_EQUAL, which is
  // 2, turns that into the -1, 0 or 1 that sorting expects.
  return CompareStringW(LOCALE_USER_DEFAULT, 0, x.c_str(), static_cast<int>(x.size()), y.c_str(),
                        static_cast<int>(y.size())) -
         CSTR_EQUAL;
}

// The program's own icon in the system list, image 2 when it names no existing file.
int ImageFor(const std::string& program) {
  if (program.empty()) return 2;
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ExpandEnvironmentStringsW(Utf8ToWide(program).c_str(), path, MAX_PATH);
  // The returned length counts the terminator. Zero means the expansion failed, and more than
  // MAX_PATH means the buffer was too small, so the path is not usable.
  if (length == 0 || length > MAX_PATH) return 2;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 2;
  SHFILEINFOW info{};
  // Only the index into the system image list is requested, not an icon handle, so there is
  // nothing to destroy afterwards.
  if (!SHGetFileInfoW(path, 0, &info, sizeof info, SHGFI_SYSICONINDEX)) return 2;
  return info.iIcon;
}

// "Error: %s." without a doubled full stop.
std::string Reason(const std::exception& e) {
  // Callers add their own full stop, so trailing dots, spaces and line breaks go first: "Access
  // denied.\r\n" becomes "Access denied".
  std::string text = e.what();
  while (!text.empty() &&
         (text.back() == '.' || text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

}  // namespace

// One listing, both question and answer. The window's thread fills the first fields before the job
// starts, the job writes the rest, and the handover through Shared means that the two do not use
// it at the same time.
struct SchedulerPage::Load {
  int generation = 0;
  bool tree = false;
  // No value keeps the present connection, an empty string means the local computer, and other
  // text names the computer to connect to.
  std::optional<std::string> target;
  std::string folder;
  bool hidden = false;
  // What came back.
  bool failed = false, connectFailed = false;
  std::string error, computer;
  std::string tasksError;  // the folders came, the tasks did not
  std::vector<std::string> folders;
  std::vector<scheduler::TaskRow> rows;
};

namespace {

void RunLoad(platform::TaskScheduler& scheduler, SchedulerPage::Load& load);

}  // namespace

void SchedulerPage::Build(ui::Form&) {
  // The page makes its controls itself: the tool bar and the status bar size themselves, and
  // Layout() places the tree and the caption at the monitor's DPI.
}

SchedulerPage::SchedulerPage(SchedulerPageHooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.scheduler) ownedScheduler_ = platform::CreateSystemTaskScheduler();
  scheduler_ = hooks_.scheduler ? hooks_.scheduler : ownedScheduler_.get();
}

void SchedulerPage::OnInit() {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Handle(), GWLP_HINSTANCE));
  const auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id,
                         DWORD exStyle = 0) {
    HWND window =
        CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, Handle(),
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    platform::win32::ThrowLastErrorIfNull(window);
    SendMessageW(window, WM_SETFONT, SendMessageW(Handle(), WM_GETFONT, 0, 0), FALSE);
    return window;
  };

  toolBar_ = child(TOOLBARCLASSNAMEW, L"",
                   TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_TOP, kToolBar);
  SendMessageW(toolBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(toolBar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  SendMessageW(toolBar_, TB_LOADIMAGES, IDB_STD_LARGE_COLOR,
               reinterpret_cast<LPARAM>(HINST_COMMCTRL));
  SendMessageW(toolBar_, TB_LOADIMAGES, IDB_VIEW_LARGE_COLOR,
               reinterpret_cast<LPARAM>(HINST_COMMCTRL));
  std::vector<TBBUTTON> buttons;
  for (const Button& b : kButtons) {
    TBBUTTON button{};
    button.iBitmap = b.image;
    button.idCommand = b.id;
    button.fsState = TBSTATE_ENABLED | (b.id == kTreeView ? TBSTATE_CHECKED : 0);
    button.fsStyle = static_cast<BYTE>(BTNS_AUTOSIZE | (b.id == kTargetPc   ? BTNS_DROPDOWN
                                                        : b.id == kTreeView ? BTNS_CHECK
                                                                            : BTNS_BUTTON));
    button.iString = reinterpret_cast<INT_PTR>(b.caption);
    buttons.push_back(button);
  }
  SendMessageW(toolBar_, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  SendMessageW(toolBar_, TB_AUTOSIZE, 0, 0);

  target_ = child(L"STATIC", L" Scheduled tasks on", SS_LEFT | SS_CENTERIMAGE | SS_SUNKEN, kTarget);
  captionFont_ = ui::BoldVariantOf(Handle());
  SendMessageW(target_, WM_SETFONT, reinterpret_cast<WPARAM>(captionFont_.get()), FALSE);

  tree_ = child(
      WC_TREEVIEWW, L"",
      WS_TABSTOP | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
      kTree);
  list_ =
      child(WC_LISTVIEWW, L"",
            WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, kList);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT);
  for (int i = 0; i < scheduler::kColumnCount; ++i) {
    std::wstring caption = Utf8ToWide(std::string(scheduler::kColumnCaptions[i]));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = caption.data();
    column.cx = scheduler::kColumnWidths[i];
    column.iSubItem = i;
    ListView_InsertColumn(list_, i, &column);
  }
  SetView(kDetails);
  ShowMark(scheduler::kName, sort_.mark);
  status_ = child(STATUSCLASSNAMEW, L"", 0, kStatusBar);

  // The tree shows the root until the first listing comes.
  FillTree({}, "\\");
  Layout();
  UpdateActions();
}

SchedulerPage::~SchedulerPage() {
  // Listings still running end without a word (their jobs go with the page). A listing keeps the
  // page's own scheduler alive by itself; one it was lent must not outlive the page that lent it.
  if (!ownedScheduler_)
    for (const auto& load : loads_) load->Wait();
  loads_.clear();
}

void SchedulerPage::Layout() {
  RECT area{};
  GetClientRect(Handle(), &area);
  SendMessageW(toolBar_, TB_AUTOSIZE, 0, 0);
  SendMessageW(status_, WM_SIZE, 0, 0);
  RECT bar{}, status{};
  GetWindowRect(toolBar_, &bar);
  GetWindowRect(status_, &status);
  const int treeWidth = ui::ScaledFor(Handle(), kTreeWidth);
  const int captionHeight = ui::ScaledFor(Handle(), kCaptionHeight);
  const int top = bar.bottom - bar.top;
  const int bottom = area.bottom - (status.bottom - status.top);
  MoveWindow(target_, 0, top, area.right, captionHeight, TRUE);
  const int y = top + captionHeight + 2;
  ShowWindow(tree_, treeShown_ ? SW_SHOW : SW_HIDE);
  if (treeShown_) MoveWindow(tree_, 0, y, treeWidth, bottom - y, TRUE);
  const int x = treeShown_ ? treeWidth + 3 : 0;
  MoveWindow(list_, x, y, area.right - x, bottom - y, TRUE);
}

void SchedulerPage::Status(const std::string& text) {
  // The converted text is a temporary, which is enough because SendMessageW returns only after the
  // status bar has handled it.
  SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Utf8ToWide(text).c_str()));
}

// ---- Listing ----

namespace {

// Runs on the job's thread, so it works with the scheduler and the Load alone and leaves windows
// and page members to Loaded. Exceptions from the scheduler end up as text in the Load.
void RunLoad(platform::TaskScheduler& scheduler, SchedulerPage::Load& load) {
  try {
    if (load.target) {
      try {
        scheduler.Connect(*load.target);
      } catch (const std::exception&) {
        // Notes that the connection was what failed, then rethrows so that the outer handler
        // records the reason as for other failures.
        load.connectFailed = true;
        throw;
      }
    }
    // The folders are read after connecting, so they belong to the new target. A plain refresh
    // skips this and keeps the folder it was given.
    if (load.tree) {
      load.folders = scheduler::FolderTree(scheduler);
      // A folder gone meanwhile: the root's tasks are shown instead.
      if (load.folder != "\\" &&
          std::find(load.folders.begin(), load.folders.end(), load.folder) == load.folders.end())
        load.folder = "\\";
    }
    load.computer = scheduler.ConnectedComputer();
  } catch (const std::exception& e) {
    load.failed = true;
    load.error = Reason(e);
    return;
  }
  // A scheduler that cannot list tasks still shows its folders.
  try {
    for (const platform::ScheduledTask& task : scheduler.Tasks(load.folder, load.hidden)) {
      scheduler::TaskRow row = scheduler::RowFor(task, FormatTime);
      // Looked up here because it asks the disk and the shell for each program, which could hold
      // up the window's thread.
      row.image = ImageFor(row.program);
      load.rows.push_back(std::move(row));
    }
  } catch (const std::exception& e) {
    load.tasksError = Reason(e);
  }
}

}  // namespace

void SchedulerPage::StartLoad(bool tree, std::optional<std::string> target,
                              std::string selectFolder) {
  Load load;
  load.generation = ++generation_;
  load.tree = tree;
  load.target = std::move(target);
  load.folder = std::move(selectFolder);
  load.hidden = showHidden_;
  ++pending_;
  if (load.target)
    Status("Connecting to " +
           (load.target->empty() ? std::string("the local computer") : *load.target) + "...");
  else
    Status("Reading the task list...");
  loads_.push_back(std::make_unique<ui::WindowJob<Load>>(
      Handle(), kLoadedMessage,
      // `owned` keeps the page's own scheduler alive for as long as the listing runs.
      [owned = ownedScheduler_, scheduler = scheduler_, load = std::move(load)](
          std::stop_token, const ui::WindowLink&) mutable {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // for the icons
        RunLoad(*scheduler, load);
        if (SUCCEEDED(com)) CoUninitialize();
        return std::move(load);
      }));
}

void SchedulerPage::Loaded() {
  // The listings that have come, in the order they were started.
  std::vector<Load> done;
  std::erase_if(loads_, [&done](const std::unique_ptr<ui::WindowJob<Load>>& job) {
    std::optional<Load> result = job->Take();
    if (result) done.push_back(std::move(*result));
    return result.has_value();
  });
  for (Load& load : done) {
    --pending_;
    if (load.generation != generation_) continue;  // a later listing is on its way
    if (load.failed) {
      if (load.connectFailed) {
        Status("");
        Warn(kAgent, "Could not connect to remote machine \"" + load.target.value_or("") +
                         "\".\r\nError: " + load.error + ".");
      } else {
        ListView_DeleteAllItems(list_);
        rows_.clear();
        UpdateActions();
        Status("Could not read the task list: " + load.error + ".");
      }
      continue;
    }
    if (load.tree) FillTree(load.folders, load.folder);
    folder_ = load.folder;
    FillList(std::move(load.rows), true);
    SetWindowTextW(target_, Utf8ToWide(" Scheduled tasks on " + load.computer).c_str());
    if (!load.tasksError.empty())
      Status("Could not read the task list: " + load.tasksError + ".");
    else
      Status(std::to_string(rows_.size()) + (rows_.size() == 1 ? " task in " : " tasks in ") +
             folder_);
  }
}

// Rebuilds the tree from full paths and selects `select`, or the root when that path is not in the
// list. An empty list leaves the root alone.
void SchedulerPage::FillTree(const std::vector<std::string>& folders, const std::string& select) {
  // Deleting and selecting nodes sends TVN_SELCHANGEDW, which OnMessage would take for a user's
  // click and answer with another listing. The flag makes it ignore those.
  filling_ = true;
  TreeView_DeleteAllItems(tree_);
  std::vector<std::pair<std::string, HTREEITEM>> nodes;
  const auto insert = [&](HTREEITEM parent, const std::string& text) {
    std::wstring caption = Utf8ToWide(text);
    TVINSERTSTRUCTW item{};
    item.hParent = parent;
    item.hInsertAfter = TVI_SORT;
    item.item.mask = TVIF_TEXT;
    item.item.pszText = caption.data();
    return TreeView_InsertItem(tree_, &item);
  };
  HTREEITEM root = insert(TVI_ROOT, "\\");
  nodes.emplace_back("\\", root);
  for (const std::string& path : folders) {  // parents come before their children
    const std::string parent = scheduler::ParentFolderPath(path);
    // A folder whose parent is not among the nodes goes under the root, so it is still shown.
    HTREEITEM parentNode = root;
    for (const auto& [known, node] : nodes)
      if (known == parent) parentNode = node;
    // For "\A\B" the parent is looked up by its full path and the node shows just "B", the part
    // after the last backslash. The full path stays in `nodes` for finding parents and the
    // selection.
    nodes.emplace_back(path, insert(parentNode, path.substr(path.find_last_of('\\') + 1)));
  }
  HTREEITEM selected = root;
  // A second pass, because a node can be expanded only once it has children.
  for (const auto& [path, node] : nodes) {
    TreeView_Expand(tree_, node, TVE_EXPAND);
    if (path == select) selected = node;
  }
  TreeView_SelectItem(tree_, selected);
  TreeView_EnsureVisible(tree_, selected);
  filling_ = false;
}

// Replaces the rows and the items together. They must match, because each item's lParam is an
// index into rows_.
void SchedulerPage::FillList(std::vector<scheduler::TaskRow> rows, bool byName) {
  rows_ = std::move(rows);
  if (byName) scheduler::SortRows(rows_, scheduler::kName, false, LocaleCompare);
  // Drawing is off while the items go in, so a long list does not flicker. Switching it on again
  // does not repaint by itself, hence the InvalidateRect at the end.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    std::wstring name = Utf8ToWide(rows_[i].texts[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = static_cast<int>(i);
    item.pszText = name.data();
    // The link from an item back to its row; Selected and DeleteTasks read it.
    item.lParam = static_cast<LPARAM>(i);
    item.iImage = rows_[i].image;
    const int at = ListView_InsertItem(list_, &item);
    for (int column = 1; column < scheduler::kColumnCount; ++column) {
      std::wstring text = Utf8ToWide(rows_[i].texts[static_cast<std::size_t>(column)]);
      ListView_SetItemText(list_, at, column, text.data());
    }
  }
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
  UpdateActions();
}

// The header's mark (the sort arrow) on one column at most.
void SchedulerPage::ShowMark(int column, bool on) {
  HWND header = ListView_GetHeader(list_);
  for (int i = 0; i < scheduler::kColumnCount; ++i) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    Header_GetItem(header, i, &item);
    // Both arrows are cleared on each column first, so the mark leaves the old column when another
    // is clicked.
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (i == column && on) item.fmt |= HDF_SORTDOWN;
    Header_SetItem(header, i, &item);
  }
}

// Sorts on a header click. The rows are sorted and the list is filled anew, so the selection has
// to be carried over by hand.
void SchedulerPage::SortBy(int column) {
  const scheduler::SortStep step = scheduler::ClickColumn(sort_, column);
  ShowMark(step.column, step.headerMark);
  // Sorted as the rows, then the items follow: each item's data is its row.
  std::vector<std::string> selectedNames;
  // Remembered by name, because the row indexes mean something else after sorting.
  for (int i : Selected()) selectedNames.push_back(rows_[static_cast<std::size_t>(i)].texts[0]);
  std::vector<scheduler::TaskRow> rows = rows_;
  scheduler::SortRows(rows, step.column, step.descending, LocaleCompare);
  FillList(std::move(rows), false);
  // FillList has just inserted the items in row order, so here an item's position is also its row
  // index.
  for (int item = 0; item < ListView_GetItemCount(list_); ++item)
    if (std::find(selectedNames.begin(), selectedNames.end(),
                  rows_[static_cast<std::size_t>(item)].texts[0]) != selectedNames.end())
      ListView_SetItemState(list_, item, LVIS_SELECTED, LVIS_SELECTED);
}

// Returns indexes into rows_, read from each item's lParam, and not positions in the list.
std::vector<int> SchedulerPage::Selected() const {
  std::vector<int> rows;
  for (int item = ListView_GetNextItem(list_, -1, LVNI_SELECTED); item >= 0;
       item = ListView_GetNextItem(list_, item, LVNI_SELECTED)) {
    LVITEMW data{};
    data.mask = LVIF_PARAM;
    data.iItem = item;
    ListView_GetItem(list_, &data);
    rows.push_back(static_cast<int>(data.lParam));
  }
  return rows;
}

// Climbs from the node to the root and puts each text in front of the previous ones: for B below A
// the texts are {"A", "B"}. The root itself gives no texts, and FolderPath makes the path from
// them.
std::string SchedulerPage::NodePath(HTREEITEM node) const {
  std::vector<std::string> texts;
  for (HTREEITEM at = node; at; at = TreeView_GetParent(tree_, at)) {
    if (!TreeView_GetParent(tree_, at)) break;  // the root's own text is not part of a path
    wchar_t text[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = at;
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    TreeView_GetItem(tree_, &item);
    texts.insert(texts.begin(), WideToUtf8(text));
  }
  return scheduler::FolderPath(texts);
}

// Running and deleting take one or more tasks, while the properties dialog edits exactly one.
// Called whenever the selection or the list's contents may have changed.
void SchedulerPage::UpdateActions() {
  const std::size_t selected = Selected().size();
  SendMessageW(toolBar_, TB_ENABLEBUTTON, kRun, selected >= 1);
  SendMessageW(toolBar_, TB_ENABLEBUTTON, kDelete, selected >= 1);
  SendMessageW(toolBar_, TB_ENABLEBUTTON, kProperties, selected == 1);
}

void SchedulerPage::SetView(int id) {
  view_ = id;
  const DWORD style = id == kLargeIcons   ? LVS_ICON
                      : id == kSmallIcons ? LVS_SMALLICON
                      : id == kListView   ? LVS_LIST
                                          : LVS_REPORT;
  const LONG_PTR current = GetWindowLongPtrW(list_, GWL_STYLE);
  // Replaces just the bits that hold the view type; the selection, border and image list styles
  // stay.
  SetWindowLongPtrW(list_, GWL_STYLE, (current & ~LVS_TYPEMASK) | style);
  SHFILEINFOW info{};
  // With SHGFI_SYSICONINDEX the call returns the system image list itself, and the path merely
  // serves to ask for it. The image numbers from ImageFor are indexes into these lists.
  const auto small = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  const auto large = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON));
  ListView_SetImageList(list_, small, LVSIL_SMALL);
  ListView_SetImageList(list_, large, LVSIL_NORMAL);
  ListView_Arrange(list_, LVA_DEFAULT);
}

// ---- Menus ----

std::vector<SchedulerPage::MenuItem> SchedulerPage::ListMenu() {
  UpdateActions();
  const std::size_t selected = Selected().size();
  // With a selection the menu acts on the tasks, without one on the view and the folder. An empty
  // entry has id 0, which PopUp draws as a separator.
  if (selected > 0)
    return {{kRun, "Run"}, {}, {kDelete, "Delete"}, {}, {kProperties, "Properties", selected == 1}};
  return {{kNewTask, "New Task"},
          {},
          {kLargeIcons, "Large Icons", true, view_ == kLargeIcons},
          {kSmallIcons, "Small Icons", true, view_ == kSmallIcons},
          {kListView, "List", true, view_ == kListView},
          {kDetails, "Details", true, view_ == kDetails},
          {},
          {kRefresh, "Refresh"},
          {},
          {kShowHidden, "Show Hidden", true, showHidden_}};
}

std::vector<SchedulerPage::MenuItem> SchedulerPage::TreeMenu() {
  HTREEITEM node = TreeView_GetSelection(tree_);
  // True for a node with a parent. The root has none, so it can be neither deleted nor given a
  // sibling, but it can take a sub-folder.
  const bool below = node && TreeView_GetParent(tree_, node);
  return {{kNewFolder, "New Folder", below},
          {kNewSubFolder, "New sub-folder", node != nullptr},
          {},
          {kDeleteFolder, "Delete", below}};
}

void SchedulerPage::PopUp(const std::vector<MenuItem>& items, POINT at) {
  const platform::win32::unique_hmenu owned(CreatePopupMenu());
  HMENU menu = owned.get();
  for (const MenuItem& item : items) {
    if (item.id == 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuW(menu, MF_STRING | (item.enabled ? 0 : MF_GRAYED) | (item.checked ? MF_CHECKED : 0),
                static_cast<UINT_PTR>(item.id), Utf8ToWide(item.text).c_str());
  }
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x,
                                    at.y, 0, Handle(), nullptr);
  if (chosen) Command(chosen);
}

// ---- Commands ----

void SchedulerPage::Command(int id) {
  switch (id) {
    case kTreeView:
      treeShown_ = !treeShown_;
      SendMessageW(toolBar_, TB_CHECKBUTTON, kTreeView, treeShown_);
      Layout();
      break;
    case kNewTask:
      NewTask();
      break;
    case kRun:
      RunTasks();
      break;
    case kDelete:
      DeleteTasks();
      break;
    case kProperties:
      Properties();
      break;
    case kRefresh:
      StartLoad(false, std::nullopt, folder_);
      break;
    case kTargetPc:
      ChooseTarget(false);
      break;
    case kLocal:
      ChooseTarget(true);
      break;
    case kAdvanced: {
      const Outcome opened = hooks_.openConsole(L"taskschd.msc");
      if (opened.failed) Warn(kAgent, opened.text);
      break;
    }
    case kLargeIcons:
    case kSmallIcons:
    case kListView:
    case kDetails:
      SetView(id);
      break;
    case kShowHidden:
      showHidden_ = !showHidden_;
      StartLoad(false, std::nullopt, folder_);
      break;
    case kNewFolder:
      NewFolder(false);
      break;
    case kNewSubFolder:
      NewFolder(true);
      break;
    case kDeleteFolder:
      DeleteFolder();
      break;
    default:
      break;
  }
}

void SchedulerPage::NewFolder(bool inside) {
  HTREEITEM node = TreeView_GetSelection(tree_);
  if (!node || (!inside && !TreeView_GetParent(tree_, node))) return;
  const std::optional<std::string> name =
      inside ? AskText("Create sub-folder", "Please enter name for new sub-folder:", "New Folder")
             : AskText("Create folder", "Please enter name for new folder:", "New Folder");
  if (!name) return;
  if (const auto problem = scheduler::FolderNameProblem(*name)) {
    Warn(kAgent, "Could not create folder!\r\nError: " + *problem);
    return;
  }
  // "New Folder" makes a sibling of the selected folder, "New sub-folder" a child.
  const std::string base = inside ? NodePath(node) : scheduler::ParentFolderPath(NodePath(node));
  try {
    scheduler_->CreateFolder(scheduler::ChildFolderPath(base, *name));
  } catch (const std::exception& e) {
    Warn(kAgent, "Could not create folder!\r\nError: " + Reason(e) + ".");
    return;
  }
  StartLoad(true, std::nullopt, base);
}

void SchedulerPage::DeleteFolder() {
  HTREEITEM node = TreeView_GetSelection(tree_);
  if (!node || !TreeView_GetParent(tree_, node)) return;
  if (!Confirm("This will delete selected folder! Continue?", ui::Tone::Warning)) return;
  const std::string path = NodePath(node);
  try {
    scheduler_->DeleteFolder(path);
  } catch (const std::exception& e) {
    Warn(kAgent, "Could not delete folder!\r\nError: " + Reason(e) + ".");
    return;
  }
  // The deleted folder cannot stay selected, so the new listing shows its parent.
  StartLoad(true, std::nullopt, scheduler::ParentFolderPath(path));
}

void SchedulerPage::RunTasks() {
  const std::vector<int> selected = Selected();
  if (selected.empty()) return;
  for (int row : selected) {
    const std::string& name = rows_[static_cast<std::size_t>(row)].task.name;
    try {
      scheduler_->RunTask(folder_, name);
    } catch (const std::exception& e) {
      Warn("Corvane", "Could not run the task \"" + name + "\".\r\nError: " + Reason(e) + ".");
    }
  }
  StartLoad(false, std::nullopt, folder_);  // their state shows "Running"
}

void SchedulerPage::DeleteTasks() {
  if (Selected().empty()) return;
  if (!Confirm("Are you sure you want to delete the selected task(s)?", ui::Tone::Warning)) return;
  for (int item = ListView_GetItemCount(list_) - 1; item >= 0; --item) {
    if (!(ListView_GetItemState(list_, item, LVIS_SELECTED) & LVIS_SELECTED)) continue;
    LVITEMW data{};
    data.mask = LVIF_PARAM;
    data.iItem = item;
    ListView_GetItem(list_, &data);
    const std::string& name = rows_[static_cast<std::size_t>(data.lParam)].task.name;
    try {
      scheduler_->DeleteTask(folder_, name);
      ListView_DeleteItem(list_, item);
    } catch (const std::exception& e) {
      // The others are deleted all the same.
      Warn("Corvane",
           "Unable to delete the selected task(s)! Error message:\r\n" + std::string(e.what()));
    }
  }
  UpdateActions();
}

void SchedulerPage::Properties() {
  const std::vector<int> selected = Selected();
  // Also covers a double-click on an empty part of the list, where nothing is selected.
  if (selected.size() != 1) return;
  // A copy and not a reference: a listing that arrives while the dialog is open replaces rows_.
  const std::string name = rows_[static_cast<std::size_t>(selected.front())].task.name;
  // The hook's answer decides whether the list is read again; when it is false the present rows
  // stay.
  if (hooks_.editTask(*scheduler_, folder_, name)) StartLoad(false, std::nullopt, folder_);
}

void SchedulerPage::NewTask() {
  if (hooks_.newTask(*scheduler_, folder_)) StartLoad(false, std::nullopt, folder_);
}

void SchedulerPage::ChooseTarget(bool local) {
  if (local) {
    StartLoad(true, std::string(), "\\");
    return;
  }
  const std::string text =
      "Select a Target Computer for the Task Scheduler.\r\nNote: You must have administartive "
      "rights on it!";
  // The network's own chooser; where the system cannot show it, the name is typed.
  const ui::ComputerChoice choice = Dialogs().ChooseComputer(Owner(), text);
  std::optional<std::string> name;
  switch (choice.outcome) {
    case ui::ComputerChoice::Outcome::Chosen:
      name = choice.name;
      break;
    case ui::ComputerChoice::Outcome::Cancelled:
      return;  // the target stays
    case ui::ComputerChoice::Outcome::Unavailable:
      name = AskText("Target Computer", text, "");
      break;
  }
  if (!name) return;
  std::string computer = *name;
  computer.erase(0, computer.find_first_not_of("\\ "));  // "\\PC" and "PC" are the same
  while (!computer.empty() && computer.back() == ' ') computer.pop_back();
  if (computer.empty()) return;
  StartLoad(true, computer, "\\");
}

// ---- Messages ----

void SchedulerPage::Warn(const std::string& title, const std::string& text) {
  Dialogs().Show(Owner(), ui::Notice{text, ui::Tone::Warning, Utf8ToWide(title), L""});
}

std::optional<std::string> SchedulerPage::AskText(const std::string& caption,
                                                  const std::string& text,
                                                  const std::string& proposed) {
  return Dialogs().AskText(Owner(), ui::TextRequest{caption, text, proposed, false});
}

bool SchedulerPage::OnCommand(int id, int code) {
  if ((code == 0 || code == BN_CLICKED) && id >= kTreeView && id <= kDeleteFolder) {
    Command(id);
    return true;
  }
  return false;
}

std::optional<INT_PTR> SchedulerPage::OnNotify(const NMHDR& header) {
  if (header.code == TTN_GETDISPINFOW) {
    auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
    for (const Button& b : kButtons)
      if (static_cast<int>(info.hdr.idFrom) == b.id) info.lpszText = const_cast<wchar_t*>(b.hint);
    return 0;
  }
  if (header.hwndFrom == toolBar_) {
    if (header.code == TBN_HOTITEMCHANGE) {
      const auto& hot = reinterpret_cast<const NMTBHOTITEM&>(header);
      if (hot.dwFlags & HICF_LEAVING) return std::nullopt;
      for (const Button& b : kButtons)
        if (hot.idNew == b.id) Status(b.statusHint);
      return std::nullopt;
    }
    if (header.code == TBN_DROPDOWN) {
      const auto& drop = reinterpret_cast<const NMTOOLBARW&>(header);
      RECT rect{};
      SendMessageW(toolBar_, TB_GETRECT, drop.iItem, reinterpret_cast<LPARAM>(&rect));
      POINT at{rect.left, rect.bottom};
      ClientToScreen(toolBar_, &at);
      PopUp({{kTargetPc, "Target"}, {}, {kLocal, "Local"}}, at);
      return TBDDRET_DEFAULT;
    }
    return std::nullopt;
  }
  if (header.hwndFrom == tree_ && header.code == TVN_SELCHANGEDW) {
    if (filling_) return 0;
    const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
    if (!change.itemNew.hItem) return 0;
    folder_ = NodePath(change.itemNew.hItem);
    StartLoad(false, std::nullopt, folder_);
    return 0;
  }
  if (header.hwndFrom == list_) {
    switch (header.code) {
      case LVN_ITEMCHANGED:
        UpdateActions();
        return 0;
      case LVN_COLUMNCLICK:
        SortBy(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        return 0;
      case NM_DBLCLK:
        Properties();
        return 0;
      default:
        break;
    }
  }
  return std::nullopt;
}

INT_PTR SchedulerPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kLoadedMessage:
      Loaded();
      return TRUE;
    case WM_SHOWWINDOW:
      // The first look at the page lists; a settings window opened for another page asks
      // the scheduler nothing.
      if (wParam && generation_ == 0) StartLoad(true, std::nullopt, "\\");
      break;
    case WM_SIZE:
      Layout();
      return TRUE;
    case WM_SETCURSOR: {
      const auto over = reinterpret_cast<HWND>(wParam);
      if (over == tree_) Status("Use the right mouse button to manage directories and folders.");
      if (over == list_) Status("You can double-click on the item to manage the advanced options.");
      break;
    }
    case WM_CONTEXTMENU: {
      const auto window = reinterpret_cast<HWND>(wParam);
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const bool keyboard = lParam == -1;
      if (keyboard) GetCursorPos(&at);
      if (window == tree_) {
        if (!keyboard) {
          TVHITTESTINFO hit{};
          hit.pt = at;
          ScreenToClient(tree_, &hit.pt);
          if (HTREEITEM node = TreeView_HitTest(tree_, &hit)) TreeView_SelectItem(tree_, node);
        }
        PopUp(TreeMenu(), at);
        return TRUE;
      }
      if (window == list_) {
        PopUp(ListMenu(), at);
        return TRUE;
      }
      break;
    }
    default:
      break;
  }
  return SettingsPage::OnMessage(message, wParam, lParam);
}

}  // namespace corvane::settings
