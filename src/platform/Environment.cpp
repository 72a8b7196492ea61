/*
 * Reads one environment variable, turning both an unset one and a standard exception into empty
 * text.
 */
#include "platform/Environment.h"

#include <exception>

namespace corvane::platform {

std::string EnvironmentValue(const Environment& environment, const std::string& name) {
  try {
    return environment.Variable(name).value_or(std::string());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace corvane::platform
