#pragma once
// What makes a name that comes from outside (an update page, a domain typed by a user or sent by
// a server) usable as one file name in a folder of ours. Windows opens a device instead of a file
// for CON, NUL, COM1 … whatever extension follows, and silently drops trailing dots and blanks;
// a colon would name an alternate data stream. Every place that builds a file name from such text
// asks here, so the rules cannot drift apart.
#include <string_view>

namespace corvane::files {

// The stem (up to the first dot, blanks trimmed) is a DOS device name: CON, PRN, AUX, NUL,
// COM0-9, LPT0-9 (and their superscript-digit forms), CONIN$, CONOUT$, case-insensitive.
bool IsDeviceName(std::string_view name);

// One component that stays in the folder it is put in: not empty, not "." or "..", at most 200
// bytes, no control characters, none of < > : " / \ | ? *, no trailing dot or blank, no device.
bool IsSafeFileName(std::string_view name);

}  // namespace corvane::files
