/*
 * Interprets the text fields of a message item and computes the pixel sizes of its window, without
 * touching a window itself. FlashLayout gets its text sizes through the measure callback and
 * derives the window from them, while RtfLayout varies with the extra width alone. FlashLayout
 * counts the same "#13" markers that FlashDisplayText turns into line breaks, so the two must
 * agree on the marker.
 */
#include "presentation/MessageItem.h"

#include <algorithm>

#include "core/AsciiText.h"

namespace corvane::presentation {

namespace {

// Searching resumes behind the inserted text, so a replacement is not scanned again and the loop
// ends. With an empty replacement, "'''" therefore loses one pair and keeps one quote. `from` must
// not be empty.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

constexpr int kMaxEditHeight = 650;

}  // namespace

std::optional<MessageKind> ParseMessageKind(std::string_view kind) {
  const std::string upper = text::UpperCase(kind);
  if (upper == "FLASH") return MessageKind::Flash;
  if (upper == "RTF") return MessageKind::Rtf;
  if (upper == "PDF") return MessageKind::Pdf;
  return std::nullopt;
}

std::string CleanMessagePath(std::string_view text) {
  return ReplaceAll(text::Trim(text), "''", "");
}

std::string FlashDisplayText(std::string_view text) {
  return ReplaceAll(ReplaceAll(std::string(text), "#13", "\r\n"), "&#44;", ",");
}

MessageLayout FlashLayout(std::string_view text, int extraWidth, const MeasureText& measure) {
  int lines = 1;
  for (std::size_t at = text.find("#13"); at != std::string::npos; at = text.find("#13", at + 3))
    ++lines;
  // One measurement of the raw text supplies the height of a line; its width is not used.
  const int lineHeight = measure(std::string(text)).height;
  // The widths are taken from the pieces between "#" signs; blanks are carried through the split
  // as "-" and come back as blanks, so a piece measures what its line shows (the pieces after
  // the first still start with the "13" of their marker).
  const std::string joined = ReplaceAll(ReplaceAll(std::string(text), "&#44;", ","), " ", "-");
  int widest = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = joined.find('#', start);
    std::string piece = joined.substr(start, end == std::string::npos ? end : end - start);
    std::replace(piece.begin(), piece.end(), '-', ' ');
    widest = std::max(widest, measure(piece).width);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const int width = widest + extraWidth + 50;
  // Three lines of 13 pixels give 13 * 3 + 60 = 99, hence a field height of 149 and a window
  // height of 237.
  const int height = lineHeight * lines + 60;
  MessageLayout layout;
  layout.editWidth = width;
  layout.windowWidth = width + 11;
  layout.headerWidth = width;
  if (height < kMaxEditHeight) {
    layout.editHeight = height + 50;
    layout.windowHeight = height + 138;
  } else {
    layout.editHeight = kMaxEditHeight;
    layout.windowHeight = 740;
  }
  return layout;
}

MessageLayout RtfLayout(int extraWidth) {
  MessageLayout layout;
  layout.windowHeight = 740;
  layout.editHeight = kMaxEditHeight;
  layout.editWidth = extraWidth + 750;
  layout.windowWidth = extraWidth + 759;
  layout.headerWidth = extraWidth + 745;
  return layout;
}

// Picture 7 gives icon 0, and -1 gives back shownBefore.
int HeaderIcon(int picture, int shownBefore) {
  if (picture < 0) return shownBefore;
  return picture <= 4 ? picture : 0;
}

}  // namespace corvane::presentation
