#pragma once
// Starting programs for run actions.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/MessagePump.h"

namespace corvane::platform {

// A started program; its handle closes when the object goes (the program runs on).
class LaunchedProcess {
 public:
  virtual ~LaunchedProcess() = default;
  // Blocks, without time limit and without pumping, until the program waits for user input.
  // A program without a message queue (a console program) returns at once.
  virtual void WaitForInputIdle() = 0;
  // What a MessagePump wait can end on: signalled when the program has ended.
  virtual WaitHandle Handle() const = 0;
  // The exit code once the program has ended.
  virtual std::uint32_t ExitCode() const = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `commandLine` as it stands (the program name comes first, quoted by the caller) in
  // `workingFolder` (empty: the caller's current folder) with the show-window code `showCmd`,
  // inheriting no handles. Throws EOSError with the system's code and text when it cannot start.
  virtual std::unique_ptr<LaunchedProcess> Start(const std::string& commandLine,
                                                 const std::string& workingFolder,
                                                 std::uint8_t showCmd) = 0;
};

// Win32: CreateProcess. Host: every start fails with "file not found".
std::unique_ptr<ProcessLauncher> CreateSystemProcessLauncher();

}  // namespace corvane::platform
