#pragma once
// User Account Control in memory: an elevated or a plain token, a prompt the user accepts or
// declines, a program that cannot be started, and the elevated program itself as a function of
// its arguments (split at spaces), so that a test can run the real switch behind it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Elevation.h"

namespace corvane::testing {

class FakeElevation : public platform::Elevation {
 public:
  bool elevated = false;
  bool declines = false;
  std::uint32_t startError = 0;  // not 0: the shell cannot start the program
  std::function<std::uint32_t(const std::vector<std::string>& arguments)> program;
  std::vector<std::string> runs;  // "program|parameters", each asked for

  bool IsElevated() override { return elevated; }
  platform::ElevatedRun RunElevatedAndWait(const std::string& file,
                                           const std::string& parameters) override {
    runs.push_back(file + "|" + parameters);
    platform::ElevatedRun run;
    if (declines) {
      run.declined = true;
      run.exitCode = 1223;  // ERROR_CANCELLED
      return run;
    }
    if (startError != 0) {
      run.exitCode = startError;
      return run;
    }
    std::vector<std::string> arguments;
    std::string word;
    for (char c : parameters + " ") {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        arguments.push_back(word);
        word.clear();
      }
    }
    run.started = true;
    run.exitCode = program ? program(arguments) : 0;
    return run;
  }
};

}  // namespace corvane::testing
