#pragma once
// The style sections that change how menu items look and behave, read and checked once when the
// configuration loads and again when a menu is about to open, so that drawing never meets a bad
// entry: per-caption colours, per-separator looks, column breaks and message items.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/IniFile.h"

namespace corvane::presentation {

enum class MenuSide { Left, Right };

// An entry the drawing code skips, with the text to show the user once the menu has closed.
struct StyleProblem {
  std::string text;
  bool terminates = false;  // the program ends after the box
};

// TextMenuColor: the look of every item whose caption contains `text`.
struct ItemColorRule {
  std::string text;
  std::uint32_t gradientStart = 0, gradientEnd = 0, fontColor = 0;
  std::optional<int> fontStyle;  // 0 to 3; none: the style stays as it was
};

// Left/RightSeparatorMenuColor: the look of every separator whose text contains `text`.
struct SeparatorRule {
  std::string text;
  std::uint32_t gradientStart = 0, gradientEnd = 0, fontColor = 0;
  std::optional<int> fontStyle;
  std::string fontName;
  int fontSize = 8;
};

// BigMenu: the submenu item with exactly this caption shows `columns` children per column.
struct ColumnRule {
  std::string caption;
  int columns = 0;
  bool bar = false;
};

// What a message item shows (the message windows read it when the item is clicked).
struct PendingMessage {
  int picture = 0;
  int fontSize = 0;
  std::uint32_t fontColor = 0, backgroundColor = 0;
  int extraWidth = 0;
  std::string kind, title, text;
  bool operator==(const PendingMessage&) const = default;
};

// TextMenu: the item with exactly this caption shows a message when clicked.
struct MessageRule {
  std::string caption;
  PendingMessage message;
};

struct MenuStyleRules {
  std::vector<ItemColorRule> itemColors;
  std::vector<SeparatorRule> leftSeparators, rightSeparators;
  std::vector<ColumnRule> columns;
  std::vector<MessageRule> messages;

  const std::vector<SeparatorRule>& Separators(MenuSide side) const {
    return side == MenuSide::Left ? leftSeparators : rightSeparators;
  }
};

// Reads the five sections. Entries with problems are left out; each problem is listed once, in
// section order. The entries the program writes itself (first field "NC") are placeholders and
// are left out too: they must not colour a caption that merely contains "NC".
MenuStyleRules ReadMenuStyleRules(const IniFile& ini, std::vector<StyleProblem>& problems);

// A caption as the style sections compare it: every "&" removed.
std::string CaptionWithoutMarkers(std::string_view caption);

// The later matching entry wins. Item colours and separators match by substring, columns and
// messages by the exact caption.
const ColumnRule* MatchColumns(const MenuStyleRules& rules, std::string_view caption);
const MessageRule* MatchMessage(const MenuStyleRules& rules, std::string_view caption);

enum class ColumnBreak { None, Column, ColumnWithBar };
// The break of each child of a submenu split into columns of `columns` children: child 0 never
// breaks. A column count below 1 means no breaks.
std::vector<ColumnBreak> ColumnBreaks(std::size_t childCount, int columns, bool bar);

}  // namespace corvane::presentation
