#pragma once
// Small helpers several subsystems share. The folder lookups (Windows, system, temporary folder,
// system drive, command interpreter …) are platform::KnownFolders.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Every character is one of 0-9; the empty text counts as digits.
bool IsAllDigits(std::string_view text);

// A non-empty text that does not end with a backslash gets one.
std::string WithTrailingBackslash(std::string text);

// Windows path rules: "X:\", "\\server" or either behind "\\?\".
bool IsAbsolutePath(std::string_view path);
// The folder of a file's path, up to and including its last backslash (or colon, or slash); empty
// when the path names no folder.
std::string FolderOfPath(std::string_view path);

}  // namespace corvane
