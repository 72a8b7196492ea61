/*
 * Looks a switch up by comparing the start of each argument with the prefix, in order, so the
 * first match wins over later repeats.
 */
#include "core/CommandLine.h"

namespace corvane {

namespace {
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string GetSwitchValue(const std::vector<std::string>& arguments, const std::string& prefix,
                           const std::string& defaultValue) {
  for (const auto& argument : arguments) {
    // Keeps the loop below from reading past the end of a shorter argument.
    if (argument.size() < prefix.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < prefix.size() && match; ++i)
      match = UpperAscii(argument[i]) == UpperAscii(prefix[i]);
    if (match) return argument.substr(prefix.size());
  }
  return defaultValue;
}

}  // namespace corvane
