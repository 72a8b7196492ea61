// The host stands in for a Western European Windows: the ANSI code page is Windows-1252.
#include "core/AnsiCodePage.h"

#include <array>

#include "core/Utf8Codec.h"

namespace corvane {
namespace {

// Bytes 0x80-0x9F. The five bytes without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// control character of the same value, so that every byte has a character and comes back.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CharOf(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

// '?' for a character the code page lacks, as Windows does without best-fit mapping.
char ByteOf(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
    return static_cast<char>(codePoint);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == codePoint) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 2);
  for (char c : ansi) AppendUtf8(out, CharOf(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Char decoded = DecodeUtf8(utf8, pos);
    if (decoded.length == 0) {
      out += utf8[pos++];  // not UTF-8: the byte was never a character, keep it as it is
    } else {
      out += ByteOf(decoded.codePoint);
      pos += decoded.length;
    }
  }
  return out;
}

}  // namespace corvane
