#pragma once
// A Win32 pop-up menu built from a menu model for one opening: captions, separators, submenus,
// glyphs from the image list and disabled items. Command ids lead back to the model's items.
// Owner drawing of the script's menu settings is not done here.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "script/MenuModel.h"

namespace corvane::shell {

class PopupMenu {
 public:
  // `images` may be null: then no item has a glyph.
  PopupMenu(const PopupMenuModel& model, HIMAGELIST images);
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  HMENU Handle() const { return menu_; }
  // The item a command id stands for; null for 0 (nothing chosen) and unknown ids.
  MenuItem* ItemForCommand(UINT command) const;

  static constexpr UINT kFirstCommand = 1;

 private:
  void Fill(HMENU menu, const MenuItem& parent);
  HBITMAP GlyphBitmap(int imageIndex);

  HMENU menu_ = nullptr;
  HIMAGELIST images_ = nullptr;
  std::vector<MenuItem*> commands_;  // commands_[id - kFirstCommand]
  std::vector<HBITMAP> bitmaps_;
};

// Whether the menu shows an item as selectable: an action item when its action can run now
// (a service action tests the service's state); a service submenu without items has nothing
// to choose.
bool MenuItemEnabled(const MenuItem& item);

}  // namespace corvane::shell
