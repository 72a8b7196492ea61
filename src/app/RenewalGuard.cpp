/*
 * Refuses a certificate renewal when accounts other than the user and administrators can change
 * what it reads. RenewalIsGuarded tells whether a run calls for these checks; the Require
 * functions do not ask it themselves. Each of them gets the list of other writers through
 * WritersOf, returns quietly when it is empty and otherwise throws ECertificateError naming the
 * path and the accounts. No state is kept between calls.
 */
#include "app/RenewalGuard.h"

#include "certificates/CertificateRules.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"

namespace corvane::certcli {
namespace {

namespace fs = std::filesystem;
using certificates::ECertificateError;

// Access rights that cannot be read end in an exception, never in an empty list, because callers
// take an empty list as permission to go on.
std::vector<std::string> WritersOf(platform::WriteAccess& access, const fs::path& path,
                                   std::string_view what) {
  try {
    return access.OtherWriters(path, platform::TrustedWriters::UserAndAdministrators);
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot read who may change the " + std::string(what) + " " +
                            Utf8FromPath(path) + ": " + e.what());
  }
}

// Compares the normalised spellings first, so "a/./b" matches "a/b" without the folder having to
// exist. Only differing spellings go to the file system, which can see through links; an error
// there counts as different, so the caller checks the folder.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const fs::path left = fs::absolute(a, error).lexically_normal();
  const fs::path right = fs::absolute(b, error).lexically_normal();
  if (left == right) return true;
  std::error_code ignored;
  return fs::equivalent(left, right, ignored);
}

}  // namespace

bool RenewalIsGuarded(platform::Elevation& elevation, bool scheduled) {
  return scheduled || elevation.IsElevated();
}

// Two writers "A" and "B" give "A; B".
std::string WritersText(const std::vector<std::string>& writers) {
  std::string text;
  for (const auto& writer : writers) text += (text.empty() ? "" : "; ") + writer;
  return text;
}

void RequireOwnFolder(platform::WriteAccess& access, const fs::path& folder) {
  const auto writers = WritersOf(access, folder, "folder");
  if (writers.empty()) return;
  throw ECertificateError(
      "Refused: other accounts can change the folder " + Utf8FromPath(folder) + " (" +
      WritersText(writers) +
      "). Whoever can write there can plant an order record, and an elevated or scheduled "
      "renewal would order its names on your account. Make the folder yours alone (only you, "
      "SYSTEM and Administrators), then run again.");
}

void RequireOwnRecord(platform::WriteAccess& access, const fs::path& recordFile) {
  const auto writers = WritersOf(access, recordFile, "order record");
  if (writers.empty()) return;
  throw ECertificateError("Refused: other accounts can change the order record " +
                          Utf8FromPath(recordFile) + " (" + WritersText(writers) +
                          "); an elevated or scheduled renewal follows only records that are "
                          "yours alone.");
}

// `folder` itself is not checked here, so the caller must put it through RequireOwnFolder.
void RequireOwnNamedFile(platform::WriteAccess& access, const fs::path& file,
                         const fs::path& folder, std::string_view what) {
  // A file that is not there is the reader's to report; its folder is still checked, so that
  // nobody else can put it there between now and the read.
  std::error_code error;
  std::vector<std::string> writers;
  if (fs::exists(file, error)) writers = WritersOf(access, file, what);
  std::string place = Utf8FromPath(file);
  if (writers.empty() && !SameFolder(file.parent_path(), folder)) {
    // A bare file name has no parent path; it lies in the current directory.
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    writers = WritersOf(access, parent, "folder of the " + std::string(what));
    place = "the folder " + Utf8FromPath(parent) + " of " + place;
  }
  if (writers.empty()) return;
  throw ECertificateError("Refused: other accounts can change " + place + ", the record's " +
                          std::string(what) + " (" + WritersText(writers) +
                          "); an elevated or scheduled renewal reads only files that are yours "
                          "alone.");
}

}  // namespace corvane::certcli
