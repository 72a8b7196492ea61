#pragma once
// Reading "-name=value" switches from the command line.
#include <string>
#include <vector>

namespace corvane {

// The rest of the first argument that begins with `prefix` (ASCII letters compared without
// regard to case); `defaultValue` when no argument does. An argument that is exactly the prefix
// gives the empty text, not the default.
std::string GetSwitchValue(const std::vector<std::string>& arguments, const std::string& prefix,
                           const std::string& defaultValue);

}  // namespace corvane
