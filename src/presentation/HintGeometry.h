#pragma once
// The hint bubble's shape, free of any window system: a box below a band that holds a small
// pointer at the top left, sized from the hint text.
#include <array>

namespace corvane::presentation {

struct HintPoint {
  int x = 0, y = 0;
  friend bool operator==(const HintPoint&, const HintPoint&) = default;
};

struct HintRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const HintRect&, const HintRect&) = default;
};

// Hint texts wrap at this width, whatever a caller would like.
inline constexpr int kHintMaxTextWidth = 200;
// The band above the box that holds the pointer.
inline constexpr int kHintPointerBand = 20;
// The pointer, in window coordinates: its tip touches the top edge.
inline constexpr std::array<HintPoint, 3> kHintPointer{{{18, 20}, {23, 0}, {33, 20}}};

struct HintGeometry {
  int width = 0, height = 0;  // the window
  HintRect box;               // the bubble below the pointer band
  HintRect text;              // where the text is drawn, centred
  friend bool operator==(const HintGeometry&, const HintGeometry&) = default;
};

// From the size of the text word-wrapped at kHintMaxTextWidth: room for the margins and the
// pointer band.
HintGeometry LayOutHint(int textWidth, int textHeight);

// The window's top left corner so that the pointer's tip touches `at`, moved as little as
// needed to keep the window inside `workArea`.
HintPoint PlaceHint(HintPoint at, const HintGeometry& geometry, const HintRect& workArea);

}  // namespace corvane::presentation
