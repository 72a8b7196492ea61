// What the tray menus paint, as plans: per style and item state, the style sections' entries,
// separators, multi-line captions, hot keys, the side bar, and the checks that keep bad entries
// out of drawing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "presentation/MenuPaint.h"
#include "presentation/StyleEntries.h"

namespace corvane::testing {
namespace {

using namespace presentation;

// Every character 7 pixels wide, every line 13 high; "&" takes no room when it marks a key.
class FixedMeasurer : public TextMeasurer {
 public:
  // Lines are split at "\n" and the widest one sets the width, so "Line one\nLine two" measures 56
  // by 26. Empty text still counts as one line, 0 by 13.
  TextSize Measure(const FontLook&, std::string_view text, bool prefixes) const override {
    int widest = 0, width = 0, lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++lines;
        width = 0;
        continue;
      }
      // With prefixes on, a single "&" is skipped. Of a doubled "&&" followed by more text, the
      // first is counted and the second skipped, so "Tom && Jerry" measures 11 characters, 77
      // pixels. An "&" at the very end marks nothing and keeps its width.
      if (prefixes && text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
      width += 7;
      widest = std::max(widest, width);
    }
    return {widest, 13 * lines};
  }
  // The wrap width is ignored, so lines break at "\n" alone, and every "&" is counted because
  // prefixes are off. Expected heights therefore follow from the text and not from the width of
  // the item.
  TextSize MeasureWrapped(const FontLook& font, std::string_view text, int) const override {
    return Measure(font, text, false);
  }
};

const FixedMeasurer kMeasure;

// Both sides get the same values, but the style goes to Right alone; Left keeps its default. The
// colours differ from each other where a test has to tell which field a painted value came from,
// so keep them distinct when changing them.
AppearanceCache Cache(int style) {
  AppearanceCache cache;
  for (MenuAppearance* m : {&cache.Left, &cache.Right}) {
    // Colour texts are "$" and eight hex digits. They resolve to the plain number the plans are
    // compared with: "$00D7911C" is expected as 0xD7911C.
    m->ColorBckgStart = "$00EEEEEE";
    m->ColorBckgEnd = "$00DDDDDD";
    m->FontColorBckg = "$00000000";
    m->HColorStart = "$00D7911C";
    m->HColorEnd = "$00ECD0AE";
    m->FontColorHighlight = "$00FFFFFF";
    m->GradientSeparatorStart = "$00F2A626";
    m->GradientSeparatorEnd = "$00C57F0B";
    m->GradientLineSeparatorStart = "$00111111";
    m->GradientLineSeparatorEnd = "$00222222";
    m->FontColorSeparator = "$00FFFFFF";
    m->SeparatorFontName = "Tahoma";
    m->SeparatorFontSize = 8;
    m->StyleLineSeparator = 2;
    // Gives the separator height of 16 expected at 96 dpi, which becomes 24 at 144.
    m->ReadSpinEditSeparatorHeight = 16;
    m->StyleBckg = 1;
  }
  cache.Right.StyleMenuItems = style;
  return cache;
}

// Resolves the Right side because that is where Cache puts the style. The script settings and
// style rules are defaults, so a test that needs entries or line options sets them on the returned
// look.
MenuLook Look(int style) {
  std::vector<StyleProblem> problems;
  MenuLook look = ResolveMenuLook(Cache(style), MenuSide::Right, MenuSettings{}, MenuStyleRules{},
                                  SystemColors{}, 96, problems);
  // A fixture value that fails to parse would be replaced by a default, so it is caught here and
  // not as a puzzling colour mismatch later. It has to be EXPECT, since the ASSERT macros cannot
  // be used in a function that returns a value.
  EXPECT_TRUE(problems.empty());
  return look;
}

// 22 is also the height MeasureItem gives a one-line item at 96 dpi, so the item is painted at its
// natural height.
const PaintRect kItem{0, 0, 200, 22};

// Copies the operations of one type out of the plan in painting order. The tests rely on that
// order: index 0 is the one painted first, so later ones lie over it.
template <typename Op>
std::vector<Op> OpsOf(const PaintPlan& plan) {
  std::vector<Op> found;
  for (const PaintOp& op : plan.ops)
    if (auto* p = std::get_if<Op>(&op)) found.push_back(*p);
  return found;
}

TEST(MenuPaint, EachStyleAndStatePaintsItsBackgroundTextAndIcon) {
  const SystemColors system;
  // Rows are grouped by style: 2 takes its colours from the appearance values, 1 is the expert
  // style and 0 the system look. In the custom highlight the background shrinks by 2 on each side
  // and the text moves from 38 to 40, while the icon stays at 11.
  const struct {
    const char* what;
    int style;
    bool selected, checked, disabled;
    PaintRect background;
    std::uint32_t start, end;
    int textLeft;
    std::uint32_t textColour;
    int iconLeft;
    bool frame;  // a frame drawn along the item or inside it
  } cases[] = {
      {"custom colours", 2, false, false, false, kItem, 0xEEEEEE, 0xDDDDDD, 38, 0x000000, 11,
       false},
      {"custom highlight",
       2,
       true,
       false,
       false,
       {2, 2, 198, 20},
       0xD7911C,
       0xECD0AE,
       40,
       0xFFFFFF,
       11,
       true},
      {"expert with icon", 1, false, false, false, kItem, system.menu, system.buttonFace, 38,
       system.menuText, 11, false},
      {"expert highlight", 1, true, false, false, kItem, 0xD77800, 0xD77800, 38,
       system.highlightText, 11, false},
      {"system look", 0, false, false, false, kItem, system.menu, system.menu, 38, system.menuText,
       11, false},
      {"system highlight", 0, true, false, false, kItem, system.highlight, system.highlight, 38,
       system.highlightText, 11, false},
      {"checked", 2, false, true, false, kItem, 0xEEEEEE, 0xDDDDDD, 38, 0x000000, 11, true},
      {"disabled", 2, false, false, true, kItem, 0xEEEEEE, 0xDDDDDD, 38, system.grayText, 11,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemView item;
    item.caption = "Start";
    item.selected = c.selected;
    item.checked = c.checked;
    item.disabled = c.disabled;
    item.imageIndex = 4;
    const PaintPlan plan = PlanItem(Look(c.style), item, kItem, kMeasure);
    const auto gradients = OpsOf<GradientOp>(plan);
    // Exactly one gradient is expected even for selected items: the highlight replaces the normal
    // background and is not laid over it. The assertion also guards the indexing below.
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0].rect, c.background);
    EXPECT_EQ(gradients[0].start, c.start);
    EXPECT_EQ(gradients[0].end, c.end);
    const auto texts = OpsOf<TextOp>(plan);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Start");
    EXPECT_EQ(texts[0].rect.left, c.textLeft);
    EXPECT_EQ(texts[0].color, c.textColour);
    const auto icons = OpsOf<IconOp>(plan);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].x, c.iconLeft);
    EXPECT_EQ(icons[0].y, 3);  // centred: (22 - 16) / 2
    EXPECT_EQ(OpsOf<FrameOp>(plan).empty(), !c.frame);
  }
  // The checked frame stands 2 pixels inside the item, the highlight's grey frame along it.
  ItemView checked;
  checked.caption = "On";
  checked.checked = true;
  EXPECT_EQ(OpsOf<FrameOp>(PlanItem(Look(2), checked, kItem, kMeasure))[0].rect,
            (PaintRect{2, 2, 198, 20}));
  // The same item is reused, so the check mark has to be cleared first. Otherwise both states
  // would apply and the single frame expected below could not be put down to the selection.
  checked.checked = false;
  checked.selected = true;
  const auto frames = OpsOf<FrameOp>(PlanItem(Look(2), checked, kItem, kMeasure));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rect, kItem);
  EXPECT_EQ(frames[0].color, 0x808080u);
}

