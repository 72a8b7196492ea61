#include "ui/DialogTemplate.win32.h"

namespace corvane::ui {

namespace {

void PutDWord(std::vector<WORD>& data, DWORD value) {
  data.push_back(LOWORD(value));
  data.push_back(HIWORD(value));
}

}  // namespace

DialogTemplate::DialogTemplate(DWORD style, DWORD exStyle, short width, short height,
                               const std::wstring& title, const std::wstring& font,
                               WORD pointSize) {
  // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy; then menu, class, title, font.
  PutDWord(data_, style | DS_SETFONT);
  PutDWord(data_, exStyle);
  countAt_ = data_.size();
  Word(0);
  Word(0);
  Word(0);
  Word(static_cast<WORD>(width));
  Word(static_cast<WORD>(height));
  Word(0);  // no menu
  Word(0);  // the predefined dialog class
  Text(title);
  Word(pointSize);
  Text(font);
}

void DialogTemplate::Text(const std::wstring& text) {
  for (wchar_t c : text) Word(static_cast<WORD>(c));
  Word(0);
}

void DialogTemplate::Align() {
  // Items start on a DWORD boundary; the vector's storage is DWORD-aligned from its start.
  if (data_.size() % 2) Word(0);
}

void DialogTemplate::Item(short x, short y, short width, short height, WORD id, DWORD style,
                          DWORD exStyle) {
  Align();
  PutDWord(data_, style | WS_CHILD);
  PutDWord(data_, exStyle);
  Word(static_cast<WORD>(x));
  Word(static_cast<WORD>(y));
  Word(static_cast<WORD>(width));
  Word(static_cast<WORD>(height));
  Word(id);
  ++data_[countAt_];
}

void DialogTemplate::Add(WORD atom, const std::wstring& text, WORD id, short x, short y,
                         short width, short height, DWORD style, DWORD exStyle) {
  Item(x, y, width, height, id, style, exStyle);
  Word(0xFFFF);
  Word(atom);
  Text(text);
  Word(0);  // no creation data
}

void DialogTemplate::Add(const std::wstring& className, const std::wstring& text, WORD id, short x,
                         short y, short width, short height, DWORD style, DWORD exStyle) {
  Item(x, y, width, height, id, style, exStyle);
  Text(className);
  Text(text);
  Word(0);
}

const DLGTEMPLATE* DialogTemplate::Get() {
  return reinterpret_cast<const DLGTEMPLATE*>(data_.data());
}

}  // namespace corvane::ui
