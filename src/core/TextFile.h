#pragma once
// Text files as lines of UTF-8, written back in the encoding they were read in. Reading and
// writing keep every byte of a file that was not changed: ANSI bytes without a character,
// invalid UTF-8 in a UTF-8 file, unpaired surrogates in a UTF-16 file and NUL bytes all survive.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Utf8 is UTF-8 without a byte-order mark, the default of most editors: a file without a mark
// whose bytes are valid UTF-8 and not all ASCII is read as UTF-8, whatever the ANSI code page.
enum class TextEncoding { Ansi, Utf8, Utf8Bom, Utf16LE, Utf16BE };

enum class FileReadState {
  Missing,     // nothing at the path: reads as empty, may be created
  Read,        // read in full
  Unreadable,  // something is there but could not be read: reads as empty, must not be replaced
};

struct TextFileContents {
  std::vector<std::string> lines;
  TextEncoding encoding = TextEncoding::Ansi;
  FileReadState state = FileReadState::Missing;
  // False when writing the lines back in `encoding` would not give the very bytes that were read:
  // an ANSI file with byte sequences that the code page has no character for (a UTF-8 file
  // spoiled by an editor, say, under a multi-byte code page). Such a file must not be rewritten.
  bool writesBackUnchanged = true;
};

// Line ends may be CR, LF or CRLF; a line end at the end of the file starts no further line.
TextFileContents ReadTextFile(const std::string& path);

// Writes every line followed by CRLF, with the byte-order mark of `encoding`. The file is
// replaced at once (a temporary file in the same folder is renamed over it), so a failure
// leaves the old file whole. Throws EFileError.
void WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   TextEncoding encoding);

// UTF-8 to UTF-16LE bytes and back (unpaired surrogates kept, as for UTF-16 files).
std::string Utf8ToUtf16Le(std::string_view text);
std::string Utf16LeToUtf8(std::string_view bytes);

// File names inside the program are UTF-8; this makes them paths that work with non-ASCII
// names on Windows as well.
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace corvane
