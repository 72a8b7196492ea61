// Menu sections and their "<menu>.Settings" directives.
#include <algorithm>

#include "core/Abort.h"
#include "script/ConfigReader.h"
#include "script/ReaderSupport.h"
#include "script/ScriptText.h"

namespace corvane {

using namespace reader;
using script::ParameterDef;

namespace {

// The first four values are positions in kMenuParams; mpFirstActionParam, 4, is where the action
// parameters begin.
enum MenuParam { mpType, mpCaption, mpGlyph, mpSubMenu, mpFirstActionParam };
// From index 4 on, this table runs parallel to kMenuToAction. "Service" is at index 11, and 11 - 4
// = 7 is the place of apService there. A new action parameter goes into both at matching places.
constexpr ParameterDef kMenuParams[] = {{"Type", true},    {"Caption"},
                                        {"Glyph"},         {"SubMenu"},
                                        {"Action"},        {"FileName", false, true},
                                        {"Parameters"},    {"WorkingDir"},
                                        {"ShowCmd"},       {"Verb"},
                                        {"Actions"},       {"Service"},
                                        {"ServiceAction"}, {"Src"},
                                        {"Header"},        {"HtmlWindowFlags"},
                                        {"Height"},        {"Width"},
                                        {"Left"},          {"Top"},
                                        {"Flags"}};
// Menu table index -> action parameter (for indexes from mpFirstActionParam on).
constexpr ActionParam kMenuToAction[] = {
    apAction,  apFileName, apParameters,    apWorkingDir, apShowCmd, apVerb,
    apActions, apService,  apServiceAction, apSrc,        apHeader,  apHtmlWindowFlags,
    apHeight,  apWidth,    apLeft,          apTop,        apFlags};
// 21 parameters against 4 + 17. Only the lengths are compared, so a swapped pair would go
// unnoticed and send values to the wrong action parameter.
static_assert(std::size(kMenuParams) == mpFirstActionParam + std::size(kMenuToAction));

// The index is cast straight to MenuItemKind, so the order must be that of the enumeration.
constexpr std::string_view kMenuItemTypes[] = {"ITEM", "SEPARATOR", "SUBMENU", "SERVICESUBMENU"};

constexpr FlagWord kFontStyles[] = {
    {"bold", fsBold}, {"italic", fsItalic}, {"underline", fsUnderline}, {"strikeout", fsStrikeOut}};

// A font specification: name, size, colour, styles; fields not trimmed, missing ones unchanged.
FontSpec ParseFont(const std::string& value, FontSpec font) {
  // The font comes in by value and holds the current settings. A fault in a later field throws
  // away the copy, so the caller's font is never half changed.
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = value.find(',', start);
    fields.push_back(
        value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Reading stops at the fourth field; anything after a further comma is ignored.
    if (comma == std::string::npos || fields.size() == 4) break;
    start = comma + 1;
  }
  const std::string invalid = "Invalid font specification";
  // Only the name may be left empty to keep the current one. Once its comma is there, the size or
  // colour field goes to its parser and has to be valid.
  if (!fields[0].empty()) font.Name = fields[0];
  if (fields.size() > 1) {
    auto size = script::ParseInteger(fields[1]);
    if (!size) Fail(invalid);
    font.Size = *size;
    // Positive sizes are points (96 dots per inch); negative ones are pixel heights.
    std::int64_t points = *size;
    // Adding 36, half of 72, rounds to the nearest pixel: 14 points give (1344 + 36) / 72 = 19 and
    // 8 points give 11, the heights used in the defaults. A size of -13 gives 13 pixels. The
    // 64-bit type keeps the multiplication from overflowing.
    font.Height = static_cast<int>(points >= 0 ? (points * 96 + 36) / 72 : -points);
  }
  if (fields.size() > 2) {
    auto colour = script::ParseColour(fields[2]);
    if (!colour) Fail(invalid);
    font.Color = *colour;
  }
  if (fields.size() > 3) {
    for (const auto& word : script::SplitWords(fields[3])) {
      auto it = std::find_if(std::begin(kFontStyles), std::end(kFontStyles),
                             [&](const FlagWord& f) { return script::SameText(f.word, word); });
      if (it == std::end(kFontStyles)) Fail(invalid);
      // Styles are added to those the font already has, never removed: "underline" on the bold
      // italic caption font turns 3 into 7.
      font.Styles = static_cast<std::uint8_t>(font.Styles | it->bit);
    }
  }
  return font;
}

}  // namespace

// Each line of the section becomes a child of the parent, in script order. A line with a SubMenu
// parameter calls back in here with its own item as the parent, so the tree is built depth first.
void TCvConfigReader::ReadMenuSection(MenuItem& parent, const std::string& sectionName) {
  ReadNested(sectionName, [this, &parent](const std::string& l) { HandleMenuLine(parent, l); });
}

// ---- Menu lines -------------------------------------------------------------------------------

void TCvConfigReader::HandleMenuLine(MenuItem& parent, const std::string& line) {
  auto pairs = script::ResolveParameters(script::SplitParameters(line), kMenuParams);
  CountBuiltObject();
  auto item = std::make_unique<MenuItem>();
  std::unique_ptr<TCvAction> action;
  std::array<bool, std::size(kMenuParams)> seen{};
  auto invalidForItem = [](std::string_view name) {
    Fail("The " + Quoted(name) +
         " parameter is invalid in combination with this type of menu item");
  };
  for (const auto& [index, value] : pairs) {
    seen[static_cast<std::size_t>(index)] = true;
    const std::string_view name = kMenuParams[index].name;
    switch (index) {
      case mpType: {
        int kind = KeywordIndex(kMenuItemTypes, value);
        if (kind < 0)
          Fail("Unknown menu item type " + Quoted(script::UpperCase(script::Trim(value))));
        item->Kind = static_cast<MenuItemKind>(kind);
        if (item->Kind == MenuItemKind::Separator) item->Caption = "-";
        break;
      }
      case mpCaption:
        (item->Kind == MenuItemKind::Separator ? item->Hint : item->Caption) = value;
        break;
      case mpGlyph:
        if (item->Kind != MenuItemKind::Item && item->Kind != MenuItemKind::SubMenu)
          invalidForItem(name);
        item->ImageIndex = ExpectInteger(value, name);
        break;
      case mpSubMenu:
        if (item->Kind != MenuItemKind::SubMenu && item->Kind != MenuItemKind::ServiceSubMenu)
          invalidForItem(name);
        ReadMenuSection(*item, value);
        break;
      default: {
        ActionParam parameter = kMenuToAction[index - mpFirstActionParam];
        if (parameter == apAction && item->Kind != MenuItemKind::Item) invalidForItem(name);
        if (parameter == apService && item->Kind == MenuItemKind::ServiceSubMenu) {
          item->Tag = &FindService(value);
          break;
        }
        if (item->Kind != MenuItemKind::Item && parameter != apService) {
          // Only an item carries an action.
          if (parameter == apFlags)
            Fail("Please specify action flags after specifying the action type");
          Fail("The " + Quoted(name) +
               " parameter is invalid in combination with this type of action");
        }
        ApplyActionParameter(parameter, value, action);
        break;
      }
    }
  }
  const TCvAction* a = action.get();
  const MenuItemKind kind = item->Kind;
  auto seenAction = [&](ActionParam p) {
    for (std::size_t i = mpFirstActionParam; i < std::size(kMenuParams); ++i)
      if (kMenuToAction[i - mpFirstActionParam] == p) return seen[i];
    return false;
  };
  if (!seen[mpType]) FailParameterExpected("Type");
  if ((kind == MenuItemKind::Item || kind == MenuItemKind::SubMenu) && !seen[mpCaption])
    FailParameterExpected("Caption");
  if ((kind == MenuItemKind::SubMenu || kind == MenuItemKind::ServiceSubMenu) && !seen[mpSubMenu])
    FailParameterExpected("SubMenu");
  if (kind == MenuItemKind::ServiceSubMenu && !item->Service()) FailParameterExpected("Service");
  if (kind == MenuItemKind::Item && IsKind(a, ActionKind::Service) && !seenAction(apService))
    FailParameterExpected("Service");
  if (IsRunOrShell(a) && !seenAction(apFileName)) FailParameterExpected("FileName");
  if (kind == MenuItemKind::Item && !a) FailParameterExpected("Action");
  if (IsKind(a, ActionKind::Multi) && !seenAction(apActions)) FailParameterExpected("Actions");
  if (IsKind(a, ActionKind::Service) && !seenAction(apServiceAction))
    FailParameterExpected("ServiceAction");
  if (a) CheckActionFlags(*a);

  if (kind == MenuItemKind::Item) {
    item->Tag = std::move(action);
    item->OnClick = OnSelectMenuItem;
  }
  // An action given before a later Type turned the line into another kind has no item to run
  // it; it goes with this frame.
  parent.Children.push_back(std::move(item));
}

// ---- Menu settings ----------------------------------------------------------------------------

void TCvConfigReader::HandleMenuSettingsLine(MenuSettings& settings, const std::string& line) {
  // Built once, on first use, in table order, so that an index into the names is also an index
  // into MenuDirectives(). The views remain valid because the table is static.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const auto& d : MenuDirectives()) n.push_back(d.name);
    return n;
  }();
  DirectiveLine(
      line, "Menu.*.Settings", names, MenuDirectiveLines, LineNumber,
      [this, &settings](int index, const std::string& value) {
        const MenuDirective& d = MenuDirectives()[static_cast<std::size_t>(index)];
        const std::string name(d.name);
        // The type selects both the parser and the variant alternative to write through. Each
        // branch parses before it assigns, so a bad value leaves the setting unchanged, apart from
        // a picture's Visible flag.
        switch (d.type) {
          case MenuValueType::Boolean: {
            auto b = script::ParseBoolean(value);
            if (!b)
              Fail("Unrecognized boolean value " + Quoted(value) +
                   " (should be 1, 0, yes, no, on, off, true or false)");
            settings.*std::get<bool MenuSettings::*>(d.member) = *b;
            break;
          }
          case MenuValueType::Keyword: {
            // The position in the directive's own list is the stored code: SHORTLINE on
            // SeparatorsSeparatorStyle gives 1.
            int k = KeywordIndex(d.keywords, value);
            if (k < 0)
              Fail("Invalid value " + Quoted(script::UpperCase(script::Trim(value))) +
                   " on directive " + Quoted(name));
            settings.*std::get<int MenuSettings::*>(d.member) = k;
            break;
          }
          case MenuValueType::Integer:
            settings.*std::get<int MenuSettings::*>(d.member) = ExpectInteger(value, name);
            break;
          case MenuValueType::Text:
            settings.*std::get<std::string MenuSettings::*>(d.member) = value;
            settings.BarCaptionVisible = true;  // the only text directive is the bar caption
            break;
          case MenuValueType::Colour: {
            auto c = script::ParseColour(value);
            if (!c) Fail("Invalid color specification on directive " + Quoted(name));
            (settings.*std::get<Colour MenuSettings::*>(d.member)).Value = *c;
            break;
          }
          case MenuValueType::Font: {
            auto member = std::get<FontSpec MenuSettings::*>(d.member);
            // Parsing starts from the current font, so a value with only a name keeps size, colour
            // and styles.
            settings.*member = ParseFont(value, settings.*member);
            // Naming a font ends the use of the system font for that part of the menu. The bar
            // caption font has no such switch.
            if (member == &MenuSettings::MenuFont) settings.MenuUseSystemFont = false;
            if (member == &MenuSettings::SeparatorsFont) settings.SeparatorsUseSystemFont = false;
            break;
          }
          case MenuValueType::Picture: {
            MenuPicture& picture = settings.*std::get<MenuPicture MenuSettings::*>(d.member);
            std::string path = script::ResolveScriptPath(ProgramFolder(), value);
            try {
              // Image is assigned only when the load succeeds. After a failure the former image
              // and path are still there, but the picture is hidden.
              picture.Image = Images->LoadBitmap(path);
            } catch (const EAbort&) {
              // An abort passes through unchanged and leaves Visible as it was.
              throw;
            } catch (const std::exception&) {
              picture.Visible = false;
              Fail("Could not load the file " + Quoted(value) + " specified in the directive " +
                   Quoted(name));
            }
            // Path and Visible are set last, so a visible picture always has the path its image
            // was loaded from.
            picture.Path = path;
            picture.Visible = true;
            break;
          }
        }
      });
}

}  // namespace corvane
