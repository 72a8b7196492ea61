/*
 * Turns menu settings into a resolved look and then into ordered lists of drawing operations;
 * nothing is drawn here. ResolveMenuLook merges the script's settings, the cached appearance and
 * the colour rules into a MenuLook, which MeasureItem uses for sizes and PlanItem for painting,
 * while its bar part goes to PlanSideBar. The order in a plan matters, because later operations
 * are meant to cover earlier ones. Text sizes come from the caller's TextMeasurer, so the layout
 * arithmetic needs no window. ShownItems and AssignHotkeys work on plain lists, apart from any
 * look, and nothing is kept between calls.
 */
#include "presentation/MenuPaint.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace corvane::presentation {

namespace {

// Colour indexes of the window system, for the script's system colours.
constexpr int kColorMenu = 4;
constexpr int kColorMenuText = 7;
constexpr int kColorHighlight = 13;
constexpr int kColorHighlightText = 14;
constexpr int kColorButtonFace = 15;
constexpr int kColorButtonShadow = 16;
constexpr int kColorGrayText = 17;
constexpr int kColorButtonHighlight = 20;
constexpr std::uint32_t kNoColour = 0x1FFFFFFF;  // the script's "none"
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kGrey = 0x808080;
constexpr std::uint32_t kPlainHighlight = 0xD77800;

constexpr std::string_view kLineMarker = "#13";

// Any number outside 1 to 3, negative ones included, ends up horizontal, so an odd value in the
// settings still gives a drawable style.
GradientStyle GradientOf(int value) {
  switch (value) {
    case 1:
      return GradientStyle::Vertical;
    case 2:
      return GradientStyle::DiagonalLeftToRight;
    case 3:
      return GradientStyle::DiagonalRightToLeft;
    default:
      return GradientStyle::Horizontal;
  }
}

// Only 0 to 3 are applied; other values keep what the font had.
void ApplyFontStyle(FontLook& font, std::optional<int> style) {
  // The number is read as two bits: 1 is bold, 2 italic, 3 both, and 0 clears both. Underline is
  // left as it was.
  if (!style || *style < 0 || *style > 3) return;
  font.bold = (*style & 1) != 0;
  font.italic = (*style & 2) != 0;
}

// A plain colour loses its top byte. A system colour carries an index in its low byte, looked up
// in the colours the caller passed; an index without a case here falls back to the button face.
std::uint32_t ResolveColour(std::uint32_t colour, const SystemColors& system) {
  if (!IsSystemColor(colour)) return colour & 0x00FFFFFFu;
  switch (colour & 0xFFu) {
    case kColorMenu:
      return system.menu;
    case kColorMenuText:
      return system.menuText;
    case kColorHighlight:
      return system.highlight;
    case kColorHighlightText:
      return system.highlightText;
    case kColorButtonFace:
      return system.buttonFace;
    case kColorButtonShadow:
      return system.buttonShadow;
    case kColorGrayText:
      return system.grayText;
    case kColorButtonHighlight:
      return system.buttonHighlight;
    default:
      return system.buttonFace;
  }
}

// The font's colour is left out, because it may be a system colour and needs ResolveColour with
// the system's values; callers resolve it separately.
FontLook FontOf(const FontSpec& source) {
  FontLook font;
  font.face = source.Name;
  font.points = source.Size;
  font.bold = (source.Styles & fsBold) != 0;
  font.italic = (source.Styles & fsItalic) != 0;
  font.underline = (source.Styles & fsUnderline) != 0;
  return font;
}

// A text colour of the cache; one that does not parse is reported and its default drawn.
struct TextColourReader {
  // Refers to the caller's list, so a reader must not outlive it.
  std::vector<StyleProblem>& problems;
  std::uint32_t operator()(const std::string& text, std::uint32_t fallback) const {
    if (auto value = TryParseSettingColor(text)) return *value & 0x00FFFFFFu;
    // The first parse only says whether the text is valid. This second one is run for its
    // exception, whose message becomes the reported problem; the fallback is returned whether or
    // not it throws.
    try {
      SettingTextToColor(text);
    } catch (const EConvertError& e) {
      problems.push_back({e.what(), false});
    }
    return fallback;
  }
};

SeparatorLook SeparatorFromScript(const MenuSettings& settings, const SystemColors& system) {
  SeparatorLook look;
  // The system font brings the system's menu text colour with it; the script's separator font
  // colour counts only together with the script's own font.
  if (settings.SeparatorsUseSystemFont) {
    look.font = FontLook{system.menuFontFace, system.menuFontPoints};
    look.fontColor = system.menuText;
  } else {
    look.font = FontOf(settings.SeparatorsFont);
    look.fontColor = ResolveColour(settings.SeparatorsFont.Color, system);
  }
  look.gradientStart = ResolveColour(settings.SeparatorsGradientStart.Value, system);
  look.gradientEnd = ResolveColour(settings.SeparatorsGradientEnd.Value, system);
  look.gradientStyle = GradientOf(settings.SeparatorsGradientStyle);
  look.lineStyle = settings.SeparatorsSeparatorStyle;
  look.alignment = settings.SeparatorsAlignment;
  look.flatLines = settings.SeparatorsFlatLines;
  look.fade = settings.SeparatorsFade;
  look.fadeColor = ResolveColour(settings.SeparatorsFadeColor.Value, system);
  look.fadeWidth = settings.SeparatorsFadeWidth;
  return look;
}

BarLook BarFromScript(const MenuSettings& settings, const SystemColors& system) {
  BarLook bar;
  bar.visible = settings.BarVisible;
  bar.width = settings.BarWidth;
  bar.rightSide = settings.BarSide == 1;
  bar.start = ResolveColour(settings.BarGradientStart.Value, system);
  bar.end = ResolveColour(settings.BarGradientEnd.Value, system);
  bar.style = GradientOf(settings.BarGradientStyle);
  // "None" has to be tested before resolving, since ResolveColour would turn it into an ordinary
  // colour. The optional then stays empty and PlanSideBar leaves the border out; the caption's
  // shadow and highlight below work the same way.
  if (settings.BarBorder.Value != kNoColour)
    bar.border = ResolveColour(settings.BarBorder.Value, system);
  bar.captionVisible = settings.BarCaptionVisible;
  bar.caption = settings.BarCaptionCaption;
  bar.captionFont = FontOf(settings.BarCaptionFont);
  bar.captionColor = ResolveColour(settings.BarCaptionFont.Color, system);
  bar.captionAlignment = settings.BarCaptionAlignment;
  bar.captionDirection = settings.BarCaptionDirection;
  bar.captionOffset = settings.BarCaptionOffsetY;
  bar.captionDepth = settings.BarCaptionDepth;
  if (settings.BarCaptionShadowColor.Value != kNoColour)
    bar.captionShadow = ResolveColour(settings.BarCaptionShadowColor.Value, system);
  if (settings.BarCaptionHighlightColor.Value != kNoColour)
    bar.captionHighlight = ResolveColour(settings.BarCaptionHighlightColor.Value, system);
  bar.space = settings.BarSpace;
  // A picture that is not visible leaves the pointer empty, which is how PlanSideBar knows to skip
  // it.
  if (settings.BarPicturePicture.Visible) bar.picture = settings.BarPicturePicture.Image;
  bar.pictureTransparent = settings.BarPictureTransparent;
  bar.pictureOffsetX = settings.BarPictureOffsetX;
  bar.pictureOffsetY = settings.BarPictureOffsetY;
  bar.pictureHorizontal = settings.BarPictureHorzAlignment;
  bar.pictureVertical = settings.BarPictureVertAlignment;
  if (settings.BarBackPicturePicture.Visible) bar.background = settings.BarBackPicturePicture.Image;
  bar.backgroundDrawStyle = settings.BarBackPictureDrawStyle;
  bar.backgroundTransparent = settings.BarBackPictureTransparent;
  bar.backgroundOffsetX = settings.BarBackPictureOffsetX;
  bar.backgroundOffsetY = settings.BarBackPictureOffsetY;
  bar.backgroundHorizontal = settings.BarBackPictureHorzAlignment;
  bar.backgroundVertical = settings.BarBackPictureVertAlignment;
  return bar;
}

// The custom-colour style's bar: the cache's values over what the script set; a direction or
// side other than 0 and 1 leaves the script's.
void ApplyCacheBar(const MenuAppearance& m, BarLook& bar) {
  // One flag governs both: in this style a visible bar also shows its caption, whatever the script
  // said about the caption.
  bar.visible = m.BarVisible;
  bar.captionVisible = m.BarVisible;
  bar.start = static_cast<std::uint32_t>(m.ReadColorBarStart) & 0x00FFFFFFu;
  bar.end = static_cast<std::uint32_t>(m.ReadColorBarEnd) & 0x00FFFFFFu;
  bar.style = GradientOf(m.StyleBar);
  bar.caption = m.CaptionBarText;
  if (m.BarAlignCaption >= 0 && m.BarAlignCaption <= 2) bar.captionAlignment = m.BarAlignCaption;
  bar.captionColor = static_cast<std::uint32_t>(m.FontColor) & 0x00FFFFFFu;
  // Must come after BarFromScript has filled the font: a style outside 0 to 3 keeps the script's
  // bold and italic, and underline stays the script's in any case.
  ApplyFontStyle(bar.captionFont, m.FontStyle);
  bar.captionFont.face = m.FontName;
  bar.captionFont.points = m.FontSize;
  if (m.BarDirection == 0 || m.BarDirection == 1) bar.captionDirection = m.BarDirection;
  if (m.BarSide == 0 || m.BarSide == 1) bar.rightSide = m.BarSide == 1;
  bar.width = m.ReadSpinEditBarWidth;
  bar.pictureOffsetX = m.ReadSpinEditBarPictureOffsetX;
  bar.pictureOffsetY = m.ReadSpinEditBarPictureOffsetY;
  bar.pictureTransparent = m.BarPictureTransparent;
  // The picture file is loaded by the window code, which alone can read pictures.
  if (!m.BarPictureVisible) bar.picture.reset();
}

// Whether the script's settings section named a separator gradient colour.
bool ScriptSetsSeparatorColours(const MenuSettings& settings) {
  // The directive list and SetAtLine are parallel: entry i of one belongs to entry i of the other.
  // A nonzero entry means the script named that setting.
  const auto directives = MenuDirectives();
  for (std::size_t i = 0; i < directives.size(); ++i) {
    const std::string_view name = directives[i].name;
    if ((name == "SeparatorsGradientStart" || name == "SeparatorsGradientEnd") &&
        settings.SetAtLine[i] != 0)
      return true;
  }
  return false;
}

// Case-sensitive, and an empty part is found in every text, so a colour rule with an empty text
// matches every item it is tried on.
bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Takes the same amount off each side: with 2, a rectangle from 0 to 100 becomes 2 to 98. A
// rectangle narrower than twice the amount comes out with crossed edges.
PaintRect Inset(PaintRect r, int by) {
  return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// Call it after the background has been pushed, or the fill would cover the frame.
void CheckedFrame(PaintPlan& plan, const ItemView& item, const PaintRect& r, bool inset) {
  if (item.checked) plan.ops.push_back(FrameOp{inset ? Inset(r, 2) : r, kBlack});
}

// The divisor sets the height of the icon: 2 centres it, a larger one moves it up. In a box 40
// high, a 16 pixel icon sits 12 below the top with 2, and 4 below it with 6, near the first line
// of a multi-line caption. A negative image index means no icon.
void Icon(PaintPlan& plan, const MenuLook& look, const ItemView& item, const PaintRect& box,
          int left, int divisor) {
  if (item.imageIndex < 0) return;
  plan.ops.push_back(IconOp{box.left + Scaled(look, left),
                            box.top + (box.Height() - look.iconHeight) / divisor, item.imageIndex,
                            item.disabled});
}

// The caption with its line markers as line breaks, in a box centred on the item's middle.
void MultiLineText(PaintPlan& plan, PaintRect r, const std::string& text, const FontLook& font,
                   std::uint32_t colour, bool prefixes, const TextMeasurer& measurer) {
  // Stretches the rectangle evenly around its middle, since the caller has already trimmed it to a
  // single line's height. A height of 20 gives 80 on each side, 180 in all; a height above 100
  // makes this negative and shrinks the rectangle instead.
  const int grow = 100 - r.Height();
  r.top -= grow;
  r.bottom += grow;
  TextSize size = measurer.Measure(font, text, prefixes);
  // Text too wide for the item is measured again with wrapping, and the box then takes the full
  // width, so that the painter breaks the lines where the measuring did.
  if (size.width > r.Width()) {
    size = measurer.MeasureWrapped(font, text, r.Width());
    size.width = r.Width();
  }
  PaintRect box{r.left, r.top + (r.Height() - size.height) / 2, r.left + size.width, 0};
  box.bottom = box.top + size.height;
  // The box is cut to the stretched rectangle only after centring, so text that is too tall loses
  // as much at the top as at the bottom.
  box.top = std::max(box.top, r.top);
  box.bottom = std::min(box.bottom, r.bottom);
  box.right = std::min(box.right, r.right);
  plan.ops.push_back(TextOp{box, text, font, colour, prefixes, true, 0});
}

// The text and icon of an item in the styles the program paints (everything but style 0's
// defaults), from the working rectangle whose left edge has made room for the icon.
void TextAndIcon(PaintPlan& plan, const MenuLook& look, const ItemView& item,
                 const PaintRect& itemRect, PaintRect r, const FontLook& font, std::uint32_t colour,
                 const TextMeasurer& measurer) {
  const std::string text = DisplayedCaption(item.caption, look.hotKeys);
  const bool prefixes = look.hotKeys != 0;
  // A fixed sample with a tall letter and a descender is measured instead of the caption, so that
  // the text sits at the same height in every item of equal height and font.
  const int th = measurer.Measure(font, "Ag", false).height;
  // Trims the rectangle to the line plus a pixel or so: a height of 24 with text 15 high gives 4,
  // leaving 16. Text taller than the item makes this negative and widens the rectangle.
  const int d = (r.Height() - th - 1) / 2;
  r.top += d;
  r.bottom -= d;
  // Comes last among the colour choices, so grey wins over any rule or highlight colour the caller
  // picked.
  if (item.disabled) colour = look.system.grayText;
  if (!Contains(text, kLineMarker)) {
    plan.ops.push_back(TextOp{r, text, font, colour, prefixes, false, 0});
    Icon(plan, look, item, itemRect, 11, 2);
    return;
  }
  // The spaces around the marker go with it: "One #13 Two" becomes two lines, "One" and "Two". The
  // icon is placed from the whole item rectangle, as r has been moved and trimmed by now.
  MultiLineText(plan, r, ReplaceAll(text, " #13 ", "\n"), font, colour, prefixes, measurer);
  Icon(plan, look, item, itemRect, 11, 6);
}

void PlanSeparator(const MenuLook& look, const ItemView& item, const PaintRect& r,
                   const TextMeasurer& measurer, PaintPlan& plan) {
  SeparatorLook sep = look.separator;
  if (look.style < 4) {
    // There is no early exit, so the last matching rule decides the colours, face and size. A rule
    // whose font style is outside 0 to 3 keeps the bold and italic of an earlier match.
    for (const SeparatorRule& rule : look.separatorRules) {
      if (!Contains(item.hint, rule.text)) continue;
      sep.font.face = rule.fontName;
      sep.font.points = rule.fontSize;
      sep.fontColor = rule.fontColor & 0x00FFFFFFu;
      ApplyFontStyle(sep.font, rule.fontStyle);
      sep.gradientStart = rule.gradientStart & 0x00FFFFFFu;
      sep.gradientEnd = rule.gradientEnd & 0x00FFFFFFu;
    }
  }
  // Line colouring replaces both gradient colours, including those a rule has just set, but keeps
  // the gradient's direction and the rule's font. A checked separator gets its frame only in this
  // case.
  const bool coloured = look.style < 4 && look.lineColouring;
  if (coloured) {
    plan.ops.push_back(GradientOp{r, look.lineStart, look.lineEnd, sep.gradientStyle});
    CheckedFrame(plan, item, r, true);
  } else {
    plan.ops.push_back(GradientOp{r, sep.gradientStart, sep.gradientEnd, sep.gradientStyle});
  }
  const int middle = r.top + r.Height() / 2;
  const auto stroke = [&](int from, int to, int y, std::uint32_t colour) {
    // Each faded end is limited to half the line so that the two cannot overlap: on a line of 30
    // pixels a fade of 20 is cut to 15, and the solid part between them shrinks to nothing.
    const int fade = sep.fade ? std::min(Scaled(look, sep.fadeWidth), (to - from) / 2) : 0;
    if (fade <= 0) {
      plan.ops.push_back(LineOp{from, to, y, colour});
      return;
    }
    // The ends are gradients one pixel high, running from the fade colour into the line's colour
    // and back out again.
    plan.ops.push_back(GradientOp{{from, y, from + fade, y + 1}, sep.fadeColor, colour});
    plan.ops.push_back(LineOp{from + fade, to - fade, y, colour});
    plan.ops.push_back(GradientOp{{to - fade, y, to, y + 1}, colour, sep.fadeColor});
  };
  const auto line = [&](int from) {
    const int to = r.right - Scaled(look, 2);
    // A flat line is one stroke at the middle. Otherwise a shadow stroke lies one pixel above a
    // highlight stroke, which looks like an engraved groove.
    stroke(from, to, middle - (sep.flatLines ? 0 : 1), look.system.buttonShadow);
    if (!sep.flatLines) stroke(from, to, middle, look.system.buttonHighlight);
  };
  // A text separator whose hint is empty drops to the last branch and gets a full-width line
  // instead of a blank strip.
  if (sep.lineStyle == 2 && !item.hint.empty()) {
    const TextSize size = measurer.Measure(sep.font, item.hint, false);
    const int margin = Scaled(look, 8);
    // Centred unless the alignment is 0 (left) or 1 (right). At 96 dpi, in a separator 200 wide
    // starting at 0, text 60 wide goes to 70 when centred, 8 on the left and 132 on the right.
    int x = r.left + (r.Width() - size.width) / 2;
    if (sep.alignment == 0) x = r.left + margin;
    if (sep.alignment == 1) x = r.right - margin - size.width;
    const int y = r.top + (r.Height() - size.height) / 2;
    plan.ops.push_back(TextOp{{x, y, x + size.width, y + size.height},
                              item.hint,
                              sep.font,
                              sep.fontColor,
                              false,
                              false,
                              0});
  } else if (sep.lineStyle == 1) {
    // Starts where item texts start, leaving the icon column free.
    line(r.left + Scaled(look, 38));
  } else {
    line(r.left + Scaled(look, 2));
  }
}

// The pop-up's own painting, which style 0 leaves items to: the system's colours and the
// script's item font.
void PlanDefaultItem(const MenuLook& look, const ItemView& item, const PaintRect& rect,
                     const TextMeasurer& measurer, PaintPlan& plan) {
  const std::uint32_t back = item.selected ? look.system.highlight : look.system.menu;
  // A gradient between two equal colours serves as a plain fill.
  plan.ops.push_back(GradientOp{rect, back, back, GradientStyle::Horizontal});
  CheckedFrame(plan, item, rect, true);
  const std::uint32_t colour = item.selected ? look.system.highlightText : look.itemTextColor;
  PaintRect r = rect;
  r.left += Scaled(look, 38);
  TextAndIcon(plan, look, item, rect, r, look.itemFont, colour, measurer);
}

}  // namespace

int Scaled(const MenuLook& look, int pixels) {
  // Rounded like the window system's multiply-divide.
  const long long product = static_cast<long long>(pixels) * look.dpi;
  // Halves are rounded away from zero, which takes an added or subtracted 48 depending on the
  // sign: 38 pixels at 120 dpi are 47.5 and give 48. The product is formed in long long so that it
  // cannot overflow.
  return static_cast<int>(product >= 0 ? (product + 48) / 96 : (product - 48) / 96);
}

// Builds the look in layers, and the order counts: the script's values first, then the separator
// colours of style 1, then for style 2 the cache's values over both. A cached colour that does not
// parse adds to `problems` and its default is used, so a usable look is returned either way.
MenuLook ResolveMenuLook(const AppearanceCache& cache, MenuSide side, const MenuSettings& settings,
                         const MenuStyleRules& rules, const SystemColors& system, int dpi,
                         std::vector<StyleProblem>& problems) {
  const MenuAppearance& m = side == MenuSide::Left ? cache.Left : cache.Right;
  const TextColourReader colour{problems};
  MenuLook look;
  look.side = side;
  // The style is taken from the right side's record whichever side is asked for, so both menus
  // share one; nearly all other cached values come from the side's own record.
  look.style = cache.Right.StyleMenuItems;
  look.hotKeys = m.HotKeys;
  look.system = system;
  look.dpi = dpi;
  look.itemFont = settings.MenuUseSystemFont ? FontLook{system.menuFontFace, system.menuFontPoints}
                                             : FontOf(settings.MenuFont);
  look.itemTextColor =
      settings.MenuUseSystemFont ? system.menuText : ResolveColour(settings.MenuFont.Color, system);
  look.separator = SeparatorFromScript(settings, system);
  // Has to run after SeparatorFromScript, whose colours it replaces.
  if (look.style == 1 && !ScriptSetsSeparatorColours(settings)) {
    // The expert style with icons has separator colours of its own for a script without any.
    const bool left = side == MenuSide::Left;
    look.separator.gradientStart = left ? 0x808080 : 0x550000;
    look.separator.gradientEnd = left ? 0xC0C0C0 : 0xFFAA55;
    look.separator.fontColor = 0xFFFFFF;
  }
  look.bar = BarFromScript(settings, system);
  look.autoHotkeys = settings.AutoHotkeys;
  look.reduceLines = settings.AutoLineReduction;
  look.separatorHeight = m.ReadSpinEditSeparatorHeight;
  look.itemColors = rules.itemColors;
  look.separatorRules = rules.Separators(side);

  look.backgroundStart = colour(m.ColorBckgStart, 0xEEEEEE);
  look.backgroundEnd = colour(m.ColorBckgEnd, 0xEEEEEE);
  look.backgroundText = colour(m.FontColorBckg, 0x000000);
  look.backgroundStyle = GradientOf(m.StyleBckg);
  look.highlightStart = colour(m.HColorStart, 0xD7911C);
  look.highlightEnd = colour(m.HColorEnd, 0xECD0AE);
  look.highlightText = colour(m.FontColorHighlight, 0xFFFFFF);
  look.highlightStyle = GradientOf(m.StyleHighLight);
  look.lineColouring = m.StyleLineColorSeparator == 1;
  // Parsed in every style: a line colouring set in the settings dialog shows in the expert
  // styles too, in the colours the dialog shows.
  look.lineStart = colour(m.GradientLineSeparatorStart, 0xEEEEEE);
  look.lineEnd = colour(m.GradientLineSeparatorEnd, 0xEEEEEE);

  if (look.style == 2) {
    // In style 2 the cache decides about automatic hotkeys, and only the value 2 turns them on. In
    // the other styles the script's setting from above stands.
    look.autoHotkeys = m.HotKeys == 2;
    ApplyCacheBar(m, look.bar);
    SeparatorLook& sep = look.separator;
    sep.font.face = m.SeparatorFontName;
    sep.font.points = m.SeparatorFontSize;
    ApplyFontStyle(sep.font, m.SeparatorFontStyle);
    // Read inside this branch, so a faulty separator colour in the cache is reported only when
    // style 2 uses it.
    sep.gradientStart = colour(m.GradientSeparatorStart, 0xF2A626);
    sep.gradientEnd = colour(m.GradientSeparatorEnd, 0xC57F0B);
    if (m.StyleLineSeparator >= 0 && m.StyleLineSeparator <= 2)
      sep.lineStyle = m.StyleLineSeparator;
    sep.gradientStyle = GradientOf(m.StyleTextSeparator);
    sep.fontColor = colour(m.FontColorSeparator, 0xFFFFFF);
  }
  return look;
}

// With hotkeys on, the caption passes unchanged and its "&" marks are left for the text drawing.
// With 0 they are taken out here: "&File" gives "File", "A&&B" gives "A&B", and a single "&" at
// the end disappears. Measuring and painting both go through this, so the width fits the text
// drawn.
std::string DisplayedCaption(std::string_view caption, int hotKeys) {
  if (hotKeys != 0) return std::string(caption);
  std::string text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') text += '&';
      ++i;
      if (i < caption.size() && caption[i] != '&') text += caption[i];
      continue;
    }
    text += caption[i];
  }
  return text;
}

