// The hint bubble's size and text box from its text, and where it goes on the screen.
#include <gtest/gtest.h>

#include "presentation/HintGeometry.h"

namespace corvane::testing {
namespace {

using presentation::HintGeometry;
using presentation::HintPoint;
using presentation::HintRect;

TEST(HintGeometry, TheTextPlusMarginsAndThePointerBand) {
  struct Case {
    int textWidth, textHeight;
    HintGeometry expected;
  };
  const Case cases[] = {
      // One short word: text width + 10 by text height + 30; the text below the pointer band.
      {31, 13, {41, 43, {0, 20, 41, 43}, {5, 27, 36, 38}}},
      // Three wrapped lines at the full width.
      {200, 39, {210, 69, {0, 20, 210, 69}, {5, 27, 205, 64}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(presentation::LayOutHint(c.textWidth, c.textHeight), c.expected) << c.textWidth;
}

TEST(HintGeometry, PlacedWithItsTipOnThePointInsideTheWorkArea) {
  const HintGeometry g = presentation::LayOutHint(90, 13);  // 100 by 43
  const HintRect screen{0, 0, 800, 600};
  struct Case {
    const char* where;
    HintPoint at, corner;
  };
  const Case cases[] = {
      {"free", {300, 200}, {277, 200}},
      {"near the left edge", {10, 200}, {0, 200}},
      {"near the right edge", {790, 200}, {700, 200}},
      {"near the bottom", {300, 590}, {277, 557}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(presentation::PlaceHint(c.at, g, screen), c.corner) << c.where;
}

}  // namespace
}  // namespace corvane::testing
