// Host stand-ins for the seams run actions use. The host build checks scripts; it starts no
// programs, has no shell, clipboard or message queue.
#include <chrono>
#include <thread>

#include "core/Exceptions.h"
#include "platform/Clipboard.h"
#include "platform/CommandRunner.h"
#include "platform/MessagePump.h"
#include "platform/ProcessLauncher.h"
#include "platform/Shell.h"
#include "platform/SystemMessages.h"

namespace corvane::platform {

namespace {

// Gives run actions a system where nothing can be started, copied or received, so that they meet
// failures and timeouts instead of real effects. Starting a process throws, while the shell and
// the clipboard report failure through their return values and a command yields empty output. Only
// the message pump keeps state: the termination callback given to its factory, asked afresh on
// each query. SystemErrorMessage turns codes into texts, the launcher's own code among them.
constexpr std::uint32_t kFileNotFound = 2;

class HostProcessLauncher : public ProcessLauncher {
 public:
  std::unique_ptr<LaunchedProcess> Start(const std::string&, const std::string&,
                                         std::uint8_t) override {
    // Throws rather than returning null, so the caller never gets a process to wait on; code 2
    // carries the text "The system cannot find the file specified."
    throw EOSError(kFileNotFound, SystemErrorMessage(kFileNotFound));
  }
};

class HostShell : public Shell {
 public:
  std::uint32_t Execute(const std::string&, const std::string&, const std::string&,
                        const std::string&, std::uint8_t) override {
    // Follows ShellExecute's convention, where only a value above 32 means success: 2 reads as a
    // failure.
    return kFileNotFound;
  }
};

class HostClipboard : public Clipboard {
 public:
  bool SetText(const std::string&) override { return false; }
};

class HostMessagePump : public MessagePump {
 public:
  explicit HostMessagePump(std::function<bool()> terminationRequested)
      : terminationRequested_(std::move(terminationRequested)) {}
  void ProcessMessages() override {}
  bool TerminationRequested() const override {
    // An empty callback counts as no request; calling an empty std::function would throw.
    return terminationRequested_ && terminationRequested_();
  }
  WakeReason WaitForMessageOrHandle(WaitHandle, std::uint32_t timeoutMs) override {
    // Neither a handle nor a message ends the wait early: with timeoutMs 50 the thread sleeps at
    // least 50 ms, and a termination request goes unnoticed until the caller asks afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return WakeReason::Timeout;
  }

 private:
  std::function<bool()> terminationRequested_;
};

class HostCommandRunner : public CommandRunner {
 public:
  std::string Run(const std::string&, const std::string&) override { return {}; }
};

}  // namespace

std::unique_ptr<ProcessLauncher> CreateSystemProcessLauncher() {
  return std::make_unique<HostProcessLauncher>();
}
std::unique_ptr<Shell> CreateSystemShell() { return std::make_unique<HostShell>(); }
std::unique_ptr<Clipboard> CreateSystemClipboard() { return std::make_unique<HostClipboard>(); }
std::unique_ptr<MessagePump> CreateSystemMessagePump(std::function<bool()> terminationRequested) {
  return std::make_unique<HostMessagePump>(std::move(terminationRequested));
}
std::unique_ptr<CommandRunner> CreateSystemCommandRunner() {
  return std::make_unique<HostCommandRunner>();
}

std::string SystemErrorMessage(std::uint32_t code) {
  // Windows' wording for the codes run and shell actions meet most, and those a stopped service
  // reports most.
  switch (code) {
    case 2:
      return "The system cannot find the file specified.";
    case 3:
      return "The system cannot find the path specified.";
    case 5:
      return "Access is denied.";
    case 31:
      return "A device attached to the system is not functioning.";
    case 123:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case 1053:
      return "The service did not respond to the start or control request in a timely fashion.";
    case 1066:
      return "The service has returned a service-specific error code.";
    case 1067:
      return "The process terminated unexpectedly.";
    case 1155:
      return "No application is associated with the specified file for this operation.";
    default:
      // A code without a text here keeps its number: 1060 becomes "System error 1060".
      return "System error " + std::to_string(code);
  }
}

}  // namespace corvane::platform