// Hides separators that would come first, last or directly after another. For line, item, line,
// line, item, line only the two items and the first line between them stay. The result keeps the
// input's length, so its indexes still fit the caller's items.
std::vector<bool> ShownItems(const std::vector<bool>& isSeparator, bool reduceLines) {
  std::vector<bool> shown(isSeparator.size(), true);
  if (!reduceLines) return shown;
  bool lastShownIsLine = true;  // nothing shown yet counts as a line: no separator first
  for (std::size_t i = 0; i < isSeparator.size(); ++i) {
    if (isSeparator[i] && lastShownIsLine) shown[i] = false;
    // A hidden separator must not touch the flag, which describes the last item actually shown.
    if (shown[i]) lastShownIsLine = isSeparator[i];
  }
  // Counts down with the test before the decrement, since an unsigned index cannot go below zero.
  // The walk passes over hidden entries and stops at the last ordinary item.
  for (std::size_t i = isSeparator.size(); i-- > 0;) {
    if (!shown[i]) continue;
    if (!isSeparator[i]) break;
    shown[i] = false;  // no separator last
  }
  return shown;
}

// Works in two passes, so that marks already present anywhere in the list are reserved before new
// ones are given out. With "Open", "&Options" and "Print", O is taken, so the result is "O&pen",
// "&Options" and "P&rint".
std::vector<std::string> AssignHotkeys(const std::vector<std::string>& captions) {
  // Gives the upper-case key behind the first single "&", or -1 without one. A doubled "&&" stands
  // for the character itself and is skipped as a pair.
  const auto markerOf = [](const std::string& caption) -> int {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != '&') continue;
      if (caption[i + 1] == '&') {
        ++i;
        continue;
      }
      return std::toupper(static_cast<unsigned char>(caption[i + 1]));
    }
    return -1;
  };
  std::set<int> used;
  for (const std::string& caption : captions)
    if (int key = markerOf(caption); key >= 0) used.insert(key);
  std::vector<std::string> result = captions;
  for (std::string& caption : result) {
    if (caption == "-" || markerOf(caption) >= 0) continue;
    for (std::size_t i = 0; i < caption.size(); ++i) {
      const auto c = static_cast<unsigned char>(caption[i]);
      // Only ASCII letters and digits can become keys; bytes from 0x80 up are passed over. A
      // caption with no free character keeps no mark.
      if (c >= 0x80 || !std::isalnum(c) || used.contains(std::toupper(c))) continue;
      used.insert(std::toupper(c));
      caption.insert(i, 1, '&');
      break;
    }
  }
  return result;
}

