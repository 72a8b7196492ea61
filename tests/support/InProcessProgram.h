#pragma once
// Pieces of corvane.exe's set-up that the in-process tests build around a script of their own.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"
#include "shell/MainForm.h"

namespace corvane::testing {

// The process environment, except for the arguments and the executable's place.
class TestEnvironment : public platform::Environment {
 public:
  TestEnvironment(std::vector<std::string> arguments, std::string exePath)
      : arguments_(std::move(arguments)), exePath_(std::move(exePath)) {}
  std::vector<std::string> Arguments() const override { return arguments_; }
  std::optional<std::string> Variable(const std::string& name) const override {
    return real_->Variable(name);
  }
  std::string ExecutablePath() const override { return exePath_; }

 private:
  std::vector<std::string> arguments_;
  std::string exePath_;
  std::unique_ptr<platform::Environment> real_ = platform::CreateProcessEnvironment();
};

// The machine's registry, services, pictures and folders, with the test's environment, as the
// main form takes them.
struct SystemSeams {
  explicit SystemSeams(const platform::Environment& environment) {
    static_cast<platform::SystemSeams&>(seams) = services.Seams(environment);
  }
  platform::SystemServices services;
  MainFormSeams seams;
};

}  // namespace corvane::testing
