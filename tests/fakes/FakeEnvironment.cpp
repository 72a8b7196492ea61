/*
 * Looks a variable up by comparing ASCII-uppercased names in map order, so of two keys differing
 * only in case the first wins.
 */
#include "fakes/FakeEnvironment.h"

namespace corvane::testing {

std::optional<std::string> FakeEnvironment::Variable(const std::string& name) const {
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  for (auto& [key, value] : variables)
    if (fold(key) == fold(name)) return value;
  return std::nullopt;
}

}  // namespace corvane::testing
