#pragma once
// The two stored forms of a colour (0x00BBGGRR, red in the low byte): the text form
// "$00BBGGRR" that the menus draw from, and the integer form that the bars and the dialog's
// swatches use.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Exceptions.h"

namespace corvane::presentation {

// A text that should have been an integer literal; the message names the text.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EConvertError"; }
};

// The current RGB value (0x00BBGGRR) of a system colour, by its system colour index.
using SystemColorResolver = std::function<std::uint32_t(int index)>;

// A colour with the high bit set names a system colour by its low byte.
bool IsSystemColor(std::uint32_t color);
// The colour as plain RGB: a system colour becomes its current value. Only the three colour
// bytes are kept, so the text form always has its nine characters.
std::uint32_t ColorToRgb(std::uint32_t color, const SystemColorResolver& resolveSystemColor);

// "$00" and the blue, green and red bytes in upper-case hexadecimal.
std::string ColorToSettingText(std::uint32_t color, const SystemColorResolver& resolveSystemColor);
// The integer form of the same colour.
std::uint32_t ColorToSettingInteger(std::uint32_t color,
                                    const SystemColorResolver& resolveSystemColor);

// Reads a text colour as the drawing code does: an integer literal, "$" marking hexadecimal.
std::optional<std::uint32_t> TryParseSettingColor(std::string_view text);
// The same; throws EConvertError "'<text>' is not a valid integer value" when it does not parse.
std::uint32_t SettingTextToColor(std::string_view text);
// The integer form as stored (a 32-bit value) back to a colour.
constexpr std::uint32_t SettingIntegerToColor(std::uint32_t stored) { return stored; }

}  // namespace corvane::presentation
