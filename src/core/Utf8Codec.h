#pragma once
// UTF-8 decoding and encoding shared by the code page conversion and the text file reader.
// Decoding is strict by default so that odd bytes can be told apart and kept as they are.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

struct Utf8Char {
  char32_t codePoint = 0;
  // Bytes taken; 0 means that the byte at the position starts no valid character.
  std::size_t length = 0;
};

// Decodes the character that starts at `pos`. Overlong forms, values above U+10FFFF and encoded
// surrogates are invalid, except that `allowSurrogates` accepts a lone encoded surrogate (the
// form in which unpaired UTF-16 surrogates are kept in memory).
Utf8Char DecodeUtf8(std::string_view text, std::size_t pos, bool allowSurrogates = false);

// Whether every character of `bytes` decodes (strictly); `nonAscii`, when given, tells whether
// any of them is beyond ASCII.
bool IsValidUtf8(std::string_view bytes, bool* nonAscii = nullptr);

// Appends `codePoint` (surrogate values included) in its UTF-8 form.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace corvane
