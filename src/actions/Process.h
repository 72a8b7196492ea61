#pragma once
// Starting programs and shell verbs for run and shell-execute actions (and the services
// console of the built-in actions).
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The folder a program or document starts in when the script names none: the file name up to
// its last backslash or colon, without that final backslash unless it follows a colon directly
// ("C:\tools\x.exe" gives "C:\tools", "C:\x.exe" gives "C:\"). Empty for a bare file name and
// for anything that is not a file path (a URL such as "http://localhost/", "mailto:…"), which
// has no folder to start in.
std::string DefaultWorkingFolder(std::string_view fileName);

// The program in double quotes, then a space and the parameters when there are any. A name the
// script already put in quotes keeps one pair. A name with any other double quote cannot be a
// file name and could split into another program: it gives the empty text, and nothing starts.
std::string RunCommandLine(std::string_view fileName, std::string_view parameters);

// The system's text without its trailing spaces, line breaks and full stops.
std::string TidySystemText(std::string text);

struct ProcessOutcome {
  bool success = false;
  std::uint32_t code = 0;  // failure: the system's error code; success: the exit code when waited
};

// Starts the program. With waitUntilIdle it then waits (not pumping) until the program waits for
// input; with waitUntilTerminated it then waits until the program has ended, pumping messages
// and blocking between them, or until the program is asked to end.
ProcessOutcome RunProcess(const std::string& fileName, const std::string& parameters,
                          const std::string& workingFolder, bool waitUntilTerminated,
                          bool waitUntilIdle, std::uint8_t showCmd);

// Performs `verb` on the file (empty verb: its default verb). Failure: the shell's return value.
ProcessOutcome ShellOpen(const std::string& fileName, const std::string& parameters,
                         const std::string& verb, const std::string& workingFolder,
                         std::uint8_t showCmd);

}  // namespace corvane
