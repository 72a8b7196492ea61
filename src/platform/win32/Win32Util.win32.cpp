#include "platform/win32/Win32Util.win32.h"

#include <cstdint>

#include "core/Utf8Codec.h"

namespace corvane::platform::win32 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character at `pos`, advancing it. Lone surrogates in their three-byte form are
// taken as they are so that a name the system gave us comes back to it unchanged.
char32_t DecodeOne(std::string_view text, std::size_t& pos) {
  const Utf8Char c = DecodeUtf8(text, pos, /*allowSurrogates=*/true);
  if (c.length != 0) {
    pos += c.length;
    return c.codePoint;
  }
  // A broken sequence costs one replacement for its lead byte and the continuation bytes that
  // belong to it; the bytes after it are decoded on their own.
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t expected = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 1;
  std::size_t i = 1;
  while (i < expected && pos + i < text.size() &&
         IsContinuation(static_cast<unsigned char>(text[pos + i])))
    ++i;
  pos += i;
  return kReplacement;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = DecodeOne(text, pos);
    if (c >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(c);
    }
  }
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<std::uint16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  unique_hlocal owner(buffer);
  if (length == 0 || buffer == nullptr) return "System error " + std::to_string(code) + ".";
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.remove_suffix(1);
  return WideToUtf8(text);
}

EOSError Win32Error(DWORD code) { return EOSError(code, SystemErrorText(code)); }

void ThrowWin32Error(DWORD code) { throw Win32Error(code); }

void ThrowLastError() {
  const DWORD code = GetLastError();
  // A failed call that left no code would otherwise pass for success (code 0).
  ThrowWin32Error(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

}  // namespace corvane::platform::win32
