#include "presentation/SettingColor.h"

#include <cstdio>

#include "script/ScriptText.h"

namespace corvane::presentation {

bool IsSystemColor(std::uint32_t color) { return (color & 0x80000000u) != 0; }

std::uint32_t ColorToRgb(std::uint32_t color, const SystemColorResolver& resolveSystemColor) {
  if (IsSystemColor(color)) {
    // Without a resolver there is no current value to give; black is what a missing colour
    // draws as anyway.
    color = resolveSystemColor ? resolveSystemColor(static_cast<int>(color & 0xFFu)) : 0u;
  }
  return color & 0x00FFFFFFu;
}

std::string ColorToSettingText(std::uint32_t color, const SystemColorResolver& resolveSystemColor) {
  char text[16];
  std::snprintf(text, sizeof text, "$%08X",
                static_cast<unsigned>(ColorToRgb(color, resolveSystemColor)));
  return text;
}

std::uint32_t ColorToSettingInteger(std::uint32_t color,
                                    const SystemColorResolver& resolveSystemColor) {
  return ColorToRgb(color, resolveSystemColor);
}

std::optional<std::uint32_t> TryParseSettingColor(std::string_view text) {
  // The script's integer rule, so a colour copied from the script reads the same here.
  if (auto value = script::ParseInteger(text)) return static_cast<std::uint32_t>(*value);
  return std::nullopt;
}

std::uint32_t SettingTextToColor(std::string_view text) {
  if (auto value = TryParseSettingColor(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace corvane::presentation
