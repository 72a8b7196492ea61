#include "core/TextFile.h"

#include <fstream>
#include <random>
#include <string_view>
#include <system_error>

#include "core/AsciiText.h"
#include "core/Exceptions.h"
#include "core/Utf8Codec.h"
#include "core/AnsiCodePage.h"

namespace corvane {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";

// UTF-16 becomes UTF-8 in which an unpaired surrogate keeps its own three-byte form, so that
// writing the text back restores the very same code units.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  auto unitAt = [&](std::size_t i) -> char16_t {
    // Without the unsigned cast a byte of 0x80 or more could be sign-extended and spoil the other
    // half of the unit.
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unitAt(2 * i);
    // Only a high surrogate directly followed by a low one is joined: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600. Any other surrogate falls through and is appended alone.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char16_t next = unitAt(2 * i + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
  // A file cut in the middle of a code unit: its last byte cannot be a character.
  if (bytes.size() % 2 != 0) AppendUtf8(out, 0xFFFD);
  return out;
}

void AppendUtf16Unit(std::string& out, char32_t unit, bool bigEndian) {
  const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  out += bigEndian ? high : low;
  out += bigEndian ? low : high;
}

std::string EncodeUtf16(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char decoded = DecodeUtf8(text, pos, /*allowSurrogates=*/true);
    // Bytes that are not UTF-8 have no UTF-16 form; they only get here through a program
    // value, never from a UTF-16 file.
    const char32_t codePoint = decoded.length == 0 ? U'\uFFFD' : decoded.codePoint;
    // A bad byte has length 0, so the step of 1 keeps the loop moving; each such byte yields its
    // own U+FFFD.
    pos += decoded.length == 0 ? 1 : decoded.length;
    if (codePoint >= 0x10000) {
      // The reverse of the pairing in DecodeUtf16: U+1F600 less 0x10000 is 0xF600, whose upper
      // bits give D83D and whose low ten bits give DE00.
      AppendUtf16Unit(out, 0xD800 + ((codePoint - 0x10000) >> 10), bigEndian);
      AppendUtf16Unit(out, 0xDC00 + ((codePoint - 0x10000) & 0x3FF), bigEndian);
    } else {
      AppendUtf16Unit(out, codePoint, bigEndian);
    }
  }
  return out;
}

}  // namespace

// Neither direction deals with a byte-order mark: none is added here, and one in the input of
// Utf16LeToUtf8 would stay in the text as U+FEFF.
std::string Utf8ToUtf16Le(std::string_view text) { return EncodeUtf16(text, false); }
std::string Utf16LeToUtf8(std::string_view bytes) { return DecodeUtf16(bytes, false); }

namespace {

bool IsUtf8AndNotAscii(std::string_view bytes) {
  bool nonAscii = false;
  return IsValidUtf8(bytes, &nonAscii) && nonAscii;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// A name no other writer picks, so that two saves at once do not share a temporary file.
fs::path TemporaryNameBeside(const fs::path& target) {
  static std::mt19937_64 generator{std::random_device{}()};
  fs::path temporary = target;
  // += extends the file name without adding a separator, so the temporary file lands in the
  // target's folder and the final rename stays on one volume.
  temporary += PathFromUtf8(".~" + std::to_string(generator() % 1000000000) + ".tmp");
  return temporary;
}

}  // namespace

fs::path PathFromUtf8(const std::string& path) {
  // Going through char8_t marks the bytes as UTF-8; a path built from plain char would be read in
  // the ANSI code page on Windows.
  return fs::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TextFileContents ReadTextFile(const std::string& path) {
  TextFileContents contents;
  std::string bytes;
  try {
    const fs::path file = PathFromUtf8(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // Tested before `error`, which may be set for a missing path too; the other order could report
    // a missing file as unreadable.
    if (status.type() == fs::file_type::not_found) return contents;
    // Set ahead of the checks, so that every early return from here on means Unreadable until the
    // bytes are in.
    contents.state = FileReadState::Unreadable;
    if (error || status.type() != fs::file_type::regular) return contents;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return contents;
    bytes.resize(static_cast<std::size_t>(fs::file_size(file)));
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // If the file shrank after its size was taken, the read comes up short; cutting to gcount()
    // drops the zero bytes resize() had put there. That case sets eof and fail but not bad, so it
    // still counts as read.
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    if (stream.bad()) return contents;
  } catch (const std::exception&) {
    // A name that is not UTF-8, or a read that ran out of memory: nothing usable was read.
    contents.state = FileReadState::Unreadable;
    return contents;
  }
  contents.state = FileReadState::Read;

  std::string text;
  const std::string_view view = bytes;
  // Bytes after a UTF-8 mark are taken as they are, without a validity check, which is how invalid
  // ones survive a rewrite.
  if (StartsWith(view, kUtf8Bom)) {
    contents.encoding = TextEncoding::Utf8Bom;
    text = view.substr(kUtf8Bom.size());
  } else if (StartsWith(view, kUtf16LEBom)) {
    contents.encoding = TextEncoding::Utf16LE;
    text = DecodeUtf16(view.substr(kUtf16LEBom.size()), /*bigEndian=*/false);
  } else if (StartsWith(view, kUtf16BEBom)) {
    contents.encoding = TextEncoding::Utf16BE;
    text = DecodeUtf16(view.substr(kUtf16BEBom.size()), /*bigEndian=*/true);
  } else if (IsUtf8AndNotAscii(view)) {
    contents.encoding = TextEncoding::Utf8;
    text = view;
  } else {
    contents.encoding = TextEncoding::Ansi;
    text = AnsiToUtf8(view);
    // A multi-byte code page cannot give every byte sequence a character; whatever it could not
    // decode would come back as other bytes.
    contents.writesBackUnchanged = Utf8ToAnsi(text) == view;
  }
  // `view` points into `bytes` and must not be used after this. Freeing the raw copy first keeps
  // it from adding to the memory SplitLines needs.
  bytes.clear();
  bytes.shrink_to_fit();
  contents.lines = text::SplitLines(text);
  return contents;
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   TextEncoding encoding) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  std::string bytes;
  switch (encoding) {
    case TextEncoding::Ansi:
      bytes = Utf8ToAnsi(text);
      break;
    case TextEncoding::Utf8:
      bytes = std::move(text);
      break;
    case TextEncoding::Utf8Bom:
      bytes = std::string(kUtf8Bom) + text;
      break;
    case TextEncoding::Utf16LE:
      bytes = std::string(kUtf16LEBom) + EncodeUtf16(text, /*bigEndian=*/false);
      break;
    case TextEncoding::Utf16BE:
      bytes = std::string(kUtf16BEBom) + EncodeUtf16(text, /*bigEndian=*/true);
      break;
  }
  text.clear();

  fs::path target, temporary;
  try {
    target = PathFromUtf8(path);
    temporary = TemporaryNameBeside(target);
  } catch (const std::exception&) {
    throw EFileError("Could not write " + Quoted(path) + ": the file name is not valid");
  }
  {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    if (stream) stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only on close, so a full disk can show up just here; the
    // state is therefore tested once more afterwards. The block also ends the stream's life before
    // the rename, as Windows does not normally rename an open file.
    if (stream) stream.close();
    if (!stream) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw EFileError("Could not write " + Quoted(path));
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    // A separate code, so that the clean-up does not overwrite the rename error reported below.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw EFileError("Could not replace " + Quoted(path) + ": " + error.message());
  }
}

}  // namespace corvane