TEST(MenuPaint, ColourEntriesMatchCaptionsThatContainTheirText) {
  MenuLook look = Look(2);
  // The first colour is the gradient's start and the third the text's, as the checks below show.
  // The final 1 makes the text bold.
  look.itemColors = {{"Start", 0x0000FF, 0x00FF00, 0xFF0000, 1}};
  // The comparison is case-sensitive: "Restart" holds "start" with a small s and stays uncoloured.
  // A match may begin anywhere in the caption, as in "Re&Start".
  const struct {
    const char* caption;
    bool coloured;
  } cases[] = {{"Start All", true}, {"Re&Start", true}, {"Restart", false}, {"Stop", false}};
  for (const auto& c : cases) {
    ItemView item;
    item.caption = c.caption;
    const PaintPlan plan = PlanItem(look, item, kItem, kMeasure);
    // Comparing the equality with the flag covers both directions: matching captions must take the
    // entry's colour, and the others must not.
    EXPECT_EQ(OpsOf<GradientOp>(plan)[0].start == 0x0000FF, c.coloured) << c.caption;
    EXPECT_EQ(OpsOf<TextOp>(plan)[0].font.bold, c.coloured) << c.caption;
  }
  // Highlighted items keep the highlight.
  ItemView item;
  item.caption = "Start All";
  item.selected = true;
  EXPECT_EQ(OpsOf<GradientOp>(PlanItem(look, item, kItem, kMeasure))[0].start, 0xD7911Cu);

  // In the system look a match takes the item over: horizontal gradient, text 21 pixels in and
  // 2 down, icon at 1.
  look = Look(0);
  look.itemColors = {{"Start", 0x0000FF, 0x00FF00, 0xFF0000, 0}};
  // The item still carries the selection from the check above, and a highlighted item does not
  // show the entry's colours.
  item.selected = false;
  // Zero is a real image index, so an icon is expected for it.
  item.imageIndex = 0;
  const PaintPlan plan = PlanItem(look, item, kItem, kMeasure);
  EXPECT_EQ(OpsOf<GradientOp>(plan)[0].style, GradientStyle::Horizontal);
  EXPECT_EQ(OpsOf<TextOp>(plan)[0].rect.left, 21);
  EXPECT_EQ(OpsOf<TextOp>(plan)[0].rect.top, 2);
  EXPECT_EQ(OpsOf<TextOp>(plan)[0].color, 0xFF0000u);
  EXPECT_EQ(OpsOf<IconOp>(plan)[0].x, 1);
}

