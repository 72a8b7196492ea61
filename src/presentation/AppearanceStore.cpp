#include "presentation/AppearanceStore.h"

#include <memory>

#include "core/Exceptions.h"

namespace corvane::presentation {

namespace {

using M = MenuAppearance;
using G = AppearanceGroup;
using platform::RegistryHive;

// The braces follow the field order of AppearanceValue, so reordering that struct means reordering
// all the row builders. A row that names no group becomes an Item row and is then overwritten by
// ResetItemAppearance.
constexpr AppearanceValue Text(const char* right, const char* left, const char* rightDefault,
                               const char* leftDefault, std::string M::*field, G group = G::Item) {
  return {right,   left,   AppearanceKind::Text, group, rightDefault, leftDefault, 0, 0, field,
          nullptr, nullptr};
}
// For the usual case of one default for both menus. The scheduler rows pass nullptr as the field:
// with the group as fifth argument only this overload fits, and the row is then kept in the
// registry but not in the cache.
constexpr AppearanceValue Text(const char* right, const char* left, const char* byDefault,
                               std::string M::*field, G group = G::Item) {
  return Text(right, left, byDefault, byDefault, field, group);
}
// The default is unsigned because that is how a DWORD is written, while the cache member is
// signed; LoadOne does the conversion.
constexpr AppearanceValue Integer(const char* right, const char* left, std::uint32_t byDefault,
                                  std::int32_t M::*field, G group = G::Item) {
  return {right,     left,      AppearanceKind::Integer,
          group,     nullptr,   nullptr,
          byDefault, byDefault, nullptr,
          field,     nullptr};
}
// Takes no group: each Boolean row belongs to Bar. The defaults are stored as numbers, so true for
// the right menu and false for the left become 1 and 0.
constexpr AppearanceValue Boolean(const char* right, const char* left, bool rightDefault,
                                  bool leftDefault, bool M::*field) {
  return {right,        left,        AppearanceKind::Boolean,
          G::Bar,       nullptr,     nullptr,
          rightDefault, leftDefault, nullptr,
          nullptr,      field};
}

// In the order of the first start's writes.
constexpr AppearanceValue kValues[] = {
    // Items and separators.
    Text("HColorStart", "HColorStartLeft", "$00D7911C", &M::HColorStart),
    Text("HColorEnd", "HColorEndLeft", "$00ECD0AE", &M::HColorEnd),
    Integer("ReadColorStart", "ReadColorStartLeft", 14127388, &M::ReadColorStart),
    Integer("ReadColorEnd", "ReadColorEndLeft", 14968347, &M::ReadColorEnd),
    Text("FontColorHighlight", "FontColorHighlightLeft", "$00FFFFFF", &M::FontColorHighlight),
    Integer("ReadFontColorHighlight", "ReadFontColorHighlightLeft", 16777215,
            &M::ReadFontColorHighlight),
    Text("ColorBckgStart", "ColorBckgStartLeft", "$00EEEEEE", &M::ColorBckgStart),
    Text("ColorBckgEnd", "ColorBckgEndLeft", "$00EEEEEE", &M::ColorBckgEnd),
    Integer("ReadColorBckgStart", "ReadColorBckgStartLeft", 15658734, &M::ReadColorBckgStart),
    Integer("ReadColorBckgEnd", "ReadColorBckgEndLeft", 15658734, &M::ReadColorBckgEnd),
    Text("FontColorBckg", "FontColorBckgLeft", "$00000000", &M::FontColorBckg),
    Integer("ReadFontColorBckg", "ReadFontColorBckgLeft", 0, &M::ReadFontColorBckg),
    Integer("StyleHighLight", "StyleHighLightLeft", 0, &M::StyleHighLight),
    Integer("StyleBckg", "StyleBckgLeft", 0, &M::StyleBckg),
    Text("GradientSeparatorStart", "GradientSeparatorStartLeft", "$00F2A626",
         &M::GradientSeparatorStart),
    Text("GradientSeparatorEnd", "GradientSeparatorEndLeft", "$00C57F0B", &M::GradientSeparatorEnd),
    Integer("ReadGradientSeparatorStart", "ReadGradientSeparatorStartLeft", 15902246,
            &M::ReadGradientSeparatorStart),
    Integer("ReadGradientSeparatorEnd", "ReadGradientSeparatorEndLeft", 16711680,
            &M::ReadGradientSeparatorEnd),
    Text("GradientLineSeparatorStart", "GradientLineSeparatorStartLeft", "$00EEEEEE",
         &M::GradientLineSeparatorStart),
    Text("GradientLineSeparatorEnd", "GradientLineSeparatorEndLeft", "$00EEEEEE",
         &M::GradientLineSeparatorEnd),
    Integer("ReadGradientLineSeparatorStart", "ReadGradientLineSeparatorStartLeft", 15658734,
            &M::ReadGradientLineSeparatorStart),
    Integer("ReadGradientLineSeparatorEnd", "ReadGradientLineSeparatorEndLeft", 15658734,
            &M::ReadGradientLineSeparatorEnd),
    Text("FontColorSeparator", "FontColorSeparatorLeft", "$00FFFFFF", &M::FontColorSeparator),
    Integer("ReadFontColorSeparator", "ReadFontColorSeparatorLeft", 16777215,
            &M::ReadFontColorSeparator),
    Integer("StyleTextSeparator", "StyleTextSeparatorLeft", 0, &M::StyleTextSeparator),
    Integer("StyleLineSeparator", "StyleLineSeparatorLeft", 2, &M::StyleLineSeparator),
    Integer("StyleLineRightColorSeparator", "StyleLineLeftColorSeparator", 0,
            &M::StyleLineColorSeparator),
    Integer("ReadSpinEditSeparatorHeight", "ReadSpinEditSeparatorHeightLeft", 16,
            &M::ReadSpinEditSeparatorHeight),
    Text("RightSeparatorFontName", "LeftSeparatorFontName", "Tahoma", &M::SeparatorFontName,
         G::SeparatorFont),
    Integer("RightSeparatorFontColor", "LeftSeparatorFontColor", 14127388, &M::SeparatorFontColor,
            G::SeparatorFont),
    Integer("RightSeparatorFontStyle", "LeftSeparatorFontStyle", 0, &M::SeparatorFontStyle,
            G::SeparatorFont),
    Integer("RightSeparatorFontSize", "LeftSeparatorFontSize", 8, &M::SeparatorFontSize,
            G::SeparatorFont),
    Integer("HotKeysRight", "HotKeysLeft", 0, &M::HotKeys),
    Integer("StyleMenuItems", "StyleMenuItems", 2, &M::StyleMenuItems),
    // The side bar.
    Boolean("RightBarVisible", "LeftBarVisible", true, false, &M::BarVisible),
    Text("RightCaptionBarText", "LeftCaptionBarText", "Corvane Right Bar", "Corvane Left Bar",
         &M::CaptionBarText, G::Bar),
    Integer("RightBarAlignCaption", "LeftBarAlignCaption", 1, &M::BarAlignCaption, G::Bar),
    Text("RightFontName", "LeftFontName", "Tahoma", &M::FontName, G::Bar),
    Integer("RightFontColor", "LeftFontColor", 14127388, &M::FontColor, G::Bar),
    Integer("RightFontStyle", "LeftFontStyle", 0, &M::FontStyle, G::Bar),
    Integer("RightFontSize", "LeftFontSize", 20, &M::FontSize, G::Bar),
    Integer("RightBarDirection", "LeftBarDirection", 0, &M::BarDirection, G::Bar),
    Integer("RightBarSide", "LeftBarSide", 0, &M::BarSide, G::Bar),
    Text("RightColorBarStart", "LeftColorBarStart", "$00D7911C", &M::ColorBarStart, G::Bar),
    Text("RightColorBarEnd", "LeftColorBarEnd", "$00ECD0AE", &M::ColorBarEnd, G::Bar),
    Integer("ReadRightColorBarStart", "ReadLeftColorBarStart", 14127388, &M::ReadColorBarStart,
            G::Bar),
    Integer("ReadRightColorBarEnd", "ReadLeftColorBarEnd", 15519918, &M::ReadColorBarEnd, G::Bar),
    Integer("RightStyleBar", "LeftStyleBar", 2, &M::StyleBar, G::Bar),
    Integer("ReadSpinEditRightBarWidth", "ReadSpinEditLeftBarWidth", 32, &M::ReadSpinEditBarWidth,
            G::Bar),
    Text("SelectRightPictureBarText", "SelectLeftPictureBarText", "", &M::SelectPictureBarText,
         G::Bar),
    Boolean("RightBarPictureVisible", "LeftBarPictureVisible", true, true, &M::BarPictureVisible),
    Boolean("RightBarPictureTransparent", "LeftBarPictureTransparent", true, true,
            &M::BarPictureTransparent),
    Integer("ReadSpinEditRightBarPictureOffsetX", "ReadSpinEditLeftBarPictureOffsetX", 0,
            &M::ReadSpinEditBarPictureOffsetX, G::Bar),
    Integer("ReadSpinEditRightBarPictureOffsetY", "ReadSpinEditLeftBarPictureOffsetY", 0,
            &M::ReadSpinEditBarPictureOffsetY, G::Bar),
    // Kept in the same key for the scheduler.
    Text("StarOnOff", "StarOnOff", "", nullptr, G::Scheduler),
    Text("SchedulerStartOnOff", "SchedulerStartOnOff", "False", nullptr, G::Scheduler),
};

// "Reset Custom" gives the bars colours of its own, not their first-start defaults.
struct ResetColor {
  // The names are spelled out per side because these rows are written directly, without the table.
  // Nothing derives the integer from the text, so a new colour has to be entered in both.
  const char* textName;
  const char* text;
  const char* integerName;
  std::uint32_t integer;
};
// The right bar differs visibly from the table: RightColorBarStart is $00D7911C after a first
// start and $00EEEEEE after this reset.
constexpr ResetColor kItemResetBarColors[] = {
    {"LeftColorBarStart", "$00D7911C", "ReadLeftColorBarStart", 14127388},
    {"LeftColorBarEnd", "$00ECD0AE", "ReadLeftColorBarEnd", 14968347},
    {"RightColorBarStart", "$00EEEEEE", "ReadRightColorBarStart", 15658734},
    {"RightColorBarEnd", "$00EEEEEE", "ReadRightColorBarEnd", 15658734},
};

enum class Side { Right, Left };

const char* NameOf(const AppearanceValue& value, Side side) {
  return side == Side::Right ? value.rightName : value.leftName;
}

// Overwrites whatever is there; a caller that must keep an existing value has to check for it
// first. Integer and Boolean rows both end up as a DWORD.
void WriteDefault(platform::RegistryKey& key, const AppearanceValue& value, Side side) {
  const char* name = NameOf(value, side);
  if (value.kind == AppearanceKind::Text)
    key.WriteString(name, side == Side::Right ? value.rightText : value.leftText);
  else
    key.WriteDWord(name, side == Side::Right ? value.rightNumber : value.leftNumber);
}

// A shared value has one name for both menus: it is one registry value, written once.
template <typename Visit>
void ForEachName(const AppearanceValue& value, Visit visit) {
  visit(Side::Right);
  // Compares the characters, since equal literals need not share an address. StyleMenuItems has
  // the same name twice and is visited once, as Right, so its right default is the one that
  // counts; HotKeysRight and HotKeysLeft give two visits.
  if (std::string_view(value.leftName) != value.rightName) visit(Side::Left);
}

// The key opened for writing, created if missing; nullptr when that is refused.
std::unique_ptr<platform::RegistryKey> OpenForWriting(platform::Registry& registry,
                                                      const std::string& keyPath) {
  // Only EOSError becomes nullptr; any other exception passes through.
  try {
    return registry.CreateKey(RegistryHive::CurrentUser, keyPath);
  } catch (const EOSError&) {
    return nullptr;
  }
}

// Writes the defaults of every row in one of the given groups, for both menus. The key is opened
// before the first write, so false means that nothing was changed. There is no rollback: if a
// write throws, the rows before it keep their new values.
bool WriteGroups(platform::Registry& registry, const std::string& keyPath,
                 std::initializer_list<AppearanceGroup> groups) {
  auto key = OpenForWriting(registry, keyPath);
  if (!key) return false;
  for (const AppearanceValue& value : kValues) {
    bool wanted = false;
    for (AppearanceGroup group : groups) wanted = wanted || value.group == group;
    if (wanted) ForEachName(value, [&](Side side) { WriteDefault(*key, value, side); });
  }
  return true;
}

// Copies one row for one side into the menu. The member pointer that is set decides the type read
// and where it goes, so the same code serves each field of MenuAppearance.
void LoadOne(const platform::RegistryKey& key, const AppearanceValue& value, Side side,
             MenuAppearance& menu) {
  // The scheduler rows have no cache member and are skipped before the registry is asked.
  if (!value.text && !value.number && !value.flag) return;
  const char* name = NameOf(value, side);
  const bool right = side == Side::Right;
  if (value.text) {
    // Each side falls back to its own default: without LeftCaptionBarText the left menu gets
    // "Corvane Left Bar", not the right menu's text.
    menu.*value.text = key.ReadString(name).value_or(right ? value.rightText : value.leftText);
    return;
  }
  const std::uint32_t number =
      key.ReadDWord(name).value_or(right ? value.rightNumber : value.leftNumber);
  // Keeps the bits of the DWORD, so numbers above 0x7FFFFFFF turn negative: 0xFFFFFFFF is cached
  // as -1.
  if (value.number) menu.*value.number = static_cast<std::int32_t>(number);
  // Any number but 0 counts as true, so a stored 2 reads the same as 1.
  if (value.flag) menu.*value.flag = number != 0;
}

}  // namespace

// The span refers to the constant table and stays valid as long as the program runs.
std::span<const AppearanceValue> AppearanceValues() { return kValues; }

std::string AppearanceKeyPath(const std::string& exePath) {
  // The colon covers a path relative to a drive, such as "C:Tray.exe". Cutting the folders off
  // first also keeps a dot in a folder name from being taken for the extension.
  const std::size_t slash = exePath.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
  // Only the last extension goes: "C:\Apps\Tray.exe" gives "Software\Tray64\Custom", and
  // "Tray.v2.exe" keeps "Tray.v2" as its name. A name without a dot is used whole.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return "Software\\" + name + "64\\Custom";
}

bool EnsureAppearanceDefaults(platform::Registry& registry, const std::string& keyPath) {
  auto key = OpenForWriting(registry, keyPath);
  if (!key) return false;
  for (const AppearanceValue& value : kValues) {
    ForEachName(value, [&](Side side) {
      // Asks for the value in whatever type it has, because a typed read could not tell a missing
      // value from one of another type. Once all values exist, a further call writes nothing.
      if (!key->ReadValue(NameOf(value, side))) WriteDefault(*key, value, side);
    });
  }
  return true;
}

bool LoadAppearance(platform::Registry& registry, const std::string& keyPath,
                    AppearanceCache& cache) {
  // Opening creates a missing key, so on a fresh system this succeeds with an empty key and fills
  // the cache with the defaults.
  auto key = OpenForWriting(registry, keyPath);
  if (!key) return false;
  // Filled aside first: a read that throws half-way leaves the cache as it was.
  AppearanceCache loaded;
  for (const AppearanceValue& value : kValues) {
    // Both sides are read for every row, without ForEachName: a shared value such as
    // StyleMenuItems has one registry entry but must reach both menus in the cache.
    LoadOne(*key, value, Side::Right, loaded.Right);
    LoadOne(*key, value, Side::Left, loaded.Left);
  }
  cache = std::move(loaded);
  return true;
}

bool ResetItemAppearance(platform::Registry& registry, const std::string& keyPath) {
  if (!WriteGroups(registry, keyPath, {G::Item})) return false;
  // The rest are Bar rows, which the Item pass did not write. Should this second opening fail,
  // false is returned although the item values have already been reset.
  auto key = OpenForWriting(registry, keyPath);
  if (!key) return false;
  key->WriteDWord("LeftStyleBar", 2);
  key->WriteDWord("RightStyleBar", 2);
  for (const ResetColor& color : kItemResetBarColors) {
    key->WriteString(color.textName, color.text);
    key->WriteDWord(color.integerName, color.integer);
  }
  return true;
}

// Also undoes the bar colours that ResetItemAppearance sets: RightColorBarStart goes from
// $00EEEEEE back to $00D7911C. The visibility flags are reset too, so the right bar is shown again
// and the left one hidden. Item and scheduler rows stay as they are.
bool ResetBarAppearance(platform::Registry& registry, const std::string& keyPath) {
  return WriteGroups(registry, keyPath, {G::Bar, G::SeparatorFont});
}

constexpr const char* kNotifyServiceStop = "NotifyServiceStop";

bool GetNotifyServiceStop(platform::Registry& registry, const std::string& keyPath) {
  try {
    auto key = registry.OpenKey(platform::RegistryHive::CurrentUser, keyPath, false);
    return !key || key->ReadDWord(kNotifyServiceStop).value_or(1) != 0;
  } catch (const std::exception&) {
    return true;
  }
}

void SetNotifyServiceStop(platform::Registry& registry, const std::string& keyPath, bool on) {
  auto key = registry.CreateKey(platform::RegistryHive::CurrentUser, keyPath);
  if (key) key->WriteDWord(kNotifyServiceStop, on ? 1 : 0);
}

}  // namespace corvane::presentation
