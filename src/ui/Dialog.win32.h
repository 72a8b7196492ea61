#pragma once
// The one way the program makes a dialog: a template laid out with Form, an object behind it
// with named handlers, and typed helpers to read and set its controls. A dialog runs modal
// (Run) or modeless (Create: its keys then come through the thread's MessageLoop). Boxes it
// shows go through SystemDialogs, and so do those of the dialogs it opens; what a handler
// throws is shown there too.
// clang-format off
#include <windows.h>
// clang-format on

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/GdiHandles.win32.h"
#include "ui/Form.win32.h"
#include "ui/MessageLoop.win32.h"
#include "ui/SystemDialogs.win32.h"

namespace corvane::ui {

class Dialog {
 public:
  Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  // A modeless dialog still there goes with its object (its last messages no longer reach it).
  virtual ~Dialog();

  // Runs the dialog modally over `owner`; EndDialog's result (IDOK, IDCANCEL …), or -1 when
  // the system could not make it. What Init throws is shown and the dialog goes on.
  INT_PTR Run(HWND owner, Form& form, SystemDialogs& dialogs);
  // Makes the dialog modeless: a top-level one (WS_POPUP) gets its keys through the thread's
  // message loop; a child one (a page) through its top-level window's.
  void Create(HWND parent, Form& form, SystemDialogs& dialogs);
  // Destroys a modeless dialog now; the object stays.
  void Destroy() noexcept;

  HWND Handle() const noexcept { return hwnd_; }
  SystemDialogs& Dialogs() const { return *dialogs_; }

  // What escaped a handler: an error box through SystemDialogs (the error box over the dialog
  // before it has them). Public only so that the dialog procedure can reach it.
  virtual void OnHandlerError(const std::exception& error) noexcept;

 protected:
  // WM_INITDIALOG: the controls are there.
  virtual void OnInit() {}
  // WM_COMMAND from a control or a key; false: not handled (IDCANCEL then closes a modal dialog).
  virtual bool OnCommand(int /*id*/, int /*code*/) { return false; }
  // WM_NOTIFY; nothing sends it on to OnMessage.
  virtual std::optional<INT_PTR> OnNotify(const NMHDR& /*header*/) { return std::nullopt; }
  // WM_CLOSE of a modeless dialog: it goes by default (a modal one sends IDCANCEL itself).
  virtual void OnClose() { Destroy(); }
  // After a modeless dialog's last message; the owner may let the object go here.
  virtual void OnDestroyed() {}
  // Every other message: a dialog procedure's answer (FALSE: the dialog manager's default).
  virtual INT_PTR OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return FALSE;
  }

  bool Modal() const noexcept { return modal_; }
  // Puts the focus on a control; called from OnInit, the dialog manager then leaves it there
  // (instead of on the first control, its text selected).
  void Focus(int id);
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  // Text: the control's text as UTF-8.
  std::string Text(int id) const;
  void SetText(int id, std::string_view text);
  // Check: check boxes and radio buttons.
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  void Enable(int id, bool on);
  void Show(int id, bool on);
  // Shows or hides every control the form filed under `page`.
  void ShowPage(int page, bool on);
  // Choice: a combo box's entries and its selection (-1 for none).
  void Fill(int id, const std::vector<std::string>& items);
  int Selected(int id) const;
  void Select(int id, int index);
  // Number: a whole number from `low` to `high`; nullopt after telling the user what is wrong
  // ("<what> must be a number from <low> to <high>.") and putting the focus on the control.
  std::optional<int> Number(int id, int low, int high, const std::string& what);
  // An error box, and a Yes/No warning (true for Yes), over the dialog.
  void Error(const std::string& text);
  bool Ask(const std::string& text);

 private:
  friend struct DialogAccess;
  INT_PTR Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void TakeForm(const Form& form);
  void PlaceControls();

  HWND hwnd_ = nullptr;
  bool modal_ = false;
  SystemDialogs* dialogs_ = nullptr;
  std::map<int, std::vector<int>> pages_;
  std::vector<Form::Placed> placed_;
  std::optional<SIZE> client_;
  bool focused_ = false;
  std::optional<MessageLoop::Entry> keys_;
};

}  // namespace corvane::ui
