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
#include "ui/Dialog.win32.h"
#include "ui/Form.win32.h"
#include "ui/SystemDialogs.win32.h"

namespace corvane::scheduler::editor {

using ui::Form;
using ui::kAlways;

// The editors' dialogs: the common dialog, and the readers and setters of the editors' own
// controls (duration lists, date and time pickers).
class Dialog : public ui::Dialog {
 protected:
  using ui::Dialog::Fill;
  void Fill(int id, const DurationList& list);
  // A duration list's text as an ISO value; nullopt after telling the user what is wrong.
  std::optional<std::string> Duration(int id, const DurationList& list);
  SYSTEMTIME Picker(int id) const;
  void SetPicker(int id, const SYSTEMTIME& time);
};

Boundary BoundaryFromPickers(const SYSTEMTIME& date, const SYSTEMTIME& time, std::string zone);
SYSTEMTIME SystemTimeOf(const Boundary& boundary);
Boundary NowBoundary();

// The common controls the editors use (pickers, tabs, lists).
void InitEditorControls();

// A masked password prompt; nullopt when cancelled.
std::optional<std::string> AskPassword(HWND owner, ui::SystemDialogs& dialogs,
                                       const std::string& account);

// The selection dialog over months, days of the month, weeks of the month or week days.
std::optional<std::uint32_t> SelectItems(HWND owner, ui::SystemDialogs& dialogs, SelectionKind kind,
                                         std::uint32_t selection);

}  // namespace corvane::scheduler::editor
