#include "ui/Form.win32.h"

#include <stdexcept>

namespace corvane::ui {
namespace {
constexpr WORD kComboAtom = 0x0085, kListBoxAtom = 0x0083;
}

Form::Form(short width, short height, const std::wstring& title, DWORD style, DWORD exStyle)
    : template_(style, exStyle, width, height, title) {}

Form Form::ChildPage(short width, short height) {
  // DS_CONTROL and WS_EX_CONTROLPARENT let Tab move between the page's controls and those of the
  // dialog around it.
  Form page(DialogTemplate(WS_CHILD | DS_CONTROL | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, width,
                           height, L""));
  // Must be cleared before the first control, as each adding call reads it at once.
  page.clip_ = 0;
  return page;
}

Form Form::InFont(short width, short height, const std::wstring& title, const std::wstring& font,
                  WORD pointSize) {
  return Form(DialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0,
                             width, height, title, font, pointSize));
}

// The control is already in the template when this throws, so the form is then to be discarded.
// Ids must fit 16 bits: the template stores a WORD, the page list the full int.
void Form::File(int id) {
  if (!ids_.insert(id).second)
    throw std::logic_error("Two controls of a dialog share the id " + std::to_string(id));
  pages_[page_].push_back(id);
}

void Form::Label(const std::wstring& text, short x, short y, short w, short h, int id,
                 DWORD style) {
  id = LabelId(id);
  template_.Add(DialogTemplate::kStatic, text, static_cast<WORD>(id), x, y, w, h,
                WS_VISIBLE | clip_ | style);
  File(id);
}

void Form::Edit(int id, short x, short y, short w, short h, DWORD style, DWORD exStyle) {
  template_.Add(DialogTemplate::kEdit, L"", static_cast<WORD>(id), x, y, w, h,
                WS_VISIBLE | clip_ | WS_TABSTOP | style, exStyle);
  File(id);
}

void Form::Check(int id, const std::wstring& text, short x, short y, short w, short h,
                 DWORD style) {
  // A box taller than the default 10 units wraps its text over several lines.
  template_.Add(DialogTemplate::kButton, text, static_cast<WORD>(id), x, y, w, h,
                WS_VISIBLE | clip_ | WS_TABSTOP | BS_AUTOCHECKBOX |
                    (h > 10 ? BS_MULTILINE : 0) | style);
  File(id);
}

void Form::Radio(int id, const std::wstring& text, short x, short y, short w, bool first, short h) {
  // Only the first button starts a group and takes Tab. Choosing one clears the others up to the
  // next control with WS_GROUP, so the buttons of a set must be added one after another.
  template_.Add(
      DialogTemplate::kButton, text, static_cast<WORD>(id), x, y, w, h,
      WS_VISIBLE | clip_ | BS_AUTORADIOBUTTON | (first ? WS_GROUP | WS_TABSTOP : 0));
  File(id);
}

void Form::Button(int id, const std::wstring& text, short x, short y, short w, short h,
                  DWORD style) {
  template_.Add(DialogTemplate::kButton, text, static_cast<WORD>(id), x, y, w, h,
                WS_VISIBLE | clip_ | WS_TABSTOP | style);
  File(id);
}

void Form::Combo(int id, short x, short y, short w, bool typed, short h) {
  // For a combo box `h` includes the opened list, not just the closed field.
  template_.Add(kComboAtom, L"", static_cast<WORD>(id), x, y, w, h,
                WS_VISIBLE | clip_ | WS_TABSTOP | WS_VSCROLL |
                    (typed ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST));
  File(id);
}

void Form::ListBox(int id, short x, short y, short w, short h) {
  template_.Add(kListBoxAtom, L"", static_cast<WORD>(id), x, y, w, h,
                WS_VISIBLE | clip_ | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY,
                WS_EX_CLIENTEDGE);
  File(id);
}

void Form::Group(const std::wstring& text, short x, short y, short w, short h) {
  const int id = nextLabel_++;
  template_.Add(DialogTemplate::kButton, text, static_cast<WORD>(id), x, y, w, h,
                WS_VISIBLE | BS_GROUPBOX);
  File(id);
}

void Form::Control(const std::wstring& className, int id, short x, short y, short w, short h,
                   DWORD style, DWORD exStyle, const std::wstring& text) {
  // No WS_TABSTOP is added here; a control that Tab should reach needs it in `style`.
  template_.Add(className, text, static_cast<WORD>(id), x, y, w, h,
                WS_VISIBLE | clip_ | style, exStyle);
  File(id);
}

void Form::Place(int id, int left, int top, int width, int height, HFONT font) {
  if (!ids_.contains(id))
    throw std::logic_error("No control of the dialog has the id " + std::to_string(id));
  placed_.push_back(Placed{id, RECT{left, top, left + width, top + height}, font});
}

}  // namespace corvane::ui
