#pragma once
// What the process was started with: its arguments, its environment, its own path.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // The command-line arguments after the program name, as UTF-8.
  virtual std::vector<std::string> Arguments() const = 0;
  // nullopt when the variable is not set.
  virtual std::optional<std::string> Variable(const std::string& name) const = 0;
  // The executable's full path (Windows form on Windows).
  virtual std::string ExecutablePath() const = 0;
};

// The running process. On the host, `arguments` are taken as given (argv after the program
// name); on Windows they are ignored and the process's own command line is used.
std::unique_ptr<Environment> CreateProcessEnvironment(std::vector<std::string> arguments = {});

// The variable's value; empty when it is unset, empty or cannot be read.
std::string EnvironmentValue(const Environment& environment, const std::string& name);

}  // namespace corvane::platform
