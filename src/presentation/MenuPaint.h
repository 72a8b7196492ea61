#pragma once
// How a tray menu item looks, worked out without a window system: the look of a whole menu is
// resolved once when it is about to open (from the appearance cache, the menu script's settings
// and the style sections), and each item then becomes a paint plan, a list of plain drawing
// operations that the Win32 painter carries out. Sizes are in pixels at the menu's DPI.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ImageLoader.h"
#include "presentation/AppearanceStore.h"
#include "presentation/MenuStyleRules.h"
#include "presentation/SettingColor.h"
#include "script/MenuModel.h"

namespace corvane::presentation {

struct PaintRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PaintRect&) const = default;
};

enum class GradientStyle { Horizontal, Vertical, DiagonalLeftToRight, DiagonalRightToLeft };

struct FontLook {
  std::string face;
  int points = 8;
  bool bold = false, italic = false, underline = false;
  int escapement = 0;  // tenths of a degree: 900 reads bottom to top, 2700 top to bottom
  bool operator==(const FontLook&) const = default;
};

struct TextSize {
  int width = 0, height = 0;
};

// Text measurement of the window system (the painter's), at the menu's DPI.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // One run of text; with `prefixes`, "&" marks the next character and takes no room itself.
  // Line breaks start new lines.
  virtual TextSize Measure(const FontLook& font, std::string_view text, bool prefixes) const = 0;
  // The same, broken into words to fit `maxWidth`.
  virtual TextSize MeasureWrapped(const FontLook& font, std::string_view text,
                                  int maxWidth) const = 0;
};

struct GradientOp {
  PaintRect rect;
  std::uint32_t start = 0, end = 0;  // 0x00BBGGRR
  GradientStyle style = GradientStyle::Horizontal;
};
struct FrameOp {  // one pixel wide, along the inside of the rectangle
  PaintRect rect;
  std::uint32_t color = 0;
};
struct LineOp {  // from (x1, y) to (x2, y), one pixel high
  int x1 = 0, x2 = 0, y = 0;
  std::uint32_t color = 0;
};
struct TextOp {
  PaintRect rect;  // drawn from its top-left corner, clipped to the item
  std::string text;
  FontLook font;
  std::uint32_t color = 0;
  bool prefixes = false;  // "&" underlines the next character instead of showing
  bool wordWrap = false;
  int horizontalAlign = 0;  // 0 left, 1 centre, 2 right
};
struct RotatedTextOp {  // the text's origin; the font's escapement turns it
  int x = 0, y = 0;
  std::string text;
  FontLook font;
  std::uint32_t color = 0;
};
struct IconOp {
  int x = 0, y = 0;
  int index = -1;  // in the menu's image list
  bool disabled = false;
};
struct PictureOp {
  int x = 0, y = 0;
  std::shared_ptr<platform::LoadedImage> image;
  bool transparent = false;
  int width = 0, height = 0;  // stretched to this size; 0: the picture's own
};
using PaintOp = std::variant<GradientOp, FrameOp, LineOp, TextOp, RotatedTextOp, IconOp, PictureOp>;

struct PaintPlan {
  std::vector<PaintOp> ops;
};

// The colours the window system chooses (0x00BBGGRR).
struct SystemColors {
  std::uint32_t menu = 0xF0F0F0, buttonFace = 0xF0F0F0, menuText = 0, highlight = 0xD77800,
                highlightText = 0xFFFFFF, grayText = 0x6D6D6D, buttonShadow = 0xA0A0A0,
                buttonHighlight = 0xFFFFFF;
  std::string menuFontFace = "Segoe UI";
  int menuFontPoints = 9;
};

struct SeparatorLook {
  FontLook font;
  std::uint32_t fontColor = 0;
  std::uint32_t gradientStart = 0, gradientEnd = 0;
  GradientStyle gradientStyle = GradientStyle::Horizontal;
  int lineStyle = 0;  // 0 line, 1 short line, 2 caption
  int alignment = 2;  // of the caption: 0 left, 1 right, 2 centre
  bool flatLines = false;
  bool fade = false;  // the line's ends fade into fadeColor over fadeWidth pixels
  std::uint32_t fadeColor = 0;
  int fadeWidth = 0;
};

