/*
 * Checks and cuts text and Windows paths purely as strings, without asking the file system whether
 * anything exists.
 */
#include "core/CommonFunctions.h"

namespace corvane {

bool IsAllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string WithTrailingBackslash(std::string text) {
  if (!text.empty() && text.back() != '\\') text += '\\';
  return text;
}

bool IsAbsolutePath(std::string_view path) {
  if (path.substr(0, 4) == "\\\\?\\") path.remove_prefix(4);
  // The backslash is required: "C:file" depends on the drive's current folder.
  if (path.size() >= 3 &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':' && path[2] == '\\')
    return true;
  return path.substr(0, 2) == "\\\\";
}

std::string FolderOfPath(std::string_view path) {
  // The separator stays in the result, so "C:a.txt" gives "C:".
  std::size_t cut = path.find_last_of("\\:/");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

}  // namespace corvane
