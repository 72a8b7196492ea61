// Message items: the kind in any case, the cleaned file path, the FLASH text as shown, and the
// window sizes for FLASH and RTF messages.
#include <gtest/gtest.h>

#include "presentation/MessageItem.h"

namespace corvane::presentation {
namespace {

TEST(MessageItem, KindsAreReadInAnyCase) {
  const struct {
    const char* text;
    std::optional<MessageKind> kind;
  } cases[] = {
      {"FLASH", MessageKind::Flash},
      {"flash", MessageKind::Flash},
      {"Rtf", MessageKind::Rtf},
      {"Pdf", MessageKind::Pdf},
      {"pdf ", std::nullopt},
      {"HTML", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMessageKind(c.text), c.kind) << c.text;
}

TEST(MessageItem, FilePathsAndFlashTexts) {
  const struct {
    const char* in;
    const char* path;
    const char* shown;
  } cases[] = {
      {"  C:\\Docs\\Manual.pdf \t", "C:\\Docs\\Manual.pdf", "  C:\\Docs\\Manual.pdf \t"},
      {"''C:\\My Docs\\note.rtf''", "C:\\My Docs\\note.rtf", "''C:\\My Docs\\note.rtf''"},
      {"it'''s", "it's", "it'''s"},  // pairs go from the left, a lone quote stays
      {"Line one #13 Line two", "Line one #13 Line two", "Line one \r\n Line two"},
      {"a&#44; b#13#13c", "a&#44; b#13#13c", "a, b\r\n\r\nc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanMessagePath(c.in), c.path) << c.in;
    EXPECT_EQ(FlashDisplayText(c.in), c.shown) << c.in;
  }
}

TEST(MessageItem, FlashWindowFollowsItsText) {
  // 7 pixels a character, lines 16 high: the sizes can be worked out by hand.
  std::vector<std::string> measured;
  const MeasureText measure = [&](const std::string& text) {
    measured.push_back(text);
    return TextExtent{static_cast<int>(text.size()) * 7, 16};
  };
  std::string tall;
  for (int i = 0; i < 36; ++i) tall += "x#13";
  const struct {
    std::string text;
    int extra;
    MessageLayout layout;
  } cases[] = {
      // Two lines; the second piece starts with the marker's "13": 11 characters.
      {"Line one #13 Line two", 40, {77 + 40 + 50 + 11, 2 * 16 + 60 + 138, 167, 92 + 50, 167}},
      // One line: height is one line plus 60.
      {"Hello", 0, {35 + 50 + 11, 16 + 60 + 138, 85, 76 + 50, 85}},
      // An escaped comma is no split point; its width is a comma's.
      {"a&#44;b", 0, {21 + 50 + 11, 76 + 138, 71, 126, 71}},
      // 37 lines: 652 high, so the fixed maximum; the widest piece is "13x".
      {tall, 0, {21 + 50 + 11, 740, 71, 650, 71}},
  };
  for (const auto& c : cases) {
    const MessageLayout got = FlashLayout(c.text, c.extra, measure);
    EXPECT_EQ(got.windowWidth, c.layout.windowWidth) << c.text;
    EXPECT_EQ(got.windowHeight, c.layout.windowHeight) << c.text;
    EXPECT_EQ(got.editWidth, c.layout.editWidth) << c.text;
    EXPECT_EQ(got.editHeight, c.layout.editHeight) << c.text;
    EXPECT_EQ(got.headerWidth, c.layout.headerWidth) << c.text;
  }
  // Blanks are measured as blanks, not as the "-" they travel as.
  measured.clear();
  FlashLayout("a b#13c-d", 0, measure);
  EXPECT_NE(std::find(measured.begin(), measured.end(), "a b"), measured.end());
}

TEST(MessageItem, RtfSizeAndHeaderIcons) {
  const MessageLayout rtf = RtfLayout(100);
  EXPECT_EQ(rtf.windowWidth, 859);
  EXPECT_EQ(rtf.windowHeight, 740);
  EXPECT_EQ(rtf.editWidth, 850);
  EXPECT_EQ(rtf.editHeight, 650);
  EXPECT_EQ(rtf.headerWidth, 845);
  const struct {
    int picture, before, shown;
  } icons[] = {{0, 3, 0}, {2, 0, 2}, {4, 0, 4}, {5, 2, 0}, {7, 2, 0}, {-1, 3, 3}};
  for (const auto& c : icons) EXPECT_EQ(HeaderIcon(c.picture, c.before), c.shown) << c.picture;
}

}  // namespace
}  // namespace corvane::presentation
