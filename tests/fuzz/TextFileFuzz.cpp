// libFuzzer entry: the input is a text file as a user's editor left it (the menu script, the
// program INI). Reading it names an encoding by its byte-order mark or its bytes and gives lines
// of UTF-8; held for every file:
// - the lines are no longer than the file allows (three bytes of UTF-8 for one byte of ANSI);
// - writing them back in that encoding and reading again gives the same lines and encoding, and
//   a second write the same bytes;
// - a file whose lines all end in CRLF and that writesBackUnchanged is written back byte for
//   byte (UTF-16 cut in the middle of a code unit excepted: its last byte is no character);
// - ANSI and UTF-16 text convert to UTF-8 and back to the very same bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/AnsiCodePage.h"
#include "core/TextFile.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

const std::string& FilePath() {
  static const std::string path = [] {
    const fs::path folder =
        fs::temp_directory_path() / ("corvane-textfile-fuzz-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return (folder / "file.txt").string();
  }();
  return path;
}

void WriteBytes(std::string_view bytes) {
  std::ofstream(FilePath(), std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes() {
  std::ifstream stream(FilePath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string SwapPairs(std::string_view bytes) {
  std::string swapped(bytes);
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  return swapped;
}

// The file's text as the reader decodes it, before it is split into lines.
std::string Decoded(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Ansi:
      return AnsiToUtf8(bytes);
    case TextEncoding::Utf8:
      return std::string(bytes);
    case TextEncoding::Utf8Bom:
      return std::string(bytes.substr(3));
    case TextEncoding::Utf16LE:
      return Utf16LeToUtf8(bytes.substr(2));
    case TextEncoding::Utf16BE:
      return Utf16LeToUtf8(SwapPairs(bytes.substr(2)));
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The conversions on their own: every byte of ANSI comes back, and so does every UTF-16 code
  // unit, unpaired surrogates included.
  if (Utf8ToAnsi(AnsiToUtf8(input)) != input) Fail("ANSI bytes do not come back");
  const std::string_view even = input.substr(0, size & ~std::size_t{1});
  if (Utf8ToUtf16Le(Utf16LeToUtf8(even)) != even) Fail("UTF-16 code units do not come back");

  WriteBytes(input);
  const TextFileContents read = ReadTextFile(FilePath());
  if (read.state != FileReadState::Read) Fail("a file that is there does not read");
  std::size_t total = 0;
  for (const auto& line : read.lines) total += line.size();
  if (total > 3 * size + 3) Fail("more text than the file can hold");

  std::string joined;
  for (const auto& line : read.lines) joined += line + "\r\n";
  const bool cutUtf16 =
      (read.encoding == TextEncoding::Utf16LE || read.encoding == TextEncoding::Utf16BE) &&
      size % 2 != 0;

  WriteTextFile(FilePath(), read.lines, read.encoding);
  const std::string written = ReadBytes();
  if (read.writesBackUnchanged && !cutUtf16 && Decoded(input, read.encoding) == joined &&
      written != input)
    Fail("an unchanged file is not written back byte for byte");

  const TextFileContents again = ReadTextFile(FilePath());
  if (again.encoding != read.encoding) Fail("a written file reads in another encoding");
  if (again.lines != read.lines) Fail("a written file reads back as other lines");
  if (read.writesBackUnchanged && !again.writesBackUnchanged)
    Fail("a written file can no longer be written back");
  WriteTextFile(FilePath(), again.lines, again.encoding);
  if (ReadBytes() != written) Fail("the second write gives other bytes");
  return 0;
}