TextSize MeasureItem(const MenuLook& look, const ItemView& item, bool topLevel,
                     const TextMeasurer& measurer) {
  // Only the top-level menu carries the bar, so submenus get no extra width for it.
  const int barWidth = topLevel && look.bar.visible
                           ? Scaled(look, look.bar.width) + Scaled(look, look.bar.space)
                           : 0;
  // A separator asks for no width of its own beyond the bar; the other items determine how wide
  // the menu becomes.
  if (item.separator) return {barWidth, Scaled(look, look.separatorHeight)};
  const bool prefixes = look.hotKeys != 0;
  const std::string text = DisplayedCaption(item.caption, look.hotKeys);
  const TextSize one = measurer.Measure(look.itemFont, "Ag", false);
  // What the pop-up would give the item: room for the icon column, the text and the arrow.
  TextSize size{Scaled(look, 38) + measurer.Measure(look.itemFont, text, prefixes).width +
                    Scaled(look, item.hasSubmenu ? 40 : 24),
                std::max(one.height + Scaled(look, 8), look.iconHeight + Scaled(look, 6))};
  int markers = 0;
  for (std::size_t at = text.find(kLineMarker); at != std::string::npos;
       at = text.find(kLineMarker, at + kLineMarker.size()))
    ++markers;
  if (markers > 0) {
    // The pieces between "#" marks, without spaces, set the width; each line adds a default
    // item's height, less the margins the lines share.
    std::string packed = text;
    // Cutting at "#" leaves the marker's digits on the piece that follows: "One #13 Three" is
    // measured as "One" and "13Three".
    std::erase(packed, ' ');
    int widest = 0;
    std::size_t from = 0;
    for (;;) {
      const std::size_t hash = packed.find('#', from);
      const std::string piece = packed.substr(from, hash == std::string::npos ? hash : hash - from);
      widest = std::max(widest, measurer.Measure(look.itemFont, piece, prefixes).width);
      if (hash == std::string::npos) break;
      from = hash + 1;
    }
    size.width = widest + Scaled(look, 60);
    // One marker means two lines: with a default height of 23 at 96 dpi the item becomes 23 * 2 -
    // 10 = 36 high.
    size.height = size.height * (markers + 1) - Scaled(look, 10);
  }
  // Added last, because the multi-line case above replaces the width altogether.
  size.width += barWidth;
  return size;
}