TEST(MenuPaint, SeparatorsTakeTheLookOfTheEntriesThatMatchTheirText) {
  MenuLook look = Look(2);
  // The 2 before the font name is the bold style and means italic here, where 1 in a colour entry
  // means bold.
  look.separatorRules = {{"Modules", 0x010101, 0x020202, 0x030303, 2, "Arial", 10}};
  ItemView modules;
  modules.separator = true;
  // A separator's text comes from its hint, not its caption. The rule matches by containment, so
  // "Modules" is found within "Server Modules".
  modules.hint = "Server Modules";
  const PaintRect band{0, 0, 200, 16};
  PaintPlan plan = PlanItem(look, modules, band, kMeasure);
  EXPECT_EQ(OpsOf<GradientOp>(plan)[0].start, 0x010101u);
  ASSERT_EQ(OpsOf<TextOp>(plan).size(), 1u);
  const TextOp caption = OpsOf<TextOp>(plan)[0];
  EXPECT_EQ(caption.text, "Server Modules");
  EXPECT_EQ(caption.font.face, "Arial");
  EXPECT_TRUE(caption.font.italic);
  // 14 characters are 98 wide, which leaves 102 and puts the text at 51.
  EXPECT_EQ(caption.rect.left, (200 - 14 * 7) / 2);  // centred

  ItemView other = modules;
  // No rule contains this text, so the separator falls back to the look resolved from the
  // appearance values: their gradient and Tahoma.
  other.hint = "Tools";
  plan = PlanItem(look, other, band, kMeasure);
  EXPECT_EQ(OpsOf<GradientOp>(plan)[0].start, 0xF2A626u);
  EXPECT_EQ(OpsOf<TextOp>(plan)[0].font.face, "Tahoma");

  // Line colouring paints the line gradient over the separator; the line styles draw lines.
  look.lineColouring = true;
  // Replaces the line style 2 that Cache set. The line begins at 38, the same left edge that item
  // captions have, and the separator's text is no longer drawn.
  look.separator.lineStyle = 1;
  plan = PlanItem(look, other, band, kMeasure);
  EXPECT_EQ(OpsOf<GradientOp>(plan)[0].start, 0x111111u);
  EXPECT_TRUE(OpsOf<TextOp>(plan).empty());
  ASSERT_FALSE(OpsOf<LineOp>(plan).empty());
  EXPECT_EQ(OpsOf<LineOp>(plan)[0].x1, 38);  // the short line starts at the text
}

TEST(MenuPaint, LineMarkersMakeMultiLineItems) {
  const MenuLook look = Look(2);
  ItemView item;
  item.caption = "Line one #13 Line two";
  // The pieces "Lineone" and "13Linetwo" (9 characters) set the width; two default heights of
  // 22 less 10.
  const TextSize size = MeasureItem(look, item, false, kMeasure);
  // The marker's digits and the text after it are measured as one piece with the blanks removed,
  // which gives 63 plus 60, so 123. The painted text is different: there the marker becomes a line
  // break and the blanks inside each line stay.
  EXPECT_EQ(size.width, 9 * 7 + 60);
  EXPECT_EQ(size.height, 22 * 2 - 10);
  // The rectangle takes its height from MeasureItem, so this also checks that measuring and
  // painting agree: at a height of 34 the text's middle must fall on 17.
  const PaintRect tall{0, 0, 200, size.height};
  const auto texts = OpsOf<TextOp>(PlanItem(look, item, tall, kMeasure));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Line one\nLine two");
  EXPECT_TRUE(texts[0].wordWrap);
  // Centred on the item's middle.
  EXPECT_EQ(texts[0].rect.top + texts[0].rect.Height() / 2, size.height / 2);

  item.caption = "Plain";
  EXPECT_EQ(MeasureItem(look, item, false, kMeasure).height, 22);
  // The caption is still "Plain", so this shows that the separator flag decides the height before
  // the caption is considered.
  item.separator = true;
  EXPECT_EQ(MeasureItem(look, item, false, kMeasure).height, 16);
  MenuLook large = look;
  // The dpi is changed on a look that is already resolved, so the scaling has to happen while
  // measuring: 16 * 144 / 96 is 24.
  large.dpi = 144;
  EXPECT_EQ(MeasureItem(large, item, false, kMeasure).height, 24);
}

