#pragma once
// What the task editors share: a modal dialog whose template is built in memory with pages of
// controls shown and hidden together, and the helpers their pages use to read and set controls.
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/TaskDurations.h"
#include "scheduler/TaskEditing.h"
#include "ui/Form.win32.h"
#include "ui/SystemDialogs.win32.h"

namespace corvane::scheduler::editor {

using ui::Form;
using ui::kAlways;

// A modal dialog over a Form. Exceptions thrown by the handlers are shown, never passed through
// the system's dialog code. Its boxes (errors, questions) go through `dialogs`, and so do those
// of the dialogs it opens.
class Dialog {
 public:
  virtual ~Dialog() = default;
  INT_PTR Run(HWND owner, Form& form, ui::SystemDialogs& dialogs);

 protected:
  virtual void Init() {}
  // A WM_COMMAND from a control; true when handled.
  virtual bool Command(int /*id*/, int /*code*/) { return false; }
  virtual INT_PTR Message(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }

  HWND Handle() const { return hwnd_; }
  ui::SystemDialogs& Dialogs() const { return *dialogs_; }
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  std::string Text(int id) const;
  void SetText(int id, std::string_view text);
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  void Enable(int id, bool on);
  void Show(int id, bool on);
  void ShowPage(int page, bool on);
  void Fill(int id, const std::vector<std::string>& items);
  void Fill(int id, const DurationList& list);
  int Selected(int id) const;  // combo box; -1 for none
  void Select(int id, int index);
  void Error(const std::string& text);
  bool Ask(const std::string& text);  // a Yes/No warning
  // A duration list's text as an ISO value; nullopt after telling the user what is wrong.
  std::optional<std::string> Duration(int id, const DurationList& list);
  // A whole number from `low` to `high`; nullopt after telling the user what is wrong.
  std::optional<int> Number(int id, int low, int high, const std::string& what);
  SYSTEMTIME Picker(int id) const;
  void SetPicker(int id, const SYSTEMTIME& time);

 private:
  // Every message of the dialog; what a handler throws is shown by Error.
  INT_PTR Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
  ui::SystemDialogs* dialogs_ = nullptr;
  const std::map<int, std::vector<int>>* pages_ = nullptr;
};

// Keeps `field` as it was when it already says the same length of time, so that an untouched
// list does not rewrite "PT24H" as "P1D"; an empty ISO value removes it.
void StoreDuration(std::optional<std::string>& field, const std::string& iso);
// Keeps a missing flag missing when the box shows the scheduler's default for it.
void StoreFlag(std::optional<bool>& field, bool value, bool defaultValue);

Boundary BoundaryFromPickers(const SYSTEMTIME& date, const SYSTEMTIME& time, std::string zone);
SYSTEMTIME SystemTimeOf(const Boundary& boundary);
Boundary NowBoundary();

bool SameNoCase(std::string_view a, std::string_view b);

// The common controls the editors use (pickers, tabs, lists).
void InitEditorControls();

// A masked password prompt; nullopt when cancelled.
std::optional<std::string> AskPassword(HWND owner, ui::SystemDialogs& dialogs,
                                       const std::string& account);

// The selection dialog over months, days of the month, weeks of the month or week days.
std::optional<std::uint32_t> SelectItems(HWND owner, ui::SystemDialogs& dialogs, SelectionKind kind,
                                         std::uint32_t selection);

}  // namespace corvane::scheduler::editor