// Fills the background first, then pushes the checked frame, the text and the icon, so that each
// lies over the one before. `rect` stays the whole item for placing the icon, while r shrinks as
// room is taken from it.
PaintPlan PlanItem(const MenuLook& look, const ItemView& item, const PaintRect& rect,
                   const TextMeasurer& measurer) {
  PaintPlan plan;
  if (item.separator) {
    PlanSeparator(look, item, rect, measurer, plan);
    return plan;
  }
  // Rules are compared with the caption without its markers, so their texts need not contain them.
  const std::string plain = CaptionWithoutMarkers(item.caption);
  PaintRect r = rect;

  if (look.style == 0 || look.style >= 3) {
    // The pop-up paints, unless a colour entry takes the item over.
    const ItemColorRule* match = nullptr;
    // Only an unselected item in style 0 can be taken over, and the last matching entry wins.
    // Selected items and styles from 3 up keep the default painting.
    if (!item.selected && look.style == 0)
      for (const ItemColorRule& rule : look.itemColors)
        if (Contains(plain, rule.text)) match = &rule;
    if (!match) {
      PlanDefaultItem(look, item, rect, measurer, plan);
      return plan;
    }
    FontLook font = look.itemFont;
    ApplyFontStyle(font, match->fontStyle);
    plan.ops.push_back(GradientOp{r, match->gradientStart & 0x00FFFFFFu,
                                  match->gradientEnd & 0x00FFFFFFu, GradientStyle::Horizontal});
    CheckedFrame(plan, item, r, false);
    const bool prefixes = look.hotKeys != 0;
    std::string text = DisplayedCaption(item.caption, look.hotKeys);
    // Items taken over by a colour entry have a narrower icon column than the others: text from 21
    // and the icon from 1, against 38 and 11 elsewhere.
    r.left += Scaled(look, 21);
    r.top += Scaled(look, 2);
    const std::uint32_t colour =
        item.disabled ? look.system.grayText : (match->fontColor & 0x00FFFFFFu);
    if (Contains(text, kLineMarker)) {
      plan.ops.push_back(TextOp{r, ReplaceAll(text, " #13 ", "\n"), font, colour, false, false, 0});
    } else {
      plan.ops.push_back(TextOp{r, text, font, colour, prefixes, false, 0});
    }
    Icon(plan, look, item, rect, 1, 2);
    return plan;
  }

  FontLook font = look.itemFont;
  std::uint32_t textColour = look.itemTextColor;
  // Styles 1 and 2 arrive here. Colours build up from the system's, through style 2's background,
  // to the matching rules, of which the last decides; a selected item takes no rule at all.
  if (!item.selected) {
    std::uint32_t start = look.system.menu, end = look.system.buttonFace;
    GradientStyle style = GradientStyle::Horizontal;
    if (look.style == 2) {
      start = look.backgroundStart;
      end = look.backgroundEnd;
      style = look.backgroundStyle;
      textColour = look.backgroundText;
    }
    for (const ItemColorRule& rule : look.itemColors) {
      if (!Contains(plain, rule.text)) continue;
      ApplyFontStyle(font, rule.fontStyle);
      start = rule.gradientStart & 0x00FFFFFFu;
      end = rule.gradientEnd & 0x00FFFFFFu;
      textColour = rule.fontColor & 0x00FFFFFFu;
    }
    plan.ops.push_back(GradientOp{r, start, end, style});
    CheckedFrame(plan, item, r, true);
    r.left += Scaled(look, 38);
  } else if (look.style == 1) {
    plan.ops.push_back(GradientOp{r, kPlainHighlight, kPlainHighlight, GradientStyle::Horizontal});
    CheckedFrame(plan, item, r, false);
    r.left += Scaled(look, 38);
    textColour = look.system.highlightText;
  } else {
    plan.ops.push_back(FrameOp{r, kGrey});
    // The fill and the text position are counted from inside the frame, so at 96 dpi the text of a
    // highlighted item starts at 40, two pixels further in than when it is not selected.
    r = Inset(r, 2);
    plan.ops.push_back(GradientOp{r, look.highlightStart, look.highlightEnd, look.highlightStyle});
    CheckedFrame(plan, item, r, false);
    r.left += Scaled(look, 38);
    textColour = look.highlightText;
  }
  TextAndIcon(plan, look, item, rect, r, font, textColour, measurer);
  return plan;
}