TEST(MenuPaint, HotKeyModesShowOrHideTheMarkers) {
  // Mode 0 removes a single "&" and turns "&&" into one "&". Modes 1 and 2 hand the caption back
  // unchanged.
  const struct {
    const char* caption;
    int mode;
    const char* shown;
  } cases[] = {{"&Start", 0, "Start"},
               {"&Start", 1, "&Start"},
               {"Tom && Jerry", 0, "Tom & Jerry"},
               {"&Start", 2, "&Start"}};
  for (const auto& c : cases) EXPECT_EQ(DisplayedCaption(c.caption, c.mode), c.shown) << c.caption;
  MenuLook look = Look(2);
  ItemView item;
  item.caption = "&Start";
  // The default mode strips the marker from the text, so drawing must not interpret "&" again.
  // Mode 1 leaves it in and asks the drawing to treat it as a key marker.
  EXPECT_FALSE(OpsOf<TextOp>(PlanItem(look, item, kItem, kMeasure))[0].prefixes);
  look.hotKeys = 1;
  EXPECT_TRUE(OpsOf<TextOp>(PlanItem(look, item, kItem, kMeasure))[0].prefixes);

  // "Start" takes S, so "Stop" moves on to its next free letter, t. Captions that already have a
  // marker keep it, "-" has no character that can serve as a key, and digits are accepted.
  EXPECT_EQ(AssignHotkeys({"Start", "Stop", "E&xit", "-", "12", "S&ave"}),
            (std::vector<std::string>{"&Start", "S&top", "E&xit", "-", "&12", "S&ave"}));
}

TEST(MenuPaint, SideBarCaptionRunsAlongTheBar) {
  BarLook bar;
  bar.visible = bar.captionVisible = true;
  bar.caption = "Corvane";  // 49 long, 13 thick
  bar.captionOffset = 6;
  // The bar starts at -40 and is 200 high, so a position reckoned from zero instead of from the
  // bar's top would fail.
  const PaintRect b{0, -40, 32, 160};
  // Escapement is in tenths of a degree. Text at 900 grows upwards from its origin, so aligned to
  // the top it starts at -40 + 6 + 49 = 15. At 2700 it grows downwards and its thickness lies left
  // of the origin, hence x = (32 + 13) / 2 = 22. The offset counts inwards from the top or bottom
  // edge and has no part in the centred row.
  const struct {
    int direction, alignment;
    int x, y, escapement;
  } cases[] = {
      {0, 1, (32 - 13) / 2, 160 - 6, 900},       // bottom to top, at the bottom
      {0, 0, (32 - 13) / 2, -40 + 6 + 49, 900},  // bottom to top, at the top
      {1, 0, (32 + 13) / 2, -40 + 6, 2700},      // top to bottom, at the top
      {1, 2, (32 + 13) / 2, -40 + (200 - 49) / 2, 2700},
  };
  for (const auto& c : cases) {
    bar.captionDirection = c.direction;
    bar.captionAlignment = c.alignment;
    const PaintPlan plan = PlanSideBar(bar, b, kMeasure);
    EXPECT_EQ(OpsOf<GradientOp>(plan)[0].rect, b);
    const auto texts = OpsOf<RotatedTextOp>(plan);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, c.x) << c.direction << c.alignment;
    EXPECT_EQ(texts[0].y, c.y) << c.direction << c.alignment;
    EXPECT_EQ(texts[0].font.escapement, c.escapement);
  }
  // The caption is still switched on, but a hidden bar yields no operations at all, not even the
  // background.
  bar.visible = false;
  EXPECT_TRUE(PlanSideBar(bar, b, kMeasure).ops.empty());
}

