#include "presentation/HintGeometry.h"

#include <algorithm>

namespace corvane::presentation {

namespace {

constexpr int kExtraWidth = 10;
constexpr int kExtraHeight = 30;
constexpr int kTextMargin = 5;
// Below the margin, the text keeps clear of the pointer band and the outline under it.
constexpr int kTextBelowMargin = 22;

}  // namespace

HintGeometry LayOutHint(int textWidth, int textHeight) {
  HintGeometry g;
  g.width = textWidth + kExtraWidth;
  g.height = textHeight + kExtraHeight;
  g.box = {0, kHintPointerBand, g.width, g.height};
  g.text = {kTextMargin, kTextMargin + kTextBelowMargin, g.width - kTextMargin,
            g.height - kTextMargin};
  return g;
}

HintPoint PlaceHint(HintPoint at, const HintGeometry& geometry, const HintRect& workArea) {
  const HintPoint tip = kHintPointer[1];
  HintPoint corner{at.x - tip.x, at.y - tip.y};
  // Right and bottom first, so a bubble larger than the area keeps its top left corner in view.
  corner.x = std::max(std::min(corner.x, workArea.right - geometry.width), workArea.left);
  corner.y = std::max(std::min(corner.y, workArea.bottom - geometry.height), workArea.top);
  return corner;
}

}  // namespace corvane::presentation
