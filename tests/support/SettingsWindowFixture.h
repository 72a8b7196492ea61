#pragma once
// The settings window opened inside the test program on one of its pages, its boxes and
// choosers answered by a FakeSystemDialogs, and its controls within reach of the window driver.
// A page's test derives from it, fills in the hooks it needs and calls OpenSettings.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/SettingsWindow.win32.h"
#include "support/FakeSystemDialogs.h"
#include "support/WindowDriver.h"

namespace corvane::testing {

class SettingsWindowFixture : public ::testing::Test {
 protected:
  void TearDown() override { CloseSettings(); }

  // Opens the window with `hooks` (their dialogs are this fixture's) and shows `page`.
  void OpenSettings(settings::SettingsWindowArgs hooks, settings::PageId page) {
    hooks.dialogs = &dialogs;
    shownPage = page;
    window = std::make_unique<settings::SettingsWindow>(GetModuleHandleW(nullptr), nullptr,
                                                        std::move(hooks));
    window->ShowPage(page);
  }
  // The window's owner destroys it; here the fixture is its owner.
  void CloseSettings() { window.reset(); }

  HWND PageWindow() const { return window->Page(shownPage); }
  // A control of the shown page by its id; a page that places its controls on sub-pages says
  // where they are.
  virtual HWND Control(int id) { return GetDlgItem(PageWindow(), id); }
  std::string Text(int id) { return testing::Text(Control(id)); }
  static std::string Text(HWND control) { return testing::Text(control); }
  void Set(int id, const std::string& text) { SetText(Control(id), text); }
  // What a click on a page's button tells the page (the button's sub-page may be hidden).
  void Click(int id) { testing::Click(Control(id)); }
  static void Click(HWND control) { testing::Click(control); }
  bool Enabled(int id) { return IsWindowEnabled(Control(id)) != FALSE; }

  FakeSystemDialogs dialogs;
  std::unique_ptr<settings::SettingsWindow> window;
  settings::PageId shownPage{};
};

}  // namespace corvane::testing