TEST(MenuPaint, TheCustomStyleTakesTheBarFromTheAppearanceValues) {
  AppearanceCache cache = Cache(2);
  cache.Right.BarVisible = true;
  cache.Right.CaptionBarText = "Right";
  cache.Right.ReadSpinEditBarWidth = 40;
  cache.Right.BarSide = 7;  // not a side: the script's stays
  // This overwrites the text Cache supplied, so the 0xEEEEEE expected below is the resolver's own
  // default and not a leftover of the fixture.
  cache.Right.ColorBckgStart = "zz";
  cache.Right.FontStyle = 2;
  MenuSettings settings;
  settings.BarSide = 1;
  // The script asks for bold and the appearance values for italic. The expected result is italic
  // without bold, so the custom style replaces the script's font style and does not combine the
  // two.
  settings.BarCaptionFont.Styles = fsBold;
  std::vector<StyleProblem> problems;
  MenuLook look = ResolveMenuLook(cache, MenuSide::Right, settings, {}, {}, 96, problems);
  EXPECT_TRUE(look.bar.visible);
  EXPECT_EQ(look.bar.caption, "Right");
  EXPECT_EQ(look.bar.width, 40);
  EXPECT_TRUE(look.bar.rightSide);
  EXPECT_TRUE(look.bar.captionFont.italic);
  EXPECT_FALSE(look.bar.captionFont.bold);
  // A colour text that does not parse draws its default and is reported.
  EXPECT_EQ(look.backgroundStart, 0xEEEEEEu);
  // One problem, for the colour: the side value 7 is ignored without a report.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].text, "'zz' is not a valid integer value");
  EXPECT_FALSE(problems[0].terminates);

  // The expert styles keep the script's bar.
  cache.Right.StyleMenuItems = 1;
  // The cache still holds the colour text that does not parse, so the earlier report is dropped
  // before the second pass.
  problems.clear();
  look = ResolveMenuLook(cache, MenuSide::Right, settings, {}, {}, 96, problems);
  EXPECT_FALSE(look.bar.visible);
  EXPECT_TRUE(look.bar.captionFont.bold);
}

TEST(MenuPaint, LineReductionHidesSeparatorsAtTheEndsAndDoubledOnes) {
  // In the first row the leading and trailing separators go, and of the doubled pair in the middle
  // the first stays. With nothing but separators both are at an end, so none is left. The result
  // has one flag per input item, so positions still line up with the menu.
  const struct {
    std::vector<bool> separators;
    bool reduce;
    std::vector<bool> shown;
  } cases[] = {
      {{true, false, true, true, false, true}, true, {false, true, true, false, true, false}},
      {{true, false, true, true, false, true}, false, {true, true, true, true, true, true}},
      {{true, true}, true, {false, false}},
      {{false, true, false}, true, {true, true, true}},
      {{}, true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownItems(c.separators, c.reduce), c.shown);
}

TEST(MenuPaint, FadingSeparatorLinesRunIntoTheirFadeColour) {
  MenuLook look = Look(0);
  look.separator.lineStyle = 0;
  look.separator.flatLines = true;
  look.separator.fade = true;
  look.separator.fadeColor = 0x123456;
  // The line runs from 2 to 198 at half the band's height, y = 8. Each end gives up 10 pixels to a
  // gradient one pixel high, which leaves the solid line from 12 to 188. The left gradient starts
  // in the fade colour and the right one ends in it.
  look.separator.fadeWidth = 10;
  ItemView line;
  line.separator = true;
  const PaintPlan plan = PlanItem(look, line, {0, 0, 200, 16}, kMeasure);
  const auto gradients = OpsOf<GradientOp>(plan);
  ASSERT_EQ(gradients.size(), 3u);  // the band, then the two fading ends
  EXPECT_EQ(gradients[1].rect, (PaintRect{2, 8, 12, 9}));
  EXPECT_EQ(gradients[1].start, 0x123456u);
  EXPECT_EQ(gradients[2].rect, (PaintRect{188, 8, 198, 9}));
  EXPECT_EQ(gradients[2].end, 0x123456u);
  const auto lines = OpsOf<LineOp>(plan);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].x1, 12);
  EXPECT_EQ(lines[0].x2, 188);
}

