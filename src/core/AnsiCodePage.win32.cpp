#include "core/AnsiCodePage.h"

#include <windows.h>

#include "core/Utf8Codec.h"

namespace corvane {
namespace {

// With the system set to "UTF-8 for worldwide language support" the ANSI text already is UTF-8;
// passing it through keeps bytes that are not valid UTF-8 instead of turning them into U+FFFD.
bool AnsiIsUtf8() { return GetACP() == CP_UTF8; }

std::wstring Widen(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int wideSize = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), wideSize);
  return wide;
}

void AppendNarrow(std::string& out, UINT codePage, const std::wstring& wide) {
  if (wide.empty()) return;
  const int size = static_cast<int>(wide.size());
  // No best fit: a character the code page lacks becomes '?', not a look-alike that would
  // silently change a path or a name.
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
  const int narrowSize =
      WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, fallback, nullptr);
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(narrowSize));
  WideCharToMultiByte(codePage, flags, wide.data(), size, out.data() + start, narrowSize, fallback,
                      nullptr);
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  if (AnsiIsUtf8()) return std::string(ansi);
  std::string out;
  AppendNarrow(out, CP_UTF8, Widen(CP_ACP, ansi));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (AnsiIsUtf8()) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  // Converts the text run by run: valid UTF-8 through the system, and every byte that is not
  // UTF-8 copied as it is, since it never was a character.
  std::size_t runStart = 0;
  auto flushRun = [&](std::size_t end) {
    AppendNarrow(out, CP_ACP, Widen(CP_UTF8, utf8.substr(runStart, end - runStart)));
  };
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t length = DecodeUtf8(utf8, pos).length;
    if (length != 0) {
      pos += length;
      continue;
    }
    flushRun(pos);
    out += utf8[pos++];
    runStart = pos;
  }
  flushRun(utf8.size());
  return out;
}

}  // namespace corvane
