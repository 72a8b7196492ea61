#pragma once
// The one way a dialog or a page is laid out: typed controls in dialog units (so that the system
// scales them with the font and the monitor's DPI), filed under the page of the form they
// belong to, over a template built in memory.
// clang-format off
#include <windows.h>
// clang-format on

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/DialogTemplate.win32.h"

namespace corvane::ui {

inline constexpr int kAlways = -1;  // a control on no page: always shown

// A template under construction; every control is filed under the page set by Page().
class Form {
 public:
  // A dialog with its caption; a window of its own (a modeless frame) gives its styles.
  static constexpr DWORD kDialogStyle =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  Form(short width, short height, const std::wstring& title, DWORD style = kDialogStyle,
       DWORD exStyle = 0);
  // A page inside another window (a tab of the settings window): a child dialog. Its controls
  // do not clip their siblings, so that a group box laid out before the controls it frames
  // (and so above them) leaves them visible; a dialog's controls do, as its pages of controls
  // share their places and only one of them shows.
  static Form ChildPage(short width, short height);
  // A modal dialog in a font of its own (its dialog units follow that font).
  static Form InFont(short width, short height, const std::wstring& title,
                     const std::wstring& font, WORD pointSize);

  void Page(int page) { page_ = page; }
  // A label without an id gets one of its own, so that it hides with its page.
  void Label(const std::wstring& text, short x, short y, short w, short h = 9, int id = 0,
             DWORD style = SS_LEFT);
  // `exStyle`: the sunken edge, or 0 with WS_BORDER in `style` for a flat one.
  void Edit(int id, short x, short y, short w, short h = 12, DWORD style = ES_AUTOHSCROLL,
            DWORD exStyle = WS_EX_CLIENTEDGE);
  void Check(int id, const std::wstring& text, short x, short y, short w, short h = 10,
             DWORD style = 0);
  void Radio(int id, const std::wstring& text, short x, short y, short w, bool first, short h = 10);
  void Button(int id, const std::wstring& text, short x, short y, short w, short h = 14,
              DWORD style = BS_PUSHBUTTON);
  void Combo(int id, short x, short y, short w, bool typed, short h = 120);
  void ListBox(int id, short x, short y, short w, short h);
  void Group(const std::wstring& text, short x, short y, short w, short h);
  // A control of another class (a list view, a spin, a rich edit), with its own styles.
  void Control(const std::wstring& className, int id, short x, short y, short w, short h,
               DWORD style, DWORD exStyle = 0, const std::wstring& text = L"");
  // For a dialog laid out from text measured at run time (a font chosen then, a label wrapped
  // to its width) rather than in dialog units: when the dialog starts, before its OnInit, the
  // control `id` moves to its box in pixels of the client area and takes `font` (none: the
  // dialog's), and the client area takes the size given to Client, the dialog centred on the
  // screen. The fonts must outlive the dialog.
  struct Placed {
    int id = 0;
    RECT box{};  // left, top, right, bottom
    HFONT font = nullptr;
  };
  void Place(int id, int left, int top, int width, int height, HFONT font = nullptr);
  void Client(int width, int height) { client_ = SIZE{width, height}; }
  const std::vector<Placed>& Placements() const { return placed_; }
  const std::optional<SIZE>& ClientSize() const { return client_; }

  const DLGTEMPLATE* Get() { return template_.Get(); }
  // The ids on each page (labels get ids of their own, so that they hide with their page).
  const std::map<int, std::vector<int>>& Pages() const { return pages_; }

 private:
  explicit Form(DialogTemplate layout) : template_(std::move(layout)) {}
  // Two controls with one id would leave one of them out of reach of its page's code.
  void File(int id);
  int LabelId(int id) { return id ? id : nextLabel_++; }

  DialogTemplate template_;
  DWORD clip_ = WS_CLIPSIBLINGS;
  int page_ = kAlways;
  int nextLabel_ = 8000;
  std::map<int, std::vector<int>> pages_;
  std::set<int> ids_;
  std::vector<Placed> placed_;
  std::optional<SIZE> client_;
};

}  // namespace corvane::ui
