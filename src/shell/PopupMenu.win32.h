#pragma once
// A Win32 pop-up menu built from a menu model for one opening, every item owner-drawn from the
// menu's look. Each item keeps its caption as its menu string as well, so screen readers and
// the keyboard still find it. Command ids lead back to the model's items.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/GdiHandles.win32.h"
#include "presentation/MenuPainter.win32.h"
#include "script/MenuModel.h"

namespace corvane::shell {

class PopupMenu {
 public:
  // `images` may be null: then no item has a glyph.
  PopupMenu(const PopupMenuModel& model, HIMAGELIST images, presentation::MenuLook look,
            presentation::MenuStyleRules rules);
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  HMENU Handle() const { return menu_.get(); }
  // The item a command id stands for; null for 0 (nothing chosen) and unknown ids.
  MenuItem* ItemForCommand(UINT command) const;

  static constexpr UINT kFirstCommand = 1;

  // WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR of the owner window; false or nothing when the
  // message is not about an item of this menu. They do not throw: what goes wrong is kept in
  // Problems() for the box after the menu has closed.
  bool Measure(MEASUREITEMSTRUCT& measure) noexcept;
  bool Draw(const DRAWITEMSTRUCT& draw) noexcept;
  std::optional<LRESULT> MenuChar(wchar_t key, HMENU menu) const noexcept;

  // A highlighted item matched by a message entry.
  std::function<void(MenuItem&, const presentation::PendingMessage&)> OnMessageItem;
  const std::vector<std::string>& Problems() const { return problems_; }
  const presentation::MenuLook& Look() const { return look_; }
  // The image the item at that position draws; -1 for none or an item of another menu.
  int GlyphAt(HMENU menu, int position) const;

 private:
  struct Record {
    MenuItem* item = nullptr;
    std::string shown;  // the caption as the menu shows it (automatic hot keys added)
    HMENU parent = nullptr;
    HMENU submenu = nullptr;
    bool topLevel = false;
    int height = 0;  // as measured
  };

  void Fill(HMENU menu, const MenuItem& parent, bool topLevel);
  bool HasGlyph(int imageIndex) const;
  Record* RecordOf(ULONG_PTR data) const;
  presentation::ItemView ViewOf(const Record& record, UINT state) const;
  void Highlighted(Record& record);
  void DrawRecord(Record& record, const DRAWITEMSTRUCT& draw);

  platform::win32::unique_hmenu menu_;  // its submenus go with it
  HIMAGELIST images_ = nullptr;
  presentation::MenuLook look_;
  presentation::MenuStyleRules rules_;
  std::vector<MenuItem*> commands_;  // commands_[id - kFirstCommand]
  std::vector<std::unique_ptr<Record>> records_;
  std::map<HMENU, std::vector<Record*>> levels_;
  std::unique_ptr<presentation::GdiPainter> painter_;
  std::vector<std::string> problems_;
};

// Whether the menu shows an item as selectable: as the last pop-up refresh left it; a service
// submenu without items has nothing to choose.
bool MenuItemEnabled(const MenuItem& item);

}  // namespace corvane::shell
