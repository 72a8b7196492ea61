// What the tray program's menus own lives exactly as long as they do: nothing goes while it is
// still shown, and nothing stays behind for the idle program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/MenuModel.h"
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
    PopupMenu menu(model, nullptr);
    const HMENU toolsMenu = GetSubMenu(menu.Handle(), 0);
    const HMENU deeperMenu = GetSubMenu(toolsMenu, 1);
    menus = {menu.Handle(), toolsMenu, deeperMenu, GetSubMenu(menu.Handle(), 2)};
    for (HMENU handle : menus) ASSERT_TRUE(IsMenu(handle)) << "a submenu went before its menu";
    EXPECT_EQ(menu.ItemForCommand(GetMenuItemID(deeperMenu, 0)), &two);
  }
  for (HMENU handle : menus) EXPECT_FALSE(IsMenu(handle)) << "a submenu outlived its menu";
}

}  // namespace
}  // namespace corvane::shell
