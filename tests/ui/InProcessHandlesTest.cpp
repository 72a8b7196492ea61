// What the tray program's menus and busy screens own lives exactly as long as they do: nothing
// goes while it is still shown or drawn with, and nothing stays behind for the idle program.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/MenuModel.h"
#include "shell/BusyScreens.win32.h"
#include "shell/PopupMenu.win32.h"

namespace corvane::shell {
namespace {

MenuItem& Add(MenuItem& parent, MenuItemKind kind, const std::string& caption) {
  auto item = std::make_unique<MenuItem>();
  item->Kind = kind;
  item->Caption = caption;
  parent.Children.push_back(std::move(item));
  return *parent.Children.back();
}

TEST(MenuHandles, SubmenusAtEveryDepthLiveAsLongAsTheMenuAndGoWithIt) {
  PopupMenuModel model;
  MenuItem& tools = Add(model.Root, MenuItemKind::SubMenu, "Tools");
  Add(tools, MenuItemKind::Item, "One");
  MenuItem& deeper = Add(tools, MenuItemKind::SubMenu, "Deeper");
  MenuItem& two = Add(deeper, MenuItemKind::Item, "Two");
  Add(model.Root, MenuItemKind::Separator, "");
  MenuItem& more = Add(model.Root, MenuItemKind::SubMenu, "More");
  Add(more, MenuItemKind::Item, "Three");

  std::vector<HMENU> menus;
  {
    PopupMenu menu(model, nullptr, presentation::MenuLook{}, {});
    const HMENU toolsMenu = GetSubMenu(menu.Handle(), 0);
    const HMENU deeperMenu = GetSubMenu(toolsMenu, 1);
    menus = {menu.Handle(), toolsMenu, deeperMenu, GetSubMenu(menu.Handle(), 2)};
    for (HMENU handle : menus) ASSERT_TRUE(IsMenu(handle)) << "a submenu went before its menu";
    EXPECT_EQ(menu.ItemForCommand(GetMenuItemID(deeperMenu, 0)), &two);
  }
  for (HMENU handle : menus) EXPECT_FALSE(IsMenu(handle)) << "a submenu outlived its menu";
}

TEST(ScreenHandles, SplashFontsAreOneForEachFaceAndGoWithTheScreen) {
  using L = SplashLabel;
  std::set<HFONT> fonts;
  HWND window = nullptr;
  {
    TSplashScreen splash(GetModuleHandleW(nullptr));
    window = splash.Handle();
    for (L label : {L::TitleAppli, L::Label1, L::Label2, L::Label3, L::Label4, L::Label5}) {
      const HFONT font = splash.LabelFont(label);
      ASSERT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
      fonts.insert(font);
    }
    // The three large labels share one font, the two status lines another.
    EXPECT_EQ(splash.LabelFont(L::Label1), splash.LabelFont(L::Label3));
    EXPECT_EQ(splash.LabelFont(L::Label1), splash.LabelFont(L::Label5));
    EXPECT_EQ(splash.LabelFont(L::Label2), splash.LabelFont(L::Label4));
    EXPECT_EQ(fonts.size(), 3u);
    // Drawn with them, by the program's thread and by the bar's own one.
    splash.SetAnimationVisible(true);
    splash.Show();
    splash.Repaint();
    splash.SetAnimationVisible(false);
  }
  for (HFONT font : fonts) EXPECT_EQ(GetObjectType(font), 0u) << "a splash font outlived it";
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace corvane::shell
