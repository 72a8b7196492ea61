#pragma once
// Runs a console command hidden and collects what it printed.
#include <memory>
#include <string>

namespace corvane::platform {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the system folder's cmd.exe (never one found along the search path) with "/C " +
  // `commandLine` in `workingFolder` (empty: the caller's current folder)
  // with no visible window, standard output and standard error on one pipe, so the output
  // holds both as the command interleaved them. Blocks without time limit (and without
  // spinning) until the command has ended; a program the command started and left running is
  // not waited for, nor what it prints later. The command gets no input and no handle of ours
  // but its output pipe. The output is empty when the command cannot start.
  virtual std::string Run(const std::string& commandLine, const std::string& workingFolder) = 0;
};

// Win32: a real hidden cmd.exe. Host: runs nothing and returns empty output.
std::unique_ptr<CommandRunner> CreateSystemCommandRunner();

}  // namespace corvane::platform