TEST(MenuPaint, BarPicturesArePlacedTiledOrStretched) {
  const auto picture =
      std::make_shared<platform::LoadedImage>(platform::ImageKind::Bitmap, "p.bmp", 10, 40);
  BarLook bar;
  bar.visible = true;
  bar.background = picture;
  const PaintRect b{0, 0, 24, 100};
  // Horizontal 2 centres, (24 - 10) / 2 = 7, and vertical 1 sets the picture at the bottom, 100 -
  // 40 = 60. A width of 0 in the operation leaves the picture at its own size; stretching fills in
  // the bar's width.
  const struct {
    int drawStyle, horizontal, vertical;
    std::size_t pictures;
    int x, y, width;
  } cases[] = {
      {0, 0, 0, 1, 0, 0, 0},   // placed top left
      {0, 2, 1, 1, 7, 60, 0},  // centred, at the bottom
      {1, 0, 0, 9, 0, 0, 0},   // tiled: 3 across, 3 down
      {2, 0, 0, 1, 0, 0, 24},  // stretched over the bar
  };
  for (const auto& c : cases) {
    bar.backgroundDrawStyle = c.drawStyle;
    bar.backgroundHorizontal = c.horizontal;
    bar.backgroundVertical = c.vertical;
    const auto pictures = OpsOf<PictureOp>(PlanSideBar(bar, b, kMeasure));
    ASSERT_EQ(pictures.size(), c.pictures) << c.drawStyle;
    EXPECT_EQ(pictures[0].x, c.x);
    EXPECT_EQ(pictures[0].y, c.y);
    EXPECT_EQ(pictures[0].width, c.width);
  }
  // The bar picture over it, with its offsets; the caption with its shadow and highlight.
  bar.background.reset();
  bar.picture = picture;
  bar.pictureVertical = 1;
  bar.pictureOffsetX = 3;
  bar.pictureOffsetY = -4;
  bar.captionVisible = true;
  bar.caption = "Bar";
  bar.captionDepth = 2;
  bar.captionShadow = 0x111111;
  bar.captionHighlight = 0xEEEEEE;
  const PaintPlan plan = PlanSideBar(bar, b, kMeasure);
  ASSERT_EQ(OpsOf<PictureOp>(plan).size(), 1u);
  EXPECT_EQ(OpsOf<PictureOp>(plan)[0].x, 3);
  EXPECT_EQ(OpsOf<PictureOp>(plan)[0].y, 100 - 40 - 4);
  const auto texts = OpsOf<RotatedTextOp>(plan);
  // The order matters as much as the positions: shadow first, 2 pixels to the right as the depth
  // says, then the highlight 1 pixel to the left, and the caption last so that it lies on top of
  // both.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].color, 0x111111u);
  EXPECT_EQ(texts[0].x - texts[2].x, 2);
  EXPECT_EQ(texts[1].color, 0xEEEEEEu);
  EXPECT_EQ(texts[2].x - texts[1].x, 1);

  // The space between the bar and the items widens every top-level item.
  MenuLook look = Look(0);
  look.bar.visible = true;
  look.bar.width = 20;
  look.bar.space = 4;
  ItemView item;
  item.caption = "Start";
  // The third argument marks a top-level menu. The bar's 20 and the space of 4 are added there and
  // not in submenus.
  EXPECT_EQ(MeasureItem(look, item, true, kMeasure).width,
            MeasureItem(look, item, false, kMeasure).width + 24);
}

// The expert style with icons gives separators its own colours when the script names none.
TEST(MenuPaint, ExpertStyleWithIconsHasSeparatorColoursOfItsOwn) {
  // SetAtLine is indexed in parallel with MenuDirectives, so the position is looked up by name and
  // does not depend on the order of the directives.
  std::size_t start = 0;
  for (std::size_t i = 0; i < MenuDirectives().size(); ++i)
    if (MenuDirectives()[i].name == "SeparatorsGradientStart") start = i;
  const struct {
    MenuSide side;
    bool scriptColours;
    std::uint32_t begin, end, text;
  } cases[] = {
      {MenuSide::Left, false, 0x808080, 0xC0C0C0, 0xFFFFFF},
      {MenuSide::Right, false, 0x550000, 0xFFAA55, 0xFFFFFF},
      {MenuSide::Right, true, 0x123456, 0x123456, 0},
  };
  for (const auto& c : cases) {
    MenuSettings settings;
    settings.SeparatorsUseSystemFont = false;
    if (c.scriptColours) {
      settings.SeparatorsGradientStart.Value = settings.SeparatorsGradientEnd.Value = 0x123456;
      // Marks the directive as set by the script. The start colour alone is marked, yet the
      // script's end colour is expected too, and the white text gives way to the settings' own
      // text colour of 0.
      settings.SetAtLine[start] = 7;
    }
    std::vector<StyleProblem> problems;
    const MenuLook look = ResolveMenuLook(Cache(1), c.side, settings, {}, {}, 96, problems);
    EXPECT_EQ(look.separator.gradientStart, c.begin);
    EXPECT_EQ(look.separator.gradientEnd, c.end);
    EXPECT_EQ(look.separator.fontColor, c.text);
  }
}

