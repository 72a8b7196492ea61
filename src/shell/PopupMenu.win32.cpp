// Menu glyphs are 32-bit premultiplied bitmaps: the system draws them with their transparency,
// and they need no owner drawing (which belongs to the menu appearance code).
#include "shell/PopupMenu.win32.h"

#include <cstring>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::shell {

using platform::win32::Utf8ToWide;

namespace {

struct MemoryDc {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = nullptr;
  MemoryDc() = default;
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  void Select(HGDIOBJ object) {
    HGDIOBJ old = SelectObject(dc, object);
    if (!previous) previous = old;
  }
  ~MemoryDc() {
    if (previous) SelectObject(dc, previous);
    if (dc) DeleteDC(dc);
  }
};

HBITMAP CreateTopDownDib(int width, int height, std::uint32_t** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* raw = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
  *bits = static_cast<std::uint32_t*>(raw);
  return bitmap;
}

}  // namespace

bool MenuItemEnabled(const MenuItem& item) {
  if (item.Kind == MenuItemKind::ServiceSubMenu && item.Children.empty()) return false;
  if (!item.Children.empty()) return true;
  TCvAction* action = item.Action();
  return !action || action->CanExecute();
}

PopupMenu::PopupMenu(const PopupMenuModel& model, HIMAGELIST images) : images_(images) {
  menu_ = platform::win32::ThrowLastErrorIfNull(CreatePopupMenu());
  try {
    Fill(menu_, model.Root);
  } catch (...) {
    this->~PopupMenu();
    throw;
  }
}

PopupMenu::~PopupMenu() {
  // Submenus go with their parent; the bitmaps are ours to free once no menu refers to them.
  if (menu_) DestroyMenu(menu_);
  menu_ = nullptr;
  for (HBITMAP bitmap : bitmaps_) DeleteObject(bitmap);
  bitmaps_.clear();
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
    if (item.Kind == MenuItemKind::Separator) {
      info.fMask = MIIM_FTYPE;
      info.fType = MFT_SEPARATOR;
    } else {
      caption = Utf8ToWide(item.Caption);
      info.fMask = MIIM_STRING | MIIM_STATE | MIIM_ID;
      info.dwTypeData = caption.data();
      info.fState = MenuItemEnabled(item) ? MFS_ENABLED : MFS_GRAYED;
      if (!item.Children.empty()) {
        HMENU sub = platform::win32::ThrowLastErrorIfNull(CreatePopupMenu());
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = sub;
        try {
          Fill(sub, item);
        } catch (...) {
          DestroyMenu(sub);
          throw;
        }
      } else if (item.Kind == MenuItemKind::Item) {
        commands_.push_back(&item);
        info.wID = kFirstCommand + static_cast<UINT>(commands_.size() - 1);
      }
      if (HBITMAP glyph = GlyphBitmap(item.ImageIndex)) {
        info.fMask |= MIIM_BITMAP;
        info.hbmpItem = glyph;
      }
    }
    if (!InsertMenuItemW(menu, position, TRUE, &info)) {
      if (info.hSubMenu) DestroyMenu(info.hSubMenu);
      platform::win32::ThrowLastError();
    }
    ++position;
  }
}

HBITMAP PopupMenu::GlyphBitmap(int imageIndex) {
  if (!images_ || imageIndex < 0 || imageIndex >= ImageList_GetImageCount(images_)) return nullptr;
  int width = 0, height = 0;
  if (!ImageList_GetIconSize(images_, &width, &height) || width <= 0 || height <= 0)
    return nullptr;
  // The image over black, and its mask (white where transparent) drawn the same way; together
  // they give the colour and alpha of every pixel.
  std::uint32_t *colour = nullptr, *mask = nullptr;
  HBITMAP colourBitmap = CreateTopDownDib(width, height, &colour);
  HBITMAP maskBitmap = CreateTopDownDib(width, height, &mask);
  if (!colourBitmap || !maskBitmap) {
    if (colourBitmap) DeleteObject(colourBitmap);
    if (maskBitmap) DeleteObject(maskBitmap);
    return nullptr;
  }
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  {
    MemoryDc dc;
    dc.Select(colourBitmap);
    std::memset(colour, 0, pixels * 4);
    ImageList_Draw(images_, imageIndex, dc.dc, 0, 0, ILD_TRANSPARENT);
  }
  {
    MemoryDc dc;
    dc.Select(maskBitmap);
    ImageList_Draw(images_, imageIndex, dc.dc, 0, 0, ILD_MASK);
  }
  GdiFlush();
  for (std::size_t i = 0; i < pixels; ++i) {
    const bool transparent = (mask[i] & 0x00FFFFFF) != 0;
    // Opaque pixels keep their colour at full alpha, which is its own premultiplied form.
    colour[i] = transparent ? 0 : (colour[i] & 0x00FFFFFF) | 0xFF000000;
  }
  DeleteObject(maskBitmap);
  bitmaps_.push_back(colourBitmap);
  return colourBitmap;
}

}  // namespace corvane::shell