// Layers the bar from back to front: gradient, background picture, picture, caption, border. A bar
// that is not visible gives an empty plan.
PaintPlan PlanSideBar(const BarLook& bar, const PaintRect& b, const TextMeasurer& measurer) {
  PaintPlan plan;
  if (!bar.visible) return plan;
  plan.ops.push_back(GradientOp{b, bar.start, bar.end, bar.style});
  // A picture placed in the bar by its alignments (0 left/top, 1 right/bottom, 2 centre).
  const auto place = [&](const platform::LoadedImage& image, int horizontal, int vertical) {
    const int x = horizontal == 1   ? b.right - image.Width()
                  : horizontal == 2 ? b.left + (b.Width() - image.Width()) / 2
                                    : b.left;
    const int y = vertical == 1   ? b.bottom - image.Height()
                  : vertical == 2 ? b.top + (b.Height() - image.Height()) / 2
                                  : b.top;
    return std::pair{x, y};
  };
  // The size test also protects the tiling below, which steps by the picture's width and height
  // and would never end with a zero step.
  if (const auto& back = bar.background; back && back->Width() > 0 && back->Height() > 0) {
    if (bar.backgroundDrawStyle == 2) {
      plan.ops.push_back(
          PictureOp{b.left, b.top, back, bar.backgroundTransparent, b.Width(), b.Height()});
    } else if (bar.backgroundDrawStyle == 1) {
      // Tiles start at the bar's top left corner and ignore offsets and alignments; the last row
      // and column may reach beyond the bar's edges.
      for (int y = b.top; y < b.bottom; y += back->Height())
        for (int x = b.left; x < b.right; x += back->Width())
          plan.ops.push_back(PictureOp{x, y, back, bar.backgroundTransparent});
    } else {
      const auto [x, y] = place(*back, bar.backgroundHorizontal, bar.backgroundVertical);
      plan.ops.push_back(PictureOp{x + bar.backgroundOffsetX, y + bar.backgroundOffsetY, back,
                                   bar.backgroundTransparent});
    }
  }
  if (bar.picture) {
    const auto [x, y] = place(*bar.picture, bar.pictureHorizontal, bar.pictureVertical);
    plan.ops.push_back(PictureOp{x + bar.pictureOffsetX, y + bar.pictureOffsetY, bar.picture,
                                 bar.pictureTransparent});
  }
  if (bar.captionVisible && !bar.caption.empty()) {
    FontLook font = bar.captionFont;
    const bool down = bar.captionDirection == 1;
    // In tenths of a degree, counter-clockwise: 900 makes the text run upwards, 2700 downwards.
    font.escapement = down ? 2700 : 900;
    // Measured with the font before it is turned, so the width is the text's length along the bar
    // and the height its thickness across it.
    const TextSize size = measurer.Measure(bar.captionFont, bar.caption, false);
    const int length = size.width, thickness = size.height;
    const int offset = bar.captionOffset;
    // The text runs along the bar; its origin is where the first character starts.
    int x = 0, y = 0;
    // Upward text starts at its lower end. In a bar from 0 to 200, with length 80 and offset 5,
    // alignment 0 starts at 85 and ends at 5, alignment 1 starts at 195, and centred text runs
    // from 140 up to 60.
    if (!down) {
      x = b.left + (b.Width() - thickness) / 2;
      if (bar.captionAlignment == 0)
        y = b.top + offset + length;
      else if (bar.captionAlignment == 1)
        y = b.bottom - offset;
      else
        y = b.top + (b.Height() + length) / 2;
    } else {
      // Turned downwards, the letters have their tops to the right, so the origin is on the right
      // side of the text: in a bar 24 wide with thickness 16 it is 20, against 4 for upward text.
      x = b.left + (b.Width() + thickness) / 2;
      if (bar.captionAlignment == 0)
        y = b.top + offset;
      else if (bar.captionAlignment == 1)
        y = b.bottom - offset - length;
      else
        y = b.top + (b.Height() - length) / 2;
    }
    // Raised lettering: a shadow below and right by the depth, a highlight above and left.
    if (bar.captionShadow && bar.captionDepth > 0)
      plan.ops.push_back(RotatedTextOp{x + bar.captionDepth, y + bar.captionDepth, bar.caption,
                                       font, *bar.captionShadow});
    // Always one pixel away, whatever the depth, and pushed before the caption itself so that the
    // caption covers it.
    if (bar.captionHighlight)
      plan.ops.push_back(RotatedTextOp{x - 1, y - 1, bar.caption, font, *bar.captionHighlight});
    plan.ops.push_back(RotatedTextOp{x, y, bar.caption, font, bar.captionColor});
  }
  // Goes last so that neither pictures nor the caption can paint over the frame.
  if (bar.border) plan.ops.push_back(FrameOp{b, *bar.border});
  return plan;
}

}  // namespace corvane::presentation
