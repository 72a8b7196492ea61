/*
 * Returns the last non-blank lines of a text file without reading the whole of it. ReadLogTail
 * picks the encoding from the byte-order mark, then reads blocks from the end towards the start,
 * putting each in front of the bytes it already has. After each block Lines splits the whole
 * stretch again, until there are enough lines or the byte limit is reached. A file that cannot be
 * opened or read gives an empty list, not an exception.
 */
#include "core/LogTail.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <system_error>

#include "core/AnsiCodePage.h"
#include "core/TextFile.h"
#include "core/Utf8Codec.h"

namespace corvane {

namespace {

// Plain means no byte-order mark: each line is then judged on its own as UTF-8 or ANSI.
enum class LogEncoding { Plain, Utf8, Utf16LE, Utf16BE };

bool IsUtf8(std::string_view bytes) { return IsValidUtf8(bytes); }

std::string_view TrimBlanksRight(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// The lines in `raw`, a stretch of the file that ends at its end. When the stretch starts inside
// the file, the text before its first line end may be the tail of a longer line and is left out.
std::vector<std::string> Lines(const std::string& raw, LogEncoding encoding, bool cutFirst) {
  // Filled for UTF-16 only; `all` is a view into this or into `raw`, so both must outlive the
  // loop.
  std::string text;
  if (encoding == LogEncoding::Utf16LE) {
    text = Utf16LeToUtf8(raw);
  } else if (encoding == LogEncoding::Utf16BE) {
    std::string swapped = raw;
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    text = Utf16LeToUtf8(swapped);
  }
  const std::string_view all = encoding == LogEncoding::Utf16LE ||
                                       encoding == LogEncoding::Utf16BE
                                   ? std::string_view(text)
                                   : std::string_view(raw);
  std::vector<std::string> lines;
  std::size_t start = 0;
  bool first = true;
  while (start <= all.size()) {
    std::size_t stop = all.find_first_of("\r\n", start);
    const bool ended = stop != std::string_view::npos;
    if (!ended) stop = all.size();
    std::string_view piece = all.substr(start, stop - start);
    // A last line still being written may end inside a character: that character is left out.
    if (!ended && encoding != LogEncoding::Utf16LE && encoding != LogEncoding::Utf16BE &&
        !IsUtf8(piece))
      for (std::size_t cut = 1; cut <= 3 && cut <= piece.size(); ++cut) {
        // Looks back at most three bytes, since a UTF-8 character has at most four. A line ending
        // in E2 82, the start of a three-byte character, passes 82, finds the lead E2 and loses
        // both bytes, provided the rest is valid UTF-8.
        const auto lead = static_cast<unsigned char>(piece[piece.size() - cut]);
        if (lead >= 0xC0) {
          if (IsUtf8(piece.substr(0, piece.size() - cut))) piece.remove_suffix(cut);
          break;
        }
        if (lead < 0x80) break;
      }
    piece = TrimBlanksRight(piece);
    const bool keep = !(first && cutFirst);
    // Cleared even when the piece is blank, so that cutFirst drops the first piece only.
    first = false;
    if (keep && piece.find_first_not_of(" \t") != std::string_view::npos) {
      if (encoding == LogEncoding::Plain && !IsUtf8(piece))
        lines.push_back(AnsiToUtf8(piece));
      else
        lines.emplace_back(piece);
    }
    if (!ended) break;
    start = stop + (all.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace

std::vector<std::string> ReadLogTail(const std::string& path, const LogTailLimits& limits) {
  if (limits.lines == 0 || limits.maxBytes == 0) return {};
  std::error_code error;
  const auto file = PathFromUtf8(path);
  if (!std::filesystem::is_regular_file(file, error)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  // The size is taken once; what is appended after this is not read.
  const std::streamoff size = in.tellg();
  if (!in || size < 0) return {};

  char head[3] = {};
  in.seekg(0);
  // Asking for more bytes than the file has would set the stream's fail state.
  in.read(head, std::min<std::streamoff>(3, size));
  if (!in) return {};
  const std::string_view mark(head, static_cast<std::size_t>(std::min<std::streamoff>(3, size)));
  LogEncoding encoding = LogEncoding::Plain;
  std::uint64_t bom = 0;
  if (mark.starts_with("\xEF\xBB\xBF")) {
    encoding = LogEncoding::Utf8;
    bom = 3;
  } else if (mark.starts_with("\xFF\xFE")) {
    encoding = LogEncoding::Utf16LE;
    bom = 2;
  } else if (mark.starts_with("\xFE\xFF")) {
    encoding = LogEncoding::Utf16BE;
    bom = 2;
  }
  const bool wide = encoding == LogEncoding::Utf16LE || encoding == LogEncoding::Utf16BE;
  // Offsets stay on the code units of a UTF-16 file: a byte still being written is left out.
  auto align = [&](std::uint64_t offset) { return wide && (offset - bom) % 2 ? offset + 1 : offset; };

  std::uint64_t end = static_cast<std::uint64_t>(size);
  if (wide && (end - bom) % 2) --end;
  // With 1000 bytes and a limit of 300 the floor is 700; in UTF-16 an odd 701 moves up to 702.
  const std::uint64_t floor =
      align(std::max<std::uint64_t>(bom, end > limits.maxBytes ? end - limits.maxBytes : 0));
  // Even, to keep UTF-16 offsets aligned, and at least 2, so that each turn moves `begin` back.
  const std::uint64_t block = std::max<std::size_t>(2, limits.blockBytes & ~std::size_t{1});

  std::string raw;
  std::uint64_t begin = end;
  std::vector<std::string> lines;
  while (begin > floor) {
    // Compared by subtraction because `begin - block` could wrap below zero. From 1000 with floor
    // 700 and block 256 the reads start at 744, then 700.
    const std::uint64_t next = begin - floor > block ? align(begin - block) : floor;
    std::string chunk(static_cast<std::size_t>(begin - next), '\0');
    in.seekg(static_cast<std::streamoff>(next));
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!in) return {};  // shortened under us, or unreadable after all
    raw.insert(0, chunk);
    begin = next;
    // Split afresh because the new bytes may complete the line that was left out before.
    lines = Lines(raw, encoding, begin > bom);
    if (lines.size() >= limits.lines) break;
  }
  // The last block may bring more lines than asked for; the oldest go.
  if (lines.size() > limits.lines)
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(limits.lines));
  return lines;
}

}  // namespace corvane
