#pragma once
// Recording fakes of the seams actions run through: process starts, the shell, the clipboard,
// the message pump and the hidden command runner. Everything they are asked for goes into one
// shared event log, so tests can check the order of starts, idle waits, pumps and waits.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actions/ActionContext.h"
#include "platform/CommandRunner.h"

namespace corvane::testing {

using EventLog = std::vector<std::string>;

class FakeProcessLauncher : public platform::ProcessLauncher {
 public:
  struct Start {
    std::string commandLine, folder;
    std::uint8_t showCmd = 0;
  };
  explicit FakeProcessLauncher(EventLog& log) : log_(log) {}
  std::vector<Start> starts;
  std::uint32_t failWith = 0;  // non-zero: Start throws EOSError with this code
  std::uint32_t exitCode = 0;

  std::unique_ptr<platform::LaunchedProcess> Start(const std::string& commandLine,
                                                   const std::string& folder,
                                                   std::uint8_t showCmd) override;

 private:
  EventLog& log_;
};

class FakeShell : public platform::Shell {
 public:
  struct Call {
    std::string verb, file, parameters, folder;
    std::uint8_t showCmd = 0;
  };
  explicit FakeShell(EventLog& log) : log_(log) {}
  std::vector<Call> calls;
  std::uint32_t result = 42;    // greater than 32: success
  std::uint32_t lastError = 0;  // what a failure leaves for LastError()
  std::uint32_t LastError() const override { return lastError; }

  std::uint32_t Execute(const std::string& verb, const std::string& file,
                        const std::string& parameters, const std::string& folder,
                        std::uint8_t showCmd) override;

 private:
  EventLog& log_;
};

class FakeClipboard : public platform::Clipboard {
 public:
  std::optional<std::string> text;  // what the clipboard holds
  bool refuse = false;              // cannot be opened (another program holds it)
  bool SetText(const std::string& value) override;
};

// The process "ends" when a wait on its handle comes after `processEndsAfterWaits` waits.
class FakeMessagePump : public platform::MessagePump {
 public:
  explicit FakeMessagePump(EventLog& log) : log_(log) {}
  std::function<void()> onPump;  // what "arrives" while messages are processed
  bool terminationRequested = false;
  int processEndsAfterWaits = 1;
  int pumps = 0, waits = 0;
  std::vector<std::uint32_t> timeouts;

  void ProcessMessages() override;
  bool TerminationRequested() const override { return terminationRequested; }
  platform::WakeReason WaitForMessageOrHandle(platform::WaitHandle handle,
                                              std::uint32_t timeoutMs) override;

 private:
  EventLog& log_;
};

class FakeCommandRunner : public platform::CommandRunner {
 public:
  std::vector<std::pair<std::string, std::string>> runs;  // command line, folder
  std::string output;
  std::string Run(const std::string& commandLine, const std::string& folder) override {
    runs.emplace_back(commandLine, folder);
    return output;
  }
};

// All of them, installed for actions for the life of the object.
struct FakeActionSeams {
  EventLog log;
  FakeProcessLauncher launcher{log};
  FakeShell shell{log};
  FakeClipboard clipboard;
  FakeMessagePump pump{log};
  ScopedActionSeams installed{ActionSeams{&launcher, &shell, &clipboard, &pump}};
};

}  // namespace corvane::testing
