/*
 * Answers from three sources: the argument list handed over at creation, the C environment, read
 * anew at each call, and the /proc link to the running executable.
 */
#include "platform/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace corvane::platform {

namespace {

class HostEnvironment : public Environment {
 public:
  explicit HostEnvironment(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

  std::vector<std::string> Arguments() const override { return arguments_; }

  std::optional<std::string> Variable(const std::string& name) const override {
    // A variable that is set but empty gives an empty string; only an unset one gives nullopt.
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
  }

  std::string ExecutablePath() const override {
    std::error_code error;
    // With the error_code argument a failed read does not throw a filesystem error but ends as an
    // empty path.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
  }

 private:
  std::vector<std::string> arguments_;
};

}  // namespace

std::unique_ptr<Environment> CreateProcessEnvironment(std::vector<std::string> arguments) {
  return std::make_unique<HostEnvironment>(std::move(arguments));
}

}  // namespace corvane::platform
