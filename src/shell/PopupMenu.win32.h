#pragma once
// A Win32 pop-up menu built from a menu model for one opening: captions, separators, submenus,
// glyphs from the image list and disabled items. Command ids lead back to the model's items.
// Owner drawing of the script's menu settings is not done here.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <vector>

#include "platform/win32/GdiHandles.win32.h"
#include "script/MenuModel.h"

namespace corvane::shell {

class PopupMenu {
 public:
  // `images` may be null: then no item has a glyph.
  PopupMenu(const PopupMenuModel& model, HIMAGELIST images);
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  HMENU Handle() const { return menu_.get(); }
  // The item a command id stands for; null for 0 (nothing chosen) and unknown ids.
  MenuItem* ItemForCommand(UINT command) const;

  static constexpr UINT kFirstCommand = 1;

  // The glyph of an item that has one: its item data is the model's item.
  static MenuItem* ItemOfGlyph(ULONG_PTR itemData);
  // WM_MEASUREITEM and WM_DRAWITEM of the owner window for the glyphs; false when the message
  // is not about a glyph of ours.
  static bool MeasureGlyph(MEASUREITEMSTRUCT& measure, HIMAGELIST images);
  static bool DrawGlyph(const DRAWITEMSTRUCT& draw, HIMAGELIST images);

 private:
  void Fill(HMENU menu, const MenuItem& parent);
  bool HasGlyph(int imageIndex) const;

  platform::win32::unique_hmenu menu_;  // its submenus go with it
  HIMAGELIST images_ = nullptr;
  std::vector<MenuItem*> commands_;  // commands_[id - kFirstCommand]
};

// Whether the menu shows an item as selectable: as the last pop-up refresh left it; a service
// submenu without items has nothing to choose.
bool MenuItemEnabled(const MenuItem& item);

}  // namespace corvane::shell
