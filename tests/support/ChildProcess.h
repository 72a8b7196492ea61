#pragma once
// Runs a program to its end and collects what it printed.
#include <chrono>
#include <cstdint>
#include <string>

namespace corvane::testing {

struct ChildResult {
  std::uint32_t exitCode = 0;
  std::string output;  // standard output, as the bytes came
};

// `commandLine` is passed to CreateProcess as it stands (UTF-8 here). Throws EOSError when the
// program cannot start, and kills it (and throws) when it runs past `timeout`.
ChildResult RunAndCapture(const std::string& commandLine,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::string QuoteArgument(const std::string& argument);

}  // namespace corvane::testing
