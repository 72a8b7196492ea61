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

std::string EnvironmentValue(const platform::Environment& environment, const std::string& name) {
  try {
    return environment.Variable(name).value_or(std::string());
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<std::string> RegistryStringValue(const platform::RegistryKey& key,
                                               const std::string& name) {
  try {
    return key.ReadString(name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace corvane
