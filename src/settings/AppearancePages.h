#pragma once
// The settings dialog's four appearance pages without their windows: which stored value each
// control edits, the copies the dialog keeps until a save, and what Save and Reset write. The
// Win32 pages only show these copies and hand user choices back.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "presentation/SettingColor.h"

namespace corvane::settings {

// The dialog's copies of the Custom key's values, by value name. Nothing reaches the registry
// before a save.
struct DialogCopies {
  std::map<std::string, std::string, std::less<>> texts;      // text values
  std::map<std::string, std::uint32_t, std::less<>> numbers;  // integers, colours, booleans
  std::string Text(std::string_view name) const;
  std::uint32_t Number(std::string_view name) const;
};

// Reads every value of the key into the copies (a missing one, or one of another type, as its
// default). Returns false, leaving the copies as they were, when the key cannot be opened.
bool LoadDialogCopies(platform::Registry& registry, const std::string& keyPath,
                      DialogCopies& copies);

enum class ControlKind { ColourSwatch, FontSwatch, Radio, Spin, Check, Edit };

// A radio button: its label and the code it stores.
struct RadioChoice {
  std::string_view label;
  std::uint32_t code;
};

// One control pair of a page: the right menu's control and its left twin (the same names for a
// control of both menus, such as the menu style). A caption names its menu where "{side}" stands
// ("Left" or "Right"); `leftCaption`, when given, is the left twin's own.
struct PageControl {
  std::string_view caption;
  ControlKind kind;
  std::string_view right, left;  // the stored value; a font swatch: the names' common prefix
  std::string_view rightInteger = {}, leftInteger = {};  // a colour's integer form
  std::span<const RadioChoice> choices = {};
  int minimum = 0, maximum = 0, step = 1;  // a spin edit; minimum == maximum: no limits
  std::string_view leftCaption = {};
};

// The caption a control shows on its menu's half.
std::string ShownCaption(const PageControl& control, bool left);

struct PageDefinition {
  std::string_view caption;
  std::span<const PageControl> controls;
};

// "Custom Items", "Custom Separator", "Options" and "Custom Bar", in tab order.
std::span<const PageDefinition> AppearancePages();
const PageDefinition& AppearancePage(std::string_view caption);

// The four value names behind a font swatch: face, colour, style set, size in points.
struct FontNames {
  std::string face, colour, style, size;
};
FontNames FontNamesOf(std::string_view prefix);

enum class PageCommand { SaveCustom, ResetCustom, SaveOptions, SaveCustomBar, ResetCustomBar };

// The value names a save writes, in writing order: "Save Custom" the two item and separator
// pages, "Save Options" the menu style and hot keys, "Save Custom Bar" the bar page.
std::vector<std::string> ValuesSavedBy(PageCommand command);

struct CommandResult {
  bool succeeded = false;
  std::string waitText;  // the wait screen's text while the configuration reloads
  std::string message;   // the information box on success, what went wrong otherwise
};

// Runs a page command. A save writes the copies; a reset writes the defaults and reads every
// value back into the copies, so the pages show what is now stored (for both resets: a page
// left showing the old values would write them back at its next save). A key that cannot be
// opened or written is reported, never as success; the caller reloads the configuration and
// shows the message only on success.
CommandResult RunPageCommand(platform::Registry& registry, const std::string& keyPath,
                             PageCommand command, DialogCopies& copies);

// A colour confirmed in the colour dialog for a swatch: both stored forms from one colour.
void SetChosenColour(DialogCopies& copies, std::string_view textName, std::string_view integerName,
                     std::uint32_t colour, const presentation::SystemColorResolver& resolve);

struct FontChoice {
  std::string face;
  std::uint32_t colour = 0;
  bool bold = false, italic = false, underline = false, strikeOut = false;
  int size = 8;
  bool operator==(const FontChoice&) const = default;
};
// A font confirmed in the font dialog; its style is stored as the set bold 1, italic 2,
// underline 4, strike-out 8.
void SetChosenFont(DialogCopies& copies, std::string_view prefix, const FontChoice& font);
FontChoice ChosenFont(const DialogCopies& copies, std::string_view prefix);

// The radio groups' labels with their codes.
std::span<const RadioChoice> GradientStyleChoices();
std::span<const RadioChoice> SeparatorLineStyleChoices();
std::span<const RadioChoice> MenuStyleChoices();
std::span<const RadioChoice> HotKeyChoices();

// The operating system's mouse buttons.
class MouseButtons {
 public:
  virtual ~MouseButtons() = default;
  virtual bool Swapped() const = 0;
  virtual void SetSwapped(bool swapped) = 0;
};

// Whether the program reversed the buttons, for the program's whole run (the dialog comes and
// goes). Reversing is relative to the user's own setting, so a left-handed user's "reversed" is
// the right-handed layout.
class MouseButtonSwitch {
 public:
  // The check box was clicked: reverses or restores the buttons; returns the state label.
  std::string Toggle(MouseButtons& buttons);
  // The dialog opens: a reversal the program made is undone; the user's own setting stays.
  void UndoOwnReversal(MouseButtons& buttons);
  bool Reversed() const { return reversed_; }
  std::string Label() const;

 private:
  bool reversed_ = false;
  bool userSetting_ = false;  // the system's setting before the program reversed it
};

}  // namespace corvane::settings