TEST(MenuStyleRules, BadEntriesAreReportedWithTheirTextsAndLeftOut) {
  // A bold style above 3 and a column entry that does not convert are reported without ending the
  // program; the other faults end it. Separator entries have their fields counted, while a colour
  // entry with a field missing fails when the empty text is converted. The message entry is named
  // by its own key, "Help", though that key does not follow the numbered pattern.
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> texts;
    bool terminates;
  } cases[] = {
      {"message entry without nine fields",
       {"[TextMenu]", "TextKey0=NC,0,8,$000ff9f2,$00D77800,W+0,Flash,NC,NC", "Help=A,1,2"},
       {"Syntax Error:\rVerify Index: Help\rNumber of incorrect items.\rClick Ok to close the "
        "application and fix the error."},
       true},
      {"colour entry with a bold style above 3",
       {"[TextMenuColor]", "TextKeyColor0=Start,1,2,3,4"},
       {"The \"TextMenuColor\" section contains a syntax error:\r\nBoldNameMenuColor > 3"},
       false},
      {"colour entry that does not convert",
       {"[TextMenuColor]", "TextKeyColor0=Start,$00GG0000,2,3,0"},
       {"The \"TextMenuColor\" section contains a syntax error:\r\n'$00GG0000' is not a valid "
        "integer value\r\nTerminate Application"},
       true},
      {"colour entry with a field missing",
       {"[TextMenuColor]", "TextKeyColor0=Start,1,2,3"},
       {"The \"TextMenuColor\" section contains a syntax error:\r\n'' is not a valid integer "
        "value\r\nTerminate Application"},
       true},
      {"left separator entry without seven fields",
       {"[LeftSeparatorMenuColor]", "LeftSeparatorKeyColor0=Tools,1,2,3,0,Arial"},
       {"The \"LeftSeparatorMenuColor\" section contains a syntax error:\r\nNumber of incorrect "
        "variables.\r\nTerminate the application."},
       true},
      {"right separator entry with a bold style above 3",
       {"[RightSeparatorMenuColor]", "RightSeparatorKeyColor0=Tools,1,2,3,9,Arial,8"},
       {"The \"RightSeparatorMenuColor\" section contains a syntax error:\r\n"
        "RightSeparatorBoldNameMenuColor > 3"},
       false},
      {"right separator entry that does not convert",
       {"[RightSeparatorMenuColor]", "RightSeparatorKeyColor0=Tools,1,2,3,0,Arial,big"},
       {"The \"RightSeparatorMenuColor\" section contains a syntax error:\r\n'big' is not a "
        "valid integer value\r\nTerminate Application"},
       true},
      {"column entry that does not convert",
       {"[BigMenu]", "BigKey0=Tools,five,1"},
       {"'five' is not a valid integer value"},
       false},
      {"the program's own placeholders", IniFile::FromLines({}).Lines(), {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StyleProblem> problems;
    ReadMenuStyleRules(IniFile::FromLines(c.lines), problems);
    std::vector<std::string> texts;
    bool terminates = false;
    for (const StyleProblem& p : problems) {
      texts.push_back(p.text);
      terminates = terminates || p.terminates;
    }
    // The whole list is compared, so an extra report fails just as a missing one does. The texts
    // must match to the character, including the mix of "\r" and "\r\n".
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(terminates, c.terminates);
  }
}

// A "!" line is a comment to the script reader. Counted as an entry it shifted every positional
// key after it, and a commented-out entry ended the program with "Number of incorrect items".
TEST(MenuStyleRules, CommentLinesAreNotEntries) {
  struct Section {
    const char* name;
    std::vector<std::string> entries;
  };
  const Section sections[] = {
      {"TextMenuColor", {"TextKeyColor0=Tools,$00FF0000,$00FF0000,$00FF0000,0"}},
      {"LeftSeparatorMenuColor", {"LeftSeparatorKeyColor0=Web,1,2,3,0,Arial,8"}},
      {"RightSeparatorMenuColor", {"RightSeparatorKeyColor0=Web,1,2,3,0,Arial,8"}},
      {"BigMenu", {"BigKey0=Tools,5,1", "BigKey1=More,4,0"}},
      {"TextMenu",
       {"TextKey0=Help,2,10,$00FF0000,$00FFFFFF,W-20,RTF,Title,help.rtf",
        "TextKey1=Info,2,10,$00FF0000,$00FFFFFF,W+0,Flash,Title,Text"}},
      {"PromptCustom", {"PromptKey0=Default,10,$00FCFDFE,$00000000,$00FCFDFE,$00000000"}},
  };
  // The line has a key and an "=" like a real entry, so a reader that merely splits at "=" would
  // count it.
  const std::string comment = "! TextKey9=old entry, kept for later";
  for (const Section& section : sections) {
    const std::vector<std::string> plain = section.entries;
    // Comments are placed before, after and around the first entry. Sections with two entries also
    // get two comments in a row between them, which would shift the second key by two places.
    std::vector<std::vector<std::string>> commented = {
        {comment, plain[0]}, {plain[0], comment}, {comment, plain[0], comment}};
    if (plain.size() > 1) commented.push_back({plain[0], comment, comment, plain[1]});
    for (std::vector<std::string> lines : commented) {
      // The first three arrangements have two or three lines and still lack the second entry. The
      // one with comments in between has four and already holds it.
      if (plain.size() > 1 && lines.size() < 4) lines.push_back(plain[1]);
      SCOPED_TRACE(std::string(section.name) + ": " + ::testing::PrintToString(lines));
      lines.insert(lines.begin(), "[" + std::string(section.name) + "]");
      std::vector<std::string> withoutComments = plain;
      withoutComments.insert(withoutComments.begin(), "[" + std::string(section.name) + "]");
      // Cuts the first key just before its "0", so "TextKeyColor0" gives "TextKeyColor". This
      // works as long as each section's first entry is numbered 0 and no prefix has a zero in it.
      const std::string prefix = section.entries[0].substr(0, section.entries[0].find('0'));
      // The expectation comes from the same reader given the same entries without comments, so any
      // difference is due to the comment lines.
      const auto expected =
          ReadStyleEntries(IniFile::FromLines(withoutComments), section.name, prefix);
      const auto entries = ReadStyleEntries(IniFile::FromLines(lines), section.name, prefix);
      ASSERT_EQ(entries.size(), expected.size());
      for (std::size_t n = 0; n < entries.size(); ++n)
        EXPECT_EQ(entries[n].fields, expected[n].fields);
      std::vector<StyleProblem> problems;
      ReadMenuStyleRules(IniFile::FromLines(lines), problems);
      // The text after << is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(problems.empty()) << problems.front().text;
    }
  }
}

TEST(MenuStyleRules, PlaceholdersMatchNothingAndLaterEntriesWin) {
  std::vector<StyleProblem> problems;
  const MenuStyleRules rules = ReadMenuStyleRules(
      IniFile::FromLines({"[TextMenuColor]", "TextKeyColor0=NC,$000ff9f2,$000ff9f2,$000ff9f2,0",
                          "[BigMenu]", "BigKey0=NC,0,0", "BigKey1=Tools,5,1", "BigKey2=Tools,4,0",
                          "[TextMenu]", "TextKey0=NC,0,8,$000ff9f2,$00D77800,W+0,Flash,NC,NC",
                          "TextKey1=Help,2,10,$00FF0000,$00FFFFFF,W-20,RTF,Title,help.rtf"}),
      problems);
  EXPECT_TRUE(problems.empty());
  // Item colours match by containment, so an entry for "NC" kept in the list would apply to any
  // caption with those two letters in it. It has to be dropped while reading.
  EXPECT_TRUE(rules.itemColors.empty()) << "the placeholder would paint SYNC unreadable";
  EXPECT_EQ(MatchColumns(rules, "NC"), nullptr);
  ASSERT_NE(MatchColumns(rules, "Tools"), nullptr);
  // "Tools" is listed twice, with 5 and then 4 columns; the later entry counts.
  EXPECT_EQ(MatchColumns(rules, "Tools")->columns, 4);
  ASSERT_NE(MatchMessage(rules, "Help"), nullptr);
  // Shows the conversions: "W-20" becomes -20 and "$00FF0000" becomes 0xFF0000, while the last
  // three fields stay text.
  const PendingMessage expected{2, 10, 0xFF0000, 0xFFFFFF, -20, "RTF", "Title", "help.rtf"};
  EXPECT_EQ(MatchMessage(rules, "Help")->message, expected);
  EXPECT_EQ(MatchMessage(rules, "help"), nullptr);  // exact caption only
}

TEST(MenuStyleRules, ColumnBreaksEveryNChildren) {
  using B = ColumnBreak;
  // A break is set on the child that opens a new column: every index above 0 that is a multiple of
  // the column count. With 12 children and 5 columns these are 5 and 10; with a count of 1 it is
  // each child but the first. Zero and negative counts must be turned away before any division,
  // and the bar flag only chooses which kind of break is used.
  const struct {
    std::size_t children;
    int columns;
    bool bar;
    std::vector<B> breaks;
  } cases[] = {
      {12,
       5,
       true,
       {B::None, B::None, B::None, B::None, B::None, B::ColumnWithBar, B::None, B::None, B::None,
        B::None, B::ColumnWithBar, B::None}},
      {3, 1, false, {B::None, B::Column, B::Column}},
      {3, 0, true, {B::None, B::None, B::None}},  // no column count: no breaks
      {3, -2, true, {B::None, B::None, B::None}},
      {0, 3, true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColumnBreaks(c.children, c.columns, c.bar), c.breaks)
        << c.children << "/" << c.columns;
}

}  // namespace
}  // namespace corvane::testing
