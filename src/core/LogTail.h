#pragma once
// The last lines of a service's log, for the notification that says it stopped. Logs grow to
// hundreds of megabytes, are still being written and may be held open by their service, so the
// file is read from its end, a block at a time and never further back than a bound, and a file
// that cannot be read simply gives no lines.
#include <cstddef>
#include <string>
#include <vector>

namespace corvane {

struct LogTailLimits {
  std::size_t lines = 3;
  std::size_t maxBytes = 64 * 1024;  // read from the end at most; the rest of the file is not read
  std::size_t blockBytes = 4096;
};

// The last `limits.lines` lines of the file at `path` (UTF-8) that hold more than blanks, oldest
// first, in UTF-8 and without their line ends or trailing blanks. Line ends may be CR, LF or
// CR LF. The text is UTF-8, UTF-16 LE or BE when it starts with a byte-order mark, otherwise
// UTF-8 where a line is valid UTF-8 and the ANSI code page where it is not. A last line without
// a line end (the service is writing it) counts; a line cut by the bound does not. A missing,
// locked or unreadable file gives no lines and no error.
std::vector<std::string> ReadLogTail(const std::string& path, const LogTailLimits& limits = {});

}  // namespace corvane
