#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/Environment.h"

namespace corvane::testing {

// A process environment set up by the test; variable names compare without regard to case.
class FakeEnvironment : public platform::Environment {
 public:
  std::vector<std::string> arguments;
  std::map<std::string, std::string> variables;  // keys stored as the test writes them
  std::string executablePath = "C:\\Program Files\\Corvane\\corvane.exe";

  std::vector<std::string> Arguments() const override { return arguments; }
  std::optional<std::string> Variable(const std::string& name) const override;
  std::string ExecutablePath() const override { return executablePath; }
};

}  // namespace corvane::testing
