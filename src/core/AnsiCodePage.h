#pragma once
// Conversion between the system ANSI code page and UTF-8, for files without a byte-order mark.
// Like the C runtime's own conversions, this is part of the core: one file per build defines it
// (the system's code page on Windows, Windows-1252 on the host that stands in for it).
// Both directions keep every byte: an ANSI byte with no character of its own comes back as the
// same byte, so an odd file survives a read and a save unchanged.
#include <string>
#include <string_view>

namespace corvane {

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace corvane
