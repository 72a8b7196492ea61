#pragma once
// A dialog template built in memory, in dialog units: the system scales it with the dialog font
// and the DPI, as it would a resource template, and the pages' controls stay next to the code
// that handles them (the test programs need no resources either).
#include <windows.h>

#include <string>
#include <vector>

namespace corvane::ui {

class DialogTemplate {
 public:
  // Control classes by their predefined atoms.
  static constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;

  DialogTemplate(DWORD style, DWORD exStyle, short width, short height, const std::wstring& title,
                 const std::wstring& font = L"Tahoma", WORD pointSize = 8);
  void Add(WORD atom, const std::wstring& text, WORD id, short x, short y, short width,
           short height, DWORD style, DWORD exStyle = 0);
  void Add(const std::wstring& className, const std::wstring& text, WORD id, short x, short y,
           short width, short height, DWORD style, DWORD exStyle = 0);
  // The template, valid until the next Add.
  const DLGTEMPLATE* Get();

 private:
  void Align();
  void Word(WORD value) { data_.push_back(value); }
  void Text(const std::wstring& text);
  void Item(short x, short y, short width, short height, WORD id, DWORD style, DWORD exStyle);

  std::vector<WORD> data_;
  std::size_t countAt_ = 0;  // where the item count of the header stands
};

}  // namespace corvane::ui
