// Glyphs are drawn by the owner window through HBMMENU_CALLBACK: a 32-bit bitmap with alpha is
// drawn without its transparency by Wine's menus, while the image list draws with its mask.
#include "shell/PopupMenu.win32.h"

#include "platform/win32/Win32Util.win32.h"

namespace corvane::shell {

using platform::win32::ThrowLastError;
using platform::win32::ThrowLastErrorIfNull;
using platform::win32::unique_hmenu;
using platform::win32::Utf8ToWide;

bool MenuItemEnabled(const MenuItem& item) {
  if (item.Kind == MenuItemKind::ServiceSubMenu && item.Children.empty()) return false;
  return item.Enabled;
}

PopupMenu::PopupMenu(const PopupMenuModel& model, HIMAGELIST images)
    : menu_(ThrowLastErrorIfNull(CreatePopupMenu())), images_(images) {
  Fill(menu_.get(), model.Root);
  // Glyphs in the check-mark column: the text of every item starts at the same place, and
  // the menu's width counts it (a separate glyph column is not counted in Wine's menus).
  MENUINFO style{};
  style.cbSize = sizeof style;
  style.fMask = MIM_STYLE | MIM_APPLYTOSUBMENUS;
  style.dwStyle = MNS_CHECKORBMP;
  SetMenuInfo(menu_.get(), &style);
}

MenuItem* PopupMenu::ItemForCommand(UINT command) const {
  if (command < kFirstCommand || command - kFirstCommand >= commands_.size()) return nullptr;
  return commands_[command - kFirstCommand];
}

void PopupMenu::Fill(HMENU menu, const MenuItem& parent) {
  UINT position = 0;
  for (const auto& child : parent.Children) {
    MenuItem& item = *child;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    std::wstring caption;
    unique_hmenu submenu;
    if (item.Kind == MenuItemKind::Separator) {
      info.fMask = MIIM_FTYPE;
      info.fType = MFT_SEPARATOR;
    } else {
      caption = Utf8ToWide(item.Caption);
      info.fMask = MIIM_STRING | MIIM_STATE | MIIM_ID;
      info.dwTypeData = caption.data();
      info.fState = MenuItemEnabled(item) ? MFS_ENABLED : MFS_GRAYED;
      if (!item.Children.empty()) {
        submenu.reset(ThrowLastErrorIfNull(CreatePopupMenu()));
        Fill(submenu.get(), item);
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = submenu.get();
      } else if (item.Kind == MenuItemKind::Item) {
        commands_.push_back(&item);
        info.wID = kFirstCommand + static_cast<UINT>(commands_.size() - 1);
      }
      if (HasGlyph(item.ImageIndex)) {
        // The owner window draws it (WM_DRAWITEM), from the image list with its mask.
        info.fMask |= MIIM_BITMAP | MIIM_DATA;
        info.hbmpItem = HBMMENU_CALLBACK;
        info.dwItemData = reinterpret_cast<ULONG_PTR>(&item);
      }
    }
    if (!InsertMenuItemW(menu, position, TRUE, &info)) ThrowLastError();
    // Attached, the submenu is destroyed with its parent; only one not attached is ours to go.
    submenu.release();
    ++position;
  }
}

bool PopupMenu::HasGlyph(int imageIndex) const {
  return images_ && imageIndex >= 0 && imageIndex < ImageList_GetImageCount(images_);
}

MenuItem* PopupMenu::ItemOfGlyph(ULONG_PTR itemData) {
  return reinterpret_cast<MenuItem*>(itemData);
}

bool PopupMenu::MeasureGlyph(MEASUREITEMSTRUCT& measure, HIMAGELIST images) {
  if (measure.CtlType != ODT_MENU || !images || !ItemOfGlyph(measure.itemData)) return false;
  int width = 0, height = 0;
  ImageList_GetIconSize(images, &width, &height);
  measure.itemWidth = static_cast<UINT>(width);
  measure.itemHeight = static_cast<UINT>(height);
  return true;
}

bool PopupMenu::DrawGlyph(const DRAWITEMSTRUCT& draw, HIMAGELIST images) {
  const MenuItem* item = draw.CtlType == ODT_MENU ? ItemOfGlyph(draw.itemData) : nullptr;
  if (!item || !images) return false;
  int width = 0, height = 0;
  ImageList_GetIconSize(images, &width, &height);
  const RECT& box = draw.rcItem;
  const int x = box.left + (box.right - box.left - width) / 2;
  const int y = box.top + (box.bottom - box.top - height) / 2;
  const bool disabled = (draw.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  ImageList_DrawEx(images, item->ImageIndex, draw.hDC, x, y, 0, 0, CLR_NONE,
                   GetSysColor(COLOR_MENU), ILD_TRANSPARENT | (disabled ? ILD_BLEND50 : 0));
  return true;
}

}  // namespace corvane::shell
