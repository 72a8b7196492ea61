/*
 * Makes dialogs from a form's template and turns their window messages into calls of the
 * overridable handlers. Run and Create hand the object over as the creation parameter and fill in
 * the pages, the boxes and the modal flag first, because WM_INITDIALOG reaches Dispatch before the
 * system call returns. From that message on hwnd_ is set, and the control helpers work through it.
 * Run clears it for a modal dialog; a modeless one clears it at WM_NCDESTROY.
 */
#include "ui/Dialog.win32.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <stdexcept>
#include <string>

#include "core/AsciiText.h"
#include "platform/win32/Win32Util.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::ui {

namespace w = platform::win32;

struct DialogAccess {
  static DLGPROC Procedure() { return &DialogProcedure<&Dialog::Dispatch>; }
};

namespace {

// Frames (group boxes, the tab control) go beneath the controls they hold; the controls clip
// their siblings, so a frame never paints over them.
void PutFramesBeneath(HWND dialog) {
  // Gathered before any is moved: a change of order during the GW_HWNDNEXT walk could skip
  // children or meet a frame twice.
  std::vector<HWND> frames;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    // The button type is a number in the low style bits, not a flag, so it is masked and compared
    // whole.
    if (std::wstring(cls) == WC_TABCONTROLW ||
        (std::wstring(cls) == L"Button" && (style & BS_TYPEMASK) == BS_GROUPBOX))
      frames.push_back(child);
  }
  for (HWND frame : frames)
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

Dialog::~Dialog() {
  if (hwnd_ == nullptr || modal_) return;
  keys_.reset();
  // The derived parts are gone: the dialog's last messages must not reach them.
  SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
  DestroyWindow(std::exchange(hwnd_, nullptr));
}

INT_PTR Dialog::Run(HWND owner, Form& form, SystemDialogs& dialogs) {
  if (hwnd_) throw std::logic_error("the dialog is already there");
  pages_ = form.Pages();
  dialogs_ = &dialogs;
  modal_ = true;
  const INT_PTR result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), form.Get(), owner,
                              DialogAccess::Procedure(), reinterpret_cast<LPARAM>(this));
  hwnd_ = nullptr;
  modal_ = false;
  return result;
}

void Dialog::Create(HWND parent, Form& form, SystemDialogs& dialogs) {
  if (hwnd_) throw std::logic_error("the dialog is already there");
  pages_ = form.Pages();
  dialogs_ = &dialogs;
  modal_ = false;
  HWND made = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), form.Get(), parent,
                                         DialogAccess::Procedure(), reinterpret_cast<LPARAM>(this));
  w::ThrowLastErrorIfNull(made);
  if ((GetWindowLongPtrW(made, GWL_STYLE) & WS_CHILD) == 0) keys_ = MessageLoop::AddDialog(made);
}

void Dialog::Destroy() noexcept {
  if (hwnd_ == nullptr) return;
  // EndDialog only marks the dialog to end, and Run returns IDCANCEL later. DestroyWindow sends
  // the last messages before it returns, so OnDestroyed may have let this object go: touch no
  // member afterwards.
  if (modal_)
    EndDialog(hwnd_, IDCANCEL);
  else
    DestroyWindow(hwnd_);
}

void Dialog::OnHandlerError(const std::exception& error) noexcept {
  if (dialogs_ == nullptr) {
    ReportHandlerError(hwnd_, &error);
    return;
  }
  // Building or showing the box may itself throw, which would end the program in a noexcept
  // function.
  try {
    Error(error.what());
  } catch (...) {
    ReportHandlerError(hwnd_, &error);
  }
}

INT_PTR Dialog::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      hwnd_ = hwnd;
      if (modal_) PutFramesBeneath(hwnd);
      OnInit();
      return TRUE;
    case WM_COMMAND:
      // The handler comes first, so returning true for IDCANCEL keeps a modal dialog open.
      if (OnCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
      if (modal_ && LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY:
      if (auto answer = OnNotify(*reinterpret_cast<const NMHDR*>(lParam))) {
        // A dialog procedure's return value only says that the message was handled; the answer
        // itself travels in DWLP_MSGRESULT. An answer of 0 still counts as one.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, *answer);
        return TRUE;
      }
      return OnMessage(message, wParam, lParam);
    case WM_CLOSE:
      if (modal_) return OnMessage(message, wParam, lParam);
      OnClose();
      return TRUE;
    case WM_NCDESTROY: {
      const INT_PTR result = OnMessage(message, wParam, lParam);
      if (!modal_) {
        keys_.reset();
        hwnd_ = nullptr;
        // Comes last, since the object may be gone afterwards; only the local result is used from
        // here.
        OnDestroyed();
      }
      return result;
    }
    default:
      return OnMessage(message, wParam, lParam);
  }
}

std::string Dialog::Text(int id) const {
  HWND item = Item(id);
  const int length = GetWindowTextLengthW(item);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // The reported length can exceed the real one, so the text is cut to the count copied, which
  // also drops the place for the terminating zero.
  text.resize(static_cast<std::size_t>(GetWindowTextW(item, text.data(), length + 1)));
  return w::WideToUtf8(text);
}

void Dialog::SetText(int id, std::string_view text) {
  SetWindowTextW(Item(id), w::Utf8ToWide(text).c_str());
}

bool Dialog::Checked(int id) const {
  return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Dialog::SetChecked(int id, bool on) {
  SendMessageW(Item(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Dialog::Enable(int id, bool on) { EnableWindow(Item(id), on); }
void Dialog::Show(int id, bool on) { ShowWindow(Item(id), on ? SW_SHOW : SW_HIDE); }

void Dialog::ShowPage(int page, bool on) {
  const auto found = pages_.find(page);
  if (found == pages_.end()) return;
  for (int id : found->second) Show(id, on);
}

void Dialog::Fill(int id, const std::vector<std::string>& items) {
  SendMessageW(Item(id), CB_RESETCONTENT, 0, 0);
  for (const auto& item : items)
    SendMessageW(Item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w::Utf8ToWide(item).c_str()));
}

int Dialog::Selected(int id) const {
  return static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
}

void Dialog::Select(int id, int index) { SendMessageW(Item(id), CB_SETCURSEL, index, 0); }

std::optional<int> Dialog::Number(int id, int low, int high, const std::string& what) {
  const std::string text = text::Trim(Text(id));
  int value = 0;
  // Six characters at most after trimming: "000042" gives 42, but "0000042" is refused. A sign is
  // no digit, so "-5" fails whatever `low` is.
  bool digits = !text.empty() && text.size() <= 6;
  for (char c : text) {
    if (c < '0' || c > '9')
      digits = false;
    else
      value = value * 10 + (c - '0');
  }
  if (!digits || value < low || value > high) {
    Error(what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
          ".");
    SetFocus(Item(id));
    return std::nullopt;
  }
  return value;
}

void Dialog::Error(const std::string& text) {
  Notice notice;
  notice.text = text;
  notice.tone = Tone::Error;
  notice.title = L"Error";
  dialogs_->Show(hwnd_, notice);
}

bool Dialog::Ask(const std::string& text) {
  Question question;
  question.text = text;
  question.tone = Tone::Warning;
  question.title = L"Confirm";
  // Answer 0 is Yes; any other result counts as a refusal.
  return dialogs_->Ask(hwnd_, question) == 0;
}

}  // namespace corvane::ui
