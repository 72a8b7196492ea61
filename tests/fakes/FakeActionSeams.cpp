/*
 * Carries out the recording side of the action fakes: each call notes its arguments or counts
 * itself, and then answers from fields the test has set. Launcher, shell, pump and launched
 * process append to one shared log, which gives the order of events across them. Nothing real is
 * started and no wait blocks.
 */
#include "fakes/FakeActionSeams.h"

#include "core/Exceptions.h"
#include "platform/SystemMessages.h"

namespace corvane::testing {

namespace {

class FakeProcess : public platform::LaunchedProcess {
 public:
  FakeProcess(EventLog& log, std::uint32_t exitCode) : log_(log), exitCode_(exitCode) {}
  void WaitForInputIdle() override { log_.push_back("idle"); }
  // The object's own address serves as a handle that is never null, which the pump's wait logs as
  // "wait-process".
  platform::WaitHandle Handle() const override { return const_cast<FakeProcess*>(this); }
  std::uint32_t ExitCode() const override { return exitCode_; }

 private:
  EventLog& log_;
  std::uint32_t exitCode_;
};

}  // namespace

std::unique_ptr<platform::LaunchedProcess> FakeProcessLauncher::Start(
    const std::string& commandLine, const std::string& folder, std::uint8_t showCmd) {
  // Recorded before the failure check, so a refused start appears in starts but leaves no "start"
  // in the log.
  starts.push_back({commandLine, folder, showCmd});
  if (failWith != 0) throw EOSError(failWith, platform::SystemErrorMessage(failWith));
  log_.push_back("start");
  return std::make_unique<FakeProcess>(log_, exitCode);
}

std::uint32_t FakeShell::Execute(const std::string& verb, const std::string& file,
                                 const std::string& parameters, const std::string& folder,
                                 std::uint8_t showCmd) {
  calls.push_back({verb, file, parameters, folder, showCmd});
  log_.push_back("shell");
  return result;
}

bool FakeClipboard::SetText(const std::string& value) {
  if (refuse) return false;
  text = value;
  return true;
}

void FakeMessagePump::ProcessMessages() {
  ++pumps;
  // Logged before the callback runs, so whatever onPump logs comes after its "pump".
  log_.push_back("pump");
  if (onPump) onPump();
}

platform::WakeReason FakeMessagePump::WaitForMessageOrHandle(platform::WaitHandle handle,
                                                             std::uint32_t timeoutMs) {
  ++waits;
  timeouts.push_back(timeoutMs);
  log_.push_back(handle ? "wait-process" : "wait");
  // Waits without a handle count too. With processEndsAfterWaits at 3, two plain waits time out
  // and a following wait on a handle reports the end at once.
  if (handle && waits >= processEndsAfterWaits) return platform::WakeReason::Handle;
  return platform::WakeReason::Timeout;
}

}  // namespace corvane::testing
