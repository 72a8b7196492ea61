#include "scheduler/editors/EditorDialog.win32.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <commdlg.h>
// clang-format on

#include <cctype>
#include <exception>
#include <stdexcept>

#include "core/AsciiText.h"
#include "platform/win32/Win32Util.win32.h"
#include "scheduler/editors/TaskEditors.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::scheduler::editor {

namespace w = platform::win32;
using text::Trim;
namespace ids = editor_ids;

void Dialog::Fill(int id, const DurationList& list) {
  std::vector<std::string> items;
  for (auto item : list.items) items.emplace_back(item);
  Fill(id, items);
}

std::optional<std::string> Dialog::Duration(int id, const DurationList& list) {
  try {
    return IsoFromListText(list, Text(id));
  } catch (const EDurationError& e) {
    Error(e.what());
    SetFocus(Item(id));
    return std::nullopt;
  }
}

SYSTEMTIME Dialog::Picker(int id) const {
  SYSTEMTIME time{};
  SendMessageW(Item(id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
  return time;
}

void Dialog::SetPicker(int id, const SYSTEMTIME& time) {
  SendMessageW(Item(id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

Boundary BoundaryFromPickers(const SYSTEMTIME& date, const SYSTEMTIME& time, std::string zone) {
  return Boundary{date.wYear,   date.wMonth,  date.wDay,      time.wHour,
                  time.wMinute, time.wSecond, std::move(zone)};
}

SYSTEMTIME SystemTimeOf(const Boundary& b) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(b.year);
  t.wMonth = static_cast<WORD>(b.month);
  t.wDay = static_cast<WORD>(b.day);
  t.wHour = static_cast<WORD>(b.hour);
  t.wMinute = static_cast<WORD>(b.minute);
  t.wSecond = static_cast<WORD>(b.second);
  return t;
}

Boundary NowBoundary() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return BoundaryFromPickers(now, now, "");
}

void InitEditorControls() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_DATE_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

namespace {

class PasswordDialog : public Dialog {
 public:
  explicit PasswordDialog(std::string account) : account_(std::move(account)) {}
  std::string password;

 protected:
  void OnInit() override {
    SetText(ids::kPasswordEdit - 1, "Enter the password for " + account_ + ":");
    Focus(ids::kPasswordEdit);
  }
  bool OnCommand(int id, int) override {
    if (id != IDOK) return false;
    password = Text(ids::kPasswordEdit);
    EndDialog(Handle(), IDOK);
    return true;
  }

 private:
  std::string account_;
};

class SelectDialog : public Dialog {
 public:
  SelectDialog(SelectionKind kind, std::uint32_t selection) : selection(selection), kind_(kind) {}
  std::uint32_t selection;
  static int Count(SelectionKind kind) {
    switch (kind) {
      case SelectionKind::Months:
        return 12;
      case SelectionKind::DaysOfMonth:
        return 32;
      case SelectionKind::WeeksOfMonth:
        return 5;
      case SelectionKind::DaysOfWeek:
        return 7;
    }
    return 0;
  }

 protected:
  void OnInit() override {
    for (int i = 0; i < Count(kind_); ++i) SetChecked(ids::kSelectFirst + i, selection >> i & 1);
    SyncAll();
  }
  bool OnCommand(int id, int code) override {
    const int count = Count(kind_);
    if (id == ids::kSelectAll && code == BN_CLICKED) {
      for (int i = 0; i < count; ++i) SetChecked(ids::kSelectFirst + i, Checked(ids::kSelectAll));
      return true;
    }
    if (id >= ids::kSelectFirst && id < ids::kSelectFirst + count) {
      SyncAll();
      return true;
    }
    if (id == IDOK) {
      selection = 0;
      for (int i = 0; i < count; ++i)
        if (Checked(ids::kSelectFirst + i)) selection |= 1u << i;
      EndDialog(Handle(), IDOK);
      return true;
    }
    return false;
  }

 private:
  // BM_SETCHECK sends no notification, so "Select all" is set without running its own handler.
  void SyncAll() {
    bool all = true;
    for (int i = 0; i < Count(kind_); ++i) all = all && Checked(ids::kSelectFirst + i);
    SetChecked(ids::kSelectAll, all);
  }
  SelectionKind kind_;
};

}  // namespace

std::optional<std::string> AskPassword(HWND owner, ui::SystemDialogs& dialogs,
                                       const std::string& account) {
  Form form(200, 62, ids::kPasswordCaption);
  form.Label(L"", 7, 7, 186, 9, ids::kPasswordEdit - 1);
  form.Edit(ids::kPasswordEdit, 7, 20, 186, 12, ES_AUTOHSCROLL | ES_PASSWORD);
  form.Button(IDOK, L"OK", 89, 41, 50, 14, BS_DEFPUSHBUTTON);
  form.Button(IDCANCEL, L"Cancel", 143, 41, 50);
  PasswordDialog dialog(account);
  if (dialog.Run(owner, form, dialogs) != IDOK) return std::nullopt;
  return dialog.password;
}

std::optional<std::uint32_t> SelectItems(HWND owner, ui::SystemDialogs& dialogs, SelectionKind kind,
                                         std::uint32_t selection) {
  const int count = SelectDialog::Count(kind);
  const int columns = kind == SelectionKind::DaysOfMonth ? 4 : 1;
  const int rows = (count + columns - 1) / columns;
  const short width = static_cast<short>(columns == 1 ? 120 : 200);
  const short height = static_cast<short>(48 + rows * 12);
  Form form(width, height, ids::kSelectCaption);
  form.Check(ids::kSelectAll, L"Select all", 7, 7, 100);
  for (int i = 0; i < count; ++i) {
    std::wstring name = w::Utf8ToWide(SelectionText(kind, static_cast<std::uint32_t>(1) << i));
    form.Check(ids::kSelectFirst + i, name, static_cast<short>(14 + (i / rows) * 46),
               static_cast<short>(22 + (i % rows) * 12), columns == 1 ? 100 : 44);
  }
  form.Button(IDOK, L"OK", static_cast<short>(width - 110), static_cast<short>(height - 20), 50, 14,
              BS_DEFPUSHBUTTON);
  form.Button(IDCANCEL, L"Cancel", static_cast<short>(width - 57), static_cast<short>(height - 20),
              50);
  SelectDialog dialog(kind, selection);
  if (dialog.Run(owner, form, dialogs) != IDOK) return std::nullopt;
  return dialog.selection;
}

}  // namespace corvane::scheduler::editor