struct BarLook {
  bool visible = false;
  int width = 20;
  bool rightSide = false;
  std::uint32_t start = 0, end = 0;
  GradientStyle style = GradientStyle::Vertical;
  std::optional<std::uint32_t> border;
  bool captionVisible = false;
  std::string caption;
  FontLook captionFont;
  std::uint32_t captionColor = 0;
  int captionAlignment = 0;  // 0 top, 1 bottom, 2 middle
  int captionDirection = 0;  // 0 reads bottom to top, 1 top to bottom
  int captionOffset = 0;
  int captionDepth = 0;  // the shadow's distance from the text
  std::optional<std::uint32_t> captionShadow, captionHighlight;
  int space = 0;                                   // between the bar and the items
  std::shared_ptr<platform::LoadedImage> picture;  // shown when set
  bool pictureTransparent = false;
  int pictureOffsetX = 0, pictureOffsetY = 0;
  int pictureHorizontal = 0, pictureVertical = 0;     // 0 left/top, 1 right/bottom, 2 centre
  std::shared_ptr<platform::LoadedImage> background;  // under the caption, when set
  int backgroundDrawStyle = 0;                        // 0 placed, 1 tiled, 2 stretched
  bool backgroundTransparent = false;
  int backgroundOffsetX = 0, backgroundOffsetY = 0;
  int backgroundHorizontal = 0, backgroundVertical = 0;
};

// Everything the items of one menu are measured and painted from, for one opening.
struct MenuLook {
  MenuSide side = MenuSide::Right;
  int style = 2;             // 0 and 1 expert (colours by the style sections), 2 custom colours
  int hotKeys = 0;           // 0 markers hidden, 1 manual, 2 automatic
  bool autoHotkeys = false;  // the pop-up gives captions without a marker one
  bool reduceLines = false;  // redundant separators are not shown
  FontLook itemFont;
  std::uint32_t itemTextColor = 0;
  std::uint32_t backgroundStart = 0, backgroundEnd = 0, backgroundText = 0;
  GradientStyle backgroundStyle = GradientStyle::Horizontal;
  std::uint32_t highlightStart = 0, highlightEnd = 0, highlightText = 0;
  GradientStyle highlightStyle = GradientStyle::Horizontal;
  SeparatorLook separator;
  bool lineColouring = false;
  std::uint32_t lineStart = 0, lineEnd = 0;
  int separatorHeight = 16;
  BarLook bar;
  std::vector<ItemColorRule> itemColors;
  std::vector<SeparatorRule> separatorRules;
  SystemColors system;
  int dpi = 96;
  int iconWidth = 16, iconHeight = 16;
};

// The look of menu `side` in the shared menu style: style 2 takes the appearance cache's values,
// styles 0 and 1 the menu script's settings. A text colour of the cache that does not parse is
// listed as a problem (with the conversion's text) and its default is used.
MenuLook ResolveMenuLook(const AppearanceCache& cache, MenuSide side, const MenuSettings& settings,
                         const MenuStyleRules& rules, const SystemColors& system, int dpi,
                         std::vector<StyleProblem>& problems);

// One item as the window system reports it.
struct ItemView {
  std::string caption;  // as shown, hot-key markers included
  std::string hint;     // a separator's text
  bool separator = false;
  bool selected = false, checked = false, disabled = false;
  bool hasSubmenu = false;
  int imageIndex = -1;  // -1, or an index the image list holds
};

// A pixel size of the 96-DPI design at the look's DPI.
int Scaled(const MenuLook& look, int pixels);

// The width and height of an item. A top-level item of a menu with a side bar counts the bar.
TextSize MeasureItem(const MenuLook& look, const ItemView& item, bool topLevel,
                     const TextMeasurer& measurer);

// The item's plan; `rect` is the item without the side bar.
PaintPlan PlanItem(const MenuLook& look, const ItemView& item, const PaintRect& rect,
                   const TextMeasurer& measurer);

// The side bar over the whole height of the menu's items, `bar` in the coordinates of the item
// being painted (each item paints its own slice of it).
PaintPlan PlanSideBar(const BarLook& bar, const PaintRect& barRect, const TextMeasurer& measurer);

// The caption as the pop-up shows it: mode 0 hides markers ("&&" stays one "&").
std::string DisplayedCaption(std::string_view caption, int hotKeys);

// Which items a menu level shows: with line reduction, separators at either end and a separator
// right after another one are left out.
std::vector<bool> ShownItems(const std::vector<bool>& isSeparator, bool reduceLines);

// Automatic hot keys: each caption without a marker gets one before its first letter or digit
// that no caption of the same menu level uses as its hot key yet.
std::vector<std::string> AssignHotkeys(const std::vector<std::string>& captions);

}  // namespace corvane::presentation
