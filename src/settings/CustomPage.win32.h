#pragma once
// The settings window's pages of the menus' look ("Custom Items", "Custom Separator", "Custom
// Bar") and "Options": built from the page tables and bound to the window's copies of the
// stored values; their save and reset commands write the registry and refresh every such page.
// OptionsPage adds the mouse buttons, update notifications, auto-start and the registry backup.
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "autostart/AutoStart.h"
#include "platform/Elevation.h"
#include "platform/Registry.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/GdiHandles.win32.h"
#include "presentation/HintBubble.win32.h"
#include "settings/AppearancePages.h"
#include "settings/SettingsPage.win32.h"
#include "ui/Form.win32.h"

namespace corvane::settings {

class CustomPage;

// What the look pages share: the window's copies of the Custom key's values, and what follows
// a command (the configuration reloads, every page shows the values again).
struct CustomPagesState {
  platform::Registry* registry = nullptr;
  std::string appearanceKey;  // Software\<exe base name>64\Custom
  DialogCopies copies;
  // Reloads the configuration after a save or reset, with the wait screen's text.
  std::function<void(const std::string& waitText)> reload;
  MouseButtons* mouseButtons = nullptr;
  MouseButtonSwitch* mouseSwitch = nullptr;
  COLORREF customColours[16] = {};
  std::vector<CustomPage*> pages;
};

class CustomPage : public SettingsPage {
 public:
  enum class Role { Swatch, Font, Radio, Check, Spin, Edit, Browse, Command, MouseCheck };
  struct Binding {
    Role role;
    const PageControl* control = nullptr;
    bool left = false;
    std::uint32_t code = 0;
    PageCommand command = PageCommand::SaveCustom;
  };
  using Bindings = std::map<WORD, Binding>;

  // Lays out the page of `definition`; the ids its controls take count on from `nextId`, so
  // that they are unique in the window.
  static Bindings Build(ui::Form& form, const PageDefinition& definition, PageId page,
                        WORD& nextId);

  CustomPage(PageId page, CustomPagesState& state, Bindings bindings,
             presentation::HintBubble* hints);
  ~CustomPage() override;

  // Shows the copies' values again.
  void Refresh();

  // For tests: the control of a page control's menu half (for a radio: the button of that
  // code), or of a command; 0 if none.
  int ControlId(std::string_view caption, bool left, std::uint32_t code) const;
  int CommandId(PageCommand command) const;

 protected:
  void OnInit() override;
  // Every command of the page is its own.
  bool OnCommand(int id, int code) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  static WORD Bind(Bindings& bindings, WORD& nextId, Binding binding);
  PageId id_;
  CustomPagesState& state_;
  Bindings bindings_;

 private:
  void Command(WORD id, WORD code);
  void RunCommand(PageCommand command);
  void ChooseColour(WORD id, const Binding& binding);
  void ChooseFontFor(WORD id, const Binding& binding);
  void BrowsePicture(const Binding& binding);
  void DrawSwatch(const DRAWITEMSTRUCT& draw, const Binding& binding) const;
  std::string NameOf(const Binding& binding) const;

  presentation::HintBubble* hints_;
  bool refreshing_ = false;
};

struct OptionsPageArgs {
  std::string settingsKey;    // Software\<exe base name>64
  std::string exeBaseName;    // the backup file is named after it
  std::string programFolder;  // with its trailing separator: the backups go to BckReg there
  std::string programPath;    // the program the auto-start task starts
  // Replaced by tests: the registry editor's start, the scheduler and the elevation (null: the
  // system's; a given scheduler is asked directly, without an elevated copy).
  std::function<void(const std::string& file)> startRegistryEditor;
  platform::TaskScheduler* scheduler = nullptr;
  platform::Elevation* elevation = nullptr;
};

class OptionsPage final : public CustomPage {
 public:
  // The colours of the page's two panels (0x00BBGGRR).
  static constexpr COLORREF kOptionsLeftPanel = 9615601, kOptionsRightPanel = 15452106;

  // The appearance table's part of the page, then the options of their own.
  static Bindings Build(ui::Form& form, const PageDefinition& definition, WORD& nextId);

  OptionsPage(CustomPagesState& state, Bindings bindings, presentation::HintBubble* hints,
              OptionsPageArgs args);

  // An elevated auto-start run is awaited inside the box's click: the window must outlive it,
  // so a close meanwhile waits until the outcome has been shown.
  bool HoldsClose();

 private:
  void OnInit() override;
  bool OnCommand(int id, int code) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  autostart::AutoStartSeams AutoStartSeams();
  void AutoStartClick();
  void BackupOrRestore(bool backup);
  // The panel brush behind a control of the page; null outside both panels.
  HBRUSH PanelAt(HWND control) const;
  RECT Scrolled(RECT area) const;

  OptionsPageArgs args_;
  std::unique_ptr<platform::TaskScheduler> scheduler_;
  std::unique_ptr<platform::Elevation> elevation_;
  bool autoStartBusy_ = false, closeAfterAutoStart_ = false;
  RECT leftArea_{}, rightArea_{};  // the panels, in the page's pixels
  platform::win32::unique_hbrush leftPanel_, rightPanel_;
};

}  // namespace corvane::settings
