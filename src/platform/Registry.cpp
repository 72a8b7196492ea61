/*
 * Typed reads built on the virtual ReadValue, which each call runs once. A missing value and one
 * of another kind both give nullopt; RegistryStringValue adds standard exceptions to that, so its
 * callers cannot tell the three apart.
 */
#include "platform/Registry.h"

#include <exception>

namespace corvane::platform {

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const {
  auto value = ReadValue(name);
  if (!value) return std::nullopt;
  if (value->kind != RegistryValueKind::String && value->kind != RegistryValueKind::ExpandString)
    return std::nullopt;
  return value->text;
}

std::optional<std::uint32_t> RegistryKey::ReadDWord(const std::string& name) const {
  auto value = ReadValue(name);
  if (!value || value->kind != RegistryValueKind::DWord) return std::nullopt;
  return value->number;
}

std::optional<std::string> RegistryStringValue(const RegistryKey& key, const std::string& name) {
  try {
    return key.ReadString(name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace corvane::platform
