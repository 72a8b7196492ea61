#pragma once
// What the script builds for the two tray menus, free of any window system: the item tree and
// one settings record per menu. The Win32 layer turns these into owner-drawn pop-up menus.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "actions/Actions.h"
#include "platform/ImageLoader.h"

namespace corvane {

class TCvService;

// Recorded explicitly: a service submenu whose section yields no items is still a service
// submenu, so nothing later takes its service for an action.
enum class MenuItemKind { Item, Separator, SubMenu, ServiceSubMenu };

struct MenuItem {
  MenuItemKind Kind = MenuItemKind::Item;
  std::string Caption;
  std::string Hint;  // a separator's text
  int ImageIndex = -1;
  // Set each time the menu opens: an action item is enabled when its action can run.
  bool Enabled = true;
  std::vector<std::unique_ptr<MenuItem>> Children;
  // ITEM: the action it owns; SERVICESUBMENU: the service of the service list (not owned).
  std::variant<std::monostate, std::unique_ptr<TCvAction>, TCvService*> Tag;
  std::function<void(MenuItem&)> OnClick;  // ITEM only
  // Highlighted once with a message entry matching its caption: a click shows the message
  // instead of running the action.
  bool ShowsMessage = false;

  TCvAction* Action() const {
    auto* p = std::get_if<std::unique_ptr<TCvAction>>(&Tag);
    return p ? p->get() : nullptr;
  }
  TCvService* Service() const {
    auto* p = std::get_if<TCvService*>(&Tag);
    return p ? *p : nullptr;
  }
};

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct FontSpec {
  std::string Name;
  int Size = 8;             // points
  int Height = 11;          // pixels, at 96 dots per inch
  std::uint32_t Color = 0;  // 0x00BBGGRR
  std::uint8_t Styles = 0;  // TFontStyle bits
};

struct Colour {
  std::uint32_t Value = 0;  // 0x00BBGGRR, or a system colour 0xFF0000nn
};

struct MenuPicture {
  std::string Path;  // as resolved against the program's folder
  std::shared_ptr<platform::LoadedImage> Image;
  bool Visible = false;
};

// The 42 settings directives in their enumeration order, then what the directives switch on.
struct MenuSettings {
  bool AutoHotkeys = false;
  bool AutoLineReduction = false;
  int BarBackPictureDrawStyle = 0;      // NORMAL, TILE, STRETCH
  int BarBackPictureHorzAlignment = 0;  // LEFT, RIGHT, CENTER
  int BarBackPictureOffsetX = 0;
  int BarBackPictureOffsetY = 0;
  MenuPicture BarBackPicturePicture;
  bool BarBackPictureTransparent = false;
  int BarBackPictureVertAlignment = 0;  // TOP, BOTTOM, MIDDLE
  int BarCaptionAlignment = 0;          // TOP, BOTTOM, MIDDLE
  std::string BarCaptionCaption;
  int BarCaptionDepth = 1;
  int BarCaptionDirection = 0;  // DOWNTOUP, UPTODOWN
  FontSpec BarCaptionFont{"Tahoma", 14, 19, 0xFFFFFF, fsBold | fsItalic};
  Colour BarCaptionHighlightColor{0x1FFFFFFF};
  int BarCaptionOffsetY = 6;
  Colour BarCaptionShadowColor{0x1FFFFFFF};
  int BarPictureHorzAlignment = 0;
  int BarPictureOffsetX = 0;
  int BarPictureOffsetY = 0;
  MenuPicture BarPicturePicture;
  bool BarPictureTransparent = false;
  int BarPictureVertAlignment = 0;
  Colour BarBorder{0x1FFFFFFF};
  Colour BarGradientEnd{0x000000};
  Colour BarGradientStart{0xFF0000};
  int BarGradientStyle = 1;  // HORIZONTAL, VERTICAL, DIAGONALLEFTTORIGHT, DIAGONALRIGHTTOLEFT
  int BarSide = 0;           // LEFT, RIGHT
  int BarSpace = 0;
  bool BarVisible = false;
  int BarWidth = 20;
  FontSpec MenuFont{"MS Sans Serif", 8, 11, 0x000000, 0};
  int SeparatorsAlignment = 2;
  bool SeparatorsFade = false;
  Colour SeparatorsFadeColor{0xFF000010};  // clBtnShadow
  int SeparatorsFadeWidth = 10;
  bool SeparatorsFlatLines = false;
  FontSpec SeparatorsFont{"MS Sans Serif", 8, 11, 0x000000, 0};
  Colour SeparatorsGradientEnd{0xFF00000F};    // clBtnFace
  Colour SeparatorsGradientStart{0xFF00000F};  // clBtnFace
  int SeparatorsGradientStyle = 0;
  int SeparatorsSeparatorStyle = 0;  // NORMAL, SHORTLINE, CAPTION

  bool BarCaptionVisible = false;
  bool MenuUseSystemFont = true;
  bool SeparatorsUseSystemFont = true;

  static constexpr std::size_t kDirectiveCount = 42;
  // For each directive, the script line that set it in the last read of the settings section;
  // 0 when the section left it alone (the value is then what it was before the read).
  std::array<int, kDirectiveCount> SetAtLine{};
};

enum class MenuValueType { Boolean, Keyword, Integer, Picture, Text, Colour, Font };

struct MenuDirective {
  std::string_view name;
  MenuValueType type;
  std::span<const std::string_view> keywords;  // Keyword only; the index is the stored code
  std::variant<bool MenuSettings::*, int MenuSettings::*, MenuPicture MenuSettings::*,
               std::string MenuSettings::*, Colour MenuSettings::*, FontSpec MenuSettings::*>
      member;
};
// The 42 directives, in enumeration order, for the reader and for anyone who dumps a menu.
std::span<const MenuDirective> MenuDirectives();

struct PopupMenuModel {
  MenuItem Root;  // its children are the menu's items
  MenuSettings Settings;
  int DrawBufferResets = 0;  // how often a read told the menu to drop its cached drawing

  std::vector<std::unique_ptr<MenuItem>>& Items() { return Root.Children; }
  const std::vector<std::unique_ptr<MenuItem>>& Items() const { return Root.Children; }
};

}  // namespace corvane
