#pragma once
// Message items: what a click on a menu item bound to a [TextMenu] entry shows, and the sizes
// of the message window for it. Portable; the window itself is MessageWindow.win32.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "presentation/MenuStyleRules.h"

namespace corvane::presentation {

enum class MessageKind { Flash, Rtf, Pdf };

inline constexpr std::string_view kMessageKindWarning =
    "Syntax error in the TextKey section.\rCheck if FLASH, RTF or PDF Option is correct.";

// The kind in any letter case; nothing for another word.
std::optional<MessageKind> ParseMessageKind(std::string_view kind);

// The file of an RTF or PDF message: blanks around it go, and every "''" is deleted (a file
// name written with doubled quotes in the INI file).
std::string CleanMessagePath(std::string_view text);

// A FLASH text as shown: "#13" breaks the line, "&#44;" is a comma.
std::string FlashDisplayText(std::string_view text);

struct TextExtent {
  int width = 0, height = 0;
};
// Measures one line of text in the message font (Tahoma at the message's size), in pixels.
using MeasureText = std::function<TextExtent(const std::string& text)>;

// Window, header and text-field sizes in pixels at 96 DPI.
struct MessageLayout {
  int windowWidth = 0, windowHeight = 0;
  int editWidth = 0, editHeight = 0;
  int headerWidth = 0;
};

// The FLASH window follows its text: as wide as the widest line plus the entry's extra width,
// as high as its lines, but never higher than the fixed RTF height.
MessageLayout FlashLayout(std::string_view text, int extraWidth, const MeasureText& measure);
MessageLayout RtfLayout(int extraWidth);

// Which of the five header icons a picture number shows: 0-4 themselves, above that the first;
// a negative number leaves the one shown before.
int HeaderIcon(int picture, int shownBefore);

}  // namespace corvane::presentation
