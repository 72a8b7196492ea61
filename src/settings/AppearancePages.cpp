/*
 * Static tables tie the controls of the four appearance pages to the registry values of the right
 * and left menus, and the page code works from those tables. LoadDialogCopies fills a DialogCopies
 * from the key, the setters change it in memory, and RunPageCommand writes it back, asking
 * ValuesSavedBy which names to write and the appearance table whether each is text or a number. A
 * load has to come before the first save, because a name missing from the copies is written as an
 * empty text or as 0. MouseButtonSwitch stands apart: it keeps its own state and does not touch
 * the registry.
 */
#include "settings/AppearancePages.h"

#include <memory>
#include <stdexcept>

#include "core/Exceptions.h"
#include "presentation/AppearanceStore.h"

namespace corvane::settings {

namespace {

using presentation::AppearanceKind;
using presentation::AppearanceValue;
using presentation::AppearanceValues;
using K = ControlKind;

constexpr RadioChoice kGradientStyles[] = {
    {"Horizontal", 0}, {"Vertical", 1}, {"Diagonal L R", 2}, {"Diagonal R L", 3}};
// Each label stores the code that draws what it says: 0 draws a full line, 1 a short one.
constexpr RadioChoice kLineStyles[] = {{"Short Line", 1}, {"Normal", 0}, {"Caption", 2}};
constexpr RadioChoice kLineColouring[] = {{"Normal", 0}, {"Color", 1}};
// The page's layout looks at the length of the first label: over 20 characters, as here, the
// choices stand one to a row across the whole half.
constexpr RadioChoice kMenuStyles[] = {{"Expert Menu Colors Settings By Ini File ", 0},
                                       {"Expert Menu Colors Settings By Ini File With Icon", 1},
                                       {"GUI Menu Items Custom Colors Settings", 2}};
constexpr RadioChoice kHotKeys[] = {{"Disabled", 0}, {"Manuel", 1}, {"Automatic", 2}};
constexpr RadioChoice kCaptionAlignments[] = {{"Top", 0}, {"Bottom", 1}, {"Middle", 2}};
constexpr RadioChoice kBarStyles[] = {{"H", 0}, {"V", 1}, {"L R", 2}, {"R L", 3}};
constexpr RadioChoice kDirections[] = {{"Up", 0}, {"Dn", 1}};
constexpr RadioChoice kSides[] = {{"L", 0}, {"R", 1}};

// A colour is stored twice, as text and as an integer, so a swatch names four values: text right
// and left, then integer right and left. Radio rows leave the two integer names empty to reach the
// choices.
constexpr PageControl kCustomItems[] = {
    {"Gradient HighLight Start", K::ColourSwatch, "HColorStart", "HColorStartLeft",
     "ReadColorStart", "ReadColorStartLeft"},
    {"Gradient HighLight End", K::ColourSwatch, "HColorEnd", "HColorEndLeft", "ReadColorEnd",
     "ReadColorEndLeft"},
    {"HighLight Font Color", K::ColourSwatch, "FontColorHighlight", "FontColorHighlightLeft",
     "ReadFontColorHighlight", "ReadFontColorHighlightLeft"},
    {"Gradient BackGround Start", K::ColourSwatch, "ColorBckgStart", "ColorBckgStartLeft",
     "ReadColorBckgStart", "ReadColorBckgStartLeft"},
    {"Gradient BackGround End", K::ColourSwatch, "ColorBckgEnd", "ColorBckgEndLeft",
     "ReadColorBckgEnd", "ReadColorBckgEndLeft"},
    {"BackGround Font Color", K::ColourSwatch, "FontColorBckg", "FontColorBckgLeft",
     "ReadFontColorBckg", "ReadFontColorBckgLeft"},
    {"Gradient Style HighLight",
     K::Radio,
     "StyleHighLight",
     "StyleHighLightLeft",
     {},
     {},
     kGradientStyles},
    {"Gradient Style BackGround", K::Radio, "StyleBckg", "StyleBckgLeft", {}, {}, kGradientStyles},
};

// The 0, 0, 1 in the two line separator rows are the defaults for minimum, maximum and step,
// spelled out to reach the last field, the left twin's caption. The height is a real range: 8 to
// 30 in steps of 2.
constexpr PageControl kCustomSeparator[] = {
    {"Gradient Text Separator Start", K::ColourSwatch, "GradientSeparatorStart",
     "GradientSeparatorStartLeft", "ReadGradientSeparatorStart", "ReadGradientSeparatorStartLeft"},
    {"Gradient Text Separator End", K::ColourSwatch, "GradientSeparatorEnd",
     "GradientSeparatorEndLeft", "ReadGradientSeparatorEnd", "ReadGradientSeparatorEndLeft"},
    {"Font Color Text Separator", K::ColourSwatch, "FontColorSeparator", "FontColorSeparatorLeft",
     "ReadFontColorSeparator", "ReadFontColorSeparatorLeft"},
    {"Gradient Line Separator Start",
     K::ColourSwatch,
     "GradientLineSeparatorStart",
     "GradientLineSeparatorStartLeft",
     "ReadGradientLineSeparatorStart",
     "ReadGradientLineSeparatorStartLeft",
     {},
     0,
     0,
     1,
     "Gradient Line Start"},
    {"Gradient Line Separator End",
     K::ColourSwatch,
     "GradientLineSeparatorEnd",
     "GradientLineSeparatorEndLeft",
     "ReadGradientLineSeparatorEnd",
     "ReadGradientLineSeparatorEndLeft",
     {},
     0,
     0,
     1,
     "Gradient Line End"},
    {"Select Font Text Separator", K::FontSwatch, "RightSeparatorFont", "LeftSeparatorFont"},
    {"Separator Height",
     K::Spin,
     "ReadSpinEditSeparatorHeight",
     "ReadSpinEditSeparatorHeightLeft",
     {},
     {},
     {},
     8,
     30,
     2},
    {"Style Text Separator",
     K::Radio,
     "StyleTextSeparator",
     "StyleTextSeparatorLeft",
     {},
     {},
     kGradientStyles},
    {"Style Line Separator",
     K::Radio,
     "StyleLineSeparator",
     "StyleLineSeparatorLeft",
     {},
     {},
     kLineStyles},
    {"Style Line Separator Color",
     K::Radio,
     "StyleLineRightColorSeparator",
     "StyleLineLeftColorSeparator",
     {},
     {},
     kLineColouring},
};

// The menu style gives the same name for both sides, which marks it as one control shared by both
// menus: it is built once and its name is saved once.
constexpr PageControl kOptions[] = {
    {"Select Menu Style", K::Radio, "StyleMenuItems", "StyleMenuItems", {}, {}, kMenuStyles},
    {"HotKeys for Advanced {side} Menu", K::Radio, "HotKeysRight", "HotKeysLeft", {}, {}, kHotKeys},
};

// A font row holds a prefix, not a value name. The last row's stored name begins with "Select",
// and the page gives such an edit a browse button, so renaming the value would also remove the
// button.
constexpr PageControl kCustomBar[] = {
    {"{side} Bar Visible", K::Check, "RightBarVisible", "LeftBarVisible"},
    {"{side} Name Caption Bar", K::Edit, "RightCaptionBarText", "LeftCaptionBarText"},
    {"{side} Font Bar", K::FontSwatch, "RightFont", "LeftFont"},
    {"{side} Bar Caption Alignment",
     K::Radio,
     "RightBarAlignCaption",
     "LeftBarAlignCaption",
     {},
     {},
     kCaptionAlignments},
    {"{side} Bar Color Start", K::ColourSwatch, "RightColorBarStart", "LeftColorBarStart",
     "ReadRightColorBarStart", "ReadLeftColorBarStart"},
    {"{side} Bar Color End", K::ColourSwatch, "RightColorBarEnd", "LeftColorBarEnd",
     "ReadRightColorBarEnd", "ReadLeftColorBarEnd"},
    {"{side} Style Bar", K::Radio, "RightStyleBar", "LeftStyleBar", {}, {}, kBarStyles},
    {"{side} Direction", K::Radio, "RightBarDirection", "LeftBarDirection", {}, {}, kDirections},
    {"{side} Bar Side", K::Radio, "RightBarSide", "LeftBarSide", {}, {}, kSides},
    {"Bar Width",
     K::Spin,
     "ReadSpinEditRightBarWidth",
     "ReadSpinEditLeftBarWidth",
     {},
     {},
     {},
     10,
     90,
     1},
    {"{side} Bar Picture Visible", K::Check, "RightBarPictureVisible", "LeftBarPictureVisible"},
    {"{side} Bar Picture Transparent", K::Check, "RightBarPictureTransparent",
     "LeftBarPictureTransparent"},
    {"Picture Offset X", K::Spin, "ReadSpinEditRightBarPictureOffsetX",
     "ReadSpinEditLeftBarPictureOffsetX"},
    {"Picture Offset Y", K::Spin, "ReadSpinEditRightBarPictureOffsetY",
     "ReadSpinEditLeftBarPictureOffsetY"},
    {"Select {side} Bar Picture", K::Edit, "SelectRightPictureBarText", "SelectLeftPictureBarText"},
};

// The captions double as lookup keys: ValuesSavedBy asks for these pages by caption, so a caption
// changed here but not there ends in the exception of AppearancePage.
constexpr PageDefinition kPages[] = {
    {"Custom Items", kCustomItems},
    {"Custom Separator", kCustomSeparator},
    {"Options", kOptions},
    {"Custom Bar", kCustomBar},
};

// The appearance table's row of a value name, whichever menu's name it is.
const AppearanceValue* RowOf(std::string_view name) {
  for (const AppearanceValue& row : AppearanceValues())
    if (name == row.rightName || name == row.leftName) return &row;
  // Null tells the caller that the table has no such name under either menu.
  return nullptr;
}

// Decides between WriteString and WriteDWord in a save. A name that the table lacks counts as a
// number.
bool IsText(std::string_view name) {
  const AppearanceValue* row = RowOf(name);
  return row && row->kind == AppearanceKind::Text;
}

// Lists the value names behind a page's controls in table order, each once. For the first colour
// of "Custom Items" that is HColorStart, HColorStartLeft, ReadColorStart, ReadColorStartLeft.
std::vector<std::string> NamesOf(const PageDefinition& page) {
  std::vector<std::string> names;
  const auto add = [&](std::string_view name) {
    // Controls other than colours have no integer names, and an empty name must not reach the
    // registry, where it would mean the key's default value.
    if (name.empty()) return;
    for (const std::string& known : names)
      if (known == name) return;
    names.emplace_back(name);
  };
  for (const PageControl& control : page.controls) {
    for (std::string_view side : {control.right, control.left}) {
      // A font swatch stands for four values, so its prefix is expanded and is not itself added.
      if (control.kind == K::FontSwatch) {
        const FontNames font = FontNamesOf(side);
        for (const std::string* name : {&font.face, &font.colour, &font.style, &font.size})
          add(*name);
      } else {
        add(side);
      }
    }
    add(control.rightInteger);
    add(control.leftInteger);
  }
  return names;
}

std::string WaitTextOf(PageCommand command) {
  switch (command) {
    case PageCommand::SaveCustom:
      return "Save Custom in Progress !";
    case PageCommand::ResetCustom:
      return "Reset Custom in Progress !";
    case PageCommand::SaveOptions:
      return "Save Options in Progress !";
    case PageCommand::SaveCustomBar:
      return "Save Custom Bar in Progress !";
    case PageCommand::ResetCustomBar:
      return "Reset Custom Bar in Progress !";
  }
  // Reached only by a value outside the enumeration; the switch covers every command.
  return {};
}

std::string SuccessOf(PageCommand command) {
  switch (command) {
    case PageCommand::SaveCustom:
      return "Custom Successfully Saved.";
    case PageCommand::ResetCustom:
      return "Reset Custom Successfully Saved.\r\n\r\nUpdated Display Panel.";
    case PageCommand::SaveOptions:
      return "Save Options Successfully.";
    case PageCommand::SaveCustomBar:
      return "Save Custom Bar Successfully.";
    case PageCommand::ResetCustomBar:
      return "Reset Custom Bar Successfully.";
  }
  return {};
}

// Opening can fail in two ways, by an exception or by a null pointer, and both callers deal with
// both.
std::unique_ptr<platform::RegistryKey> OpenKey(platform::Registry& registry,
                                               const std::string& keyPath) {
  return registry.CreateKey(platform::RegistryHive::CurrentUser, keyPath);
}

}  // namespace

// A name that was not loaded gives an empty text. The map's transparent comparison lets the lookup
// take a string_view without building a string.
std::string DialogCopies::Text(std::string_view name) const {
  auto found = texts.find(name);
  return found == texts.end() ? std::string() : found->second;
}

// A name that was not loaded gives 0, which is also a valid stored code, so the caller cannot tell
// the two apart.
std::uint32_t DialogCopies::Number(std::string_view name) const {
  auto found = numbers.find(name);
  return found == numbers.end() ? 0 : found->second;
}

bool LoadDialogCopies(platform::Registry& registry, const std::string& keyPath,
                      DialogCopies& copies) {
  std::unique_ptr<platform::RegistryKey> key;
  try {
    key = OpenKey(registry, keyPath);
  } catch (const EOSError&) {
    return false;
  }
  if (!key) return false;
  // The values gather in a local object first, so an exception from a read leaves the caller's
  // copies untouched as well.
  DialogCopies loaded;
  for (const AppearanceValue& row : AppearanceValues()) {
    // The two menus have separate defaults in a row, so each name falls back to the default of its
    // own side.
    for (const bool right : {true, false}) {
      const std::string name = right ? row.rightName : row.leftName;
      if (row.kind == AppearanceKind::Text)
        loaded.texts[name] = key->ReadString(name).value_or(right ? row.rightText : row.leftText);
      else
        loaded.numbers[name] =
            key->ReadDWord(name).value_or(right ? row.rightNumber : row.leftNumber);
    }
  }
  // The whole set is replaced, which drops edits that were not saved, on whichever page they were
  // made.
  copies = std::move(loaded);
  return true;
}

std::span<const PageDefinition> AppearancePages() { return kPages; }

// The left twin's own caption wins over the placeholder. Otherwise "{side} Bar Visible" becomes
// "Left Bar Visible" or "Right Bar Visible", and a caption without the placeholder is the same on
// both halves.
std::string ShownCaption(const PageControl& control, bool left) {
  if (left && !control.leftCaption.empty()) return std::string(control.leftCaption);
  std::string caption(control.caption);
  constexpr std::string_view kSide = "{side}";
  // Only the first placeholder is replaced, so a caption may hold one at most.
  if (const auto at = caption.find(kSide); at != std::string::npos)
    caption.replace(at, kSide.size(), left ? "Left" : "Right");
  return caption;
}

// The match is exact, case included. The reference points into the static table and stays valid
// for the whole run.
const PageDefinition& AppearancePage(std::string_view caption) {
  for (const PageDefinition& page : kPages)
    if (page.caption == caption) return page;
  throw std::out_of_range("no appearance page " + std::string(caption));
}

// The suffixes are part of the stored names: "RightFont" gives RightFontName, RightFontColor,
// RightFontStyle and RightFontSize. Saving, drawing and choosing a font all get their names here,
// which keeps them in agreement.
FontNames FontNamesOf(std::string_view prefix) {
  const std::string p(prefix);
  return {p + "Name", p + "Color", p + "Style", p + "Size"};
}

std::vector<std::string> ValuesSavedBy(PageCommand command) {
  switch (command) {
    // Both pages are written whichever of them the button was pressed on. Duplicates are removed
    // within a page, not between the two.
    case PageCommand::SaveCustom: {
      std::vector<std::string> names = NamesOf(AppearancePage("Custom Items"));
      for (std::string& name : NamesOf(AppearancePage("Custom Separator")))
        names.push_back(std::move(name));
      return names;
    }
    case PageCommand::SaveOptions:
      return NamesOf(AppearancePage("Options"));
    case PageCommand::SaveCustomBar:
      return NamesOf(AppearancePage("Custom Bar"));
    // The resets have no list, since RunPageCommand hands them to the presentation functions
    // before it would ask for one.
    default:
      return {};
  }
}

// All failures meet in one handler, so the caller gets a result with a message and the wait text
// is filled in either way. A reset bypasses the copies on writing and then reloads them; a save
// leaves them as they are.
CommandResult RunPageCommand(platform::Registry& registry, const std::string& keyPath,
                             PageCommand command, DialogCopies& copies) {
  CommandResult result;
  result.waitText = WaitTextOf(command);
  try {
    bool written = false;
    if (command == PageCommand::ResetCustom) {
      written = presentation::ResetItemAppearance(registry, keyPath);
    } else if (command == PageCommand::ResetCustomBar) {
      written = presentation::ResetBarAppearance(registry, keyPath);
    } else if (auto key = OpenKey(registry, keyPath)) {
      // The type is looked up by name for each value, because a page mixes texts and numbers: a
      // font's face is text, its colour, style and size are numbers.
      for (const std::string& name : ValuesSavedBy(command)) {
        if (IsText(name))
          key->WriteString(name, copies.Text(name));
        else
          key->WriteDWord(name, copies.Number(name));
      }
      written = true;
    }
    // A null key has thrown nothing yet, so it is turned into an exception here to be reported
    // like the other failures.
    if (!written) throw EOSError(0, "The settings key could not be opened.");
    // When this second step fails the defaults are already stored while the copies still hold the
    // old values, hence a failure and not a success.
    if ((command == PageCommand::ResetCustom || command == PageCommand::ResetCustomBar) &&
        !LoadDialogCopies(registry, keyPath, copies))
      throw EOSError(0, "The settings key could not be read back.");
  } catch (const std::exception& e) {
    result.message = "The settings could not be saved:\r\n" + std::string(e.what());
    return result;
  }
  result.succeeded = true;
  result.message = SuccessOf(command);
  return result;
}

// Both forms have to change together: the swatch is painted from the integer, while a save writes
// the text and the integer alike.
void SetChosenColour(DialogCopies& copies, std::string_view textName, std::string_view integerName,
                     std::uint32_t colour, const presentation::SystemColorResolver& resolve) {
  copies.texts[std::string(textName)] = presentation::ColorToSettingText(colour, resolve);
  copies.numbers[std::string(integerName)] = presentation::ColorToSettingInteger(colour, resolve);
}

void SetChosenFont(DialogCopies& copies, std::string_view prefix, const FontChoice& font) {
  const FontNames names = FontNamesOf(prefix);
  copies.texts[names.face] = font.face;
  copies.numbers[names.colour] = font.colour;
  // The flags add up to one number: bold and underlined gives 1 + 4 = 5, which ChosenFont splits
  // again with the same masks.
  copies.numbers[names.style] = (font.bold ? 1u : 0u) | (font.italic ? 2u : 0u) |
                                (font.underline ? 4u : 0u) | (font.strikeOut ? 8u : 0u);
  copies.numbers[names.size] = static_cast<std::uint32_t>(font.size);
}

// The inverse of SetChosenFont. If the size is missing from the copies the result is 0, not the 8
// that a new FontChoice starts with.
FontChoice ChosenFont(const DialogCopies& copies, std::string_view prefix) {
  const FontNames names = FontNamesOf(prefix);
  FontChoice font;
  font.face = copies.Text(names.face);
  font.colour = copies.Number(names.colour);
  const std::uint32_t style = copies.Number(names.style);
  font.bold = (style & 1u) != 0;
  font.italic = (style & 2u) != 0;
  font.underline = (style & 4u) != 0;
  font.strikeOut = (style & 8u) != 0;
  font.size = static_cast<int>(copies.Number(names.size));
  return font;
}

// These views look into static arrays, so callers may keep them.
std::span<const RadioChoice> GradientStyleChoices() { return kGradientStyles; }
std::span<const RadioChoice> SeparatorLineStyleChoices() { return kLineStyles; }
std::span<const RadioChoice> MenuStyleChoices() { return kMenuStyles; }
std::span<const RadioChoice> HotKeyChoices() { return kHotKeys; }

// The user's setting is read before it is changed, since it is what the second click restores. For
// a user with swapped buttons the first click sets unswapped and the second sets swapped again.
std::string MouseButtonSwitch::Toggle(MouseButtons& buttons) {
  if (!reversed_) {
    userSetting_ = buttons.Swapped();
    buttons.SetSwapped(!userSetting_);
    reversed_ = true;
  } else {
    buttons.SetSwapped(userSetting_);
    reversed_ = false;
  }
  return Label();
}

// Without a reversal of its own the switch leaves the system alone; userSetting_ then holds
// nothing worth restoring.
void MouseButtonSwitch::UndoOwnReversal(MouseButtons& buttons) {
  if (!reversed_) return;
  buttons.SetSwapped(userSetting_);
  reversed_ = false;
}

// The label tells whether the program reversed the buttons, not which layout is active: a
// left-handed user's own swapped setting reads "Normal".
std::string MouseButtonSwitch::Label() const {
  return reversed_ ? "Buttons Status: Reversed" : "Buttons Status: Normal";
}

}  // namespace corvane::settings
