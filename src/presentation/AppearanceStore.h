#pragma once
// The look of the two tray menus as stored under HKCU\Software\<exe base name>64\Custom, and
// the appearance cache the drawing code reads instead of the registry.
#include <cstdint>
#include <span>
#include <string>

#include "platform/Registry.h"

namespace corvane::presentation {

// The values of one menu. Text colours stay text (the drawing code parses them); integer
// colours, integers and booleans are numbers. Names follow the right menu's value names.
struct MenuAppearance {
  // Items and separators.
  std::string HColorStart, HColorEnd;
  std::int32_t ReadColorStart = 0, ReadColorEnd = 0;
  std::string FontColorHighlight;
  std::int32_t ReadFontColorHighlight = 0;
  std::string ColorBckgStart, ColorBckgEnd;
  std::int32_t ReadColorBckgStart = 0, ReadColorBckgEnd = 0;
  std::string FontColorBckg;
  std::int32_t ReadFontColorBckg = 0;
  std::int32_t StyleHighLight = 0, StyleBckg = 0;
  std::string GradientSeparatorStart, GradientSeparatorEnd;
  std::int32_t ReadGradientSeparatorStart = 0, ReadGradientSeparatorEnd = 0;
  std::string GradientLineSeparatorStart, GradientLineSeparatorEnd;
  std::int32_t ReadGradientLineSeparatorStart = 0, ReadGradientLineSeparatorEnd = 0;
  std::string FontColorSeparator;
  std::int32_t ReadFontColorSeparator = 0;
  std::int32_t StyleTextSeparator = 0, StyleLineSeparator = 0, StyleLineColorSeparator = 0;
  std::int32_t ReadSpinEditSeparatorHeight = 0;
  std::string SeparatorFontName;
  std::int32_t SeparatorFontColor = 0, SeparatorFontStyle = 0, SeparatorFontSize = 0;
  std::int32_t HotKeys = 0;
  std::int32_t StyleMenuItems = 0;  // one value for both menus
  // The side bar.
  bool BarVisible = false;
  std::string CaptionBarText;
  std::int32_t BarAlignCaption = 0;
  std::string FontName;
  std::int32_t FontColor = 0, FontStyle = 0, FontSize = 0;
  std::int32_t BarDirection = 0, BarSide = 0;
  std::string ColorBarStart, ColorBarEnd;
  std::int32_t ReadColorBarStart = 0, ReadColorBarEnd = 0;
  std::int32_t StyleBar = 0;
  std::int32_t ReadSpinEditBarWidth = 0;
  std::string SelectPictureBarText;
  bool BarPictureVisible = false, BarPictureTransparent = false;
  std::int32_t ReadSpinEditBarPictureOffsetX = 0, ReadSpinEditBarPictureOffsetY = 0;
};

struct AppearanceCache {
  MenuAppearance Left, Right;
};

// Which operation writes a value besides the first-start defaults.
enum class AppearanceGroup {
  Item,           // "Reset Custom"
  SeparatorFont,  // "Reset Custom Bar"
  Bar,            // "Reset Custom Bar"
  Scheduler,      // no reset
};

enum class AppearanceKind { Text, Integer, Boolean };  // REG_SZ, REG_DWORD, REG_DWORD 0 or 1

// One row: the right menu's value and the left menu's twin (the same name for a shared value).
struct AppearanceValue {
  const char* rightName;
  const char* leftName;
  AppearanceKind kind;
  AppearanceGroup group;
  const char* rightText;  // Text
  const char* leftText;
  std::uint32_t rightNumber;  // Integer, Boolean
  std::uint32_t leftNumber;
  std::string MenuAppearance::*text;  // where the cache keeps it; none for values it does not hold
  std::int32_t MenuAppearance::*number;
  bool MenuAppearance::*flag;
};

// Every value of the key with its type and first-start default.
std::span<const AppearanceValue> AppearanceValues();

// "Software\<file name without extension>64\Custom".
std::string AppearanceKeyPath(const std::string& exePath);

// Writes every value that does not exist yet with its default. A value that exists is left as
// it is, also when it has another type (LoadAppearance then reads the default in its place).
// Returns false, having done nothing, when the key cannot be opened or created.
bool EnsureAppearanceDefaults(platform::Registry& registry, const std::string& keyPath);

// Copies every value into the cache; a missing value or one of another type reads as its default.
// Returns false, leaving the cache as it was, when the key cannot be opened.
bool LoadAppearance(platform::Registry& registry, const std::string& keyPath,
                    AppearanceCache& cache);

// "Reset Custom": the item and separator values (not the separator fonts), the bar gradient
// styles, and the bar colours with values of their own.
bool ResetItemAppearance(platform::Registry& registry, const std::string& keyPath);
// "Reset Custom Bar": the side-bar values and the separator fonts.
bool ResetBarAppearance(platform::Registry& registry, const std::string& keyPath);

// "Notify me when a service stops", the REG_DWORD NotifyServiceStop of the Custom key: on unless
// it holds 0 (missing, of another type or unreadable reads as on).
bool GetNotifyServiceStop(platform::Registry& registry, const std::string& keyPath);
void SetNotifyServiceStop(platform::Registry& registry, const std::string& keyPath, bool on);

}  // namespace corvane::presentation
