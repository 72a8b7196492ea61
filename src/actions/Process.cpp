#include "actions/Process.h"

#include "actions/ActionContext.h"
#include "core/Exceptions.h"

namespace corvane {

namespace {

constexpr std::uint32_t kErrorInvalidName = 123;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "scheme:" of a URL or a shell moniker: two or more characters before the first colon, none of
// them a path separator. One letter before the colon is a drive.
bool HasUrlScheme(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon < 2 || !IsAsciiLetter(name[0])) return false;
  for (char c : name.substr(0, colon))
    if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      return false;
  return true;
}

std::string FolderOrDefault(const std::string& folder, const std::string& fileName) {
  return folder.empty() ? DefaultWorkingFolder(fileName) : folder;
}

}  // namespace

std::string DefaultWorkingFolder(std::string_view fileName) {
  if (HasUrlScheme(fileName)) return {};
  const std::size_t last = fileName.find_last_of("\\:");
  if (last == std::string_view::npos) return {};
  std::string folder(fileName.substr(0, last + 1));
  if (folder.back() == '\\' && !(folder.size() >= 2 && folder[folder.size() - 2] == ':'))
    folder.pop_back();
  return folder;
}

std::string RunCommandLine(std::string_view fileName, std::string_view parameters) {
  // A double quote cannot be part of a file name; left inside the quotes it would end the
  // program name early and let the rest of the name pass for another program.
  if (fileName.size() >= 2 && fileName.front() == '"' && fileName.back() == '"')
    fileName = fileName.substr(1, fileName.size() - 2);
  if (fileName.empty() || fileName.find('"') != std::string_view::npos) return {};
  std::string line = "\"" + std::string(fileName) + "\"";
  if (!parameters.empty()) line += " " + std::string(parameters);
  return line;
}

std::string TidySystemText(std::string text) {
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.'))
    text.pop_back();
  return text;
}

ProcessOutcome RunProcess(const std::string& fileName, const std::string& parameters,
                          const std::string& workingFolder, bool waitUntilTerminated,
                          bool waitUntilIdle, std::uint8_t showCmd) {
  const std::string commandLine = RunCommandLine(fileName, parameters);
  if (commandLine.empty()) return {false, kErrorInvalidName};
  const ActionSeams seams = CurrentActionSeams();
  std::unique_ptr<platform::LaunchedProcess> process;
  try {
    process = seams.launcher->Start(commandLine, FolderOrDefault(workingFolder, fileName), showCmd);
  } catch (const EOSError& e) {
    return {false, e.ErrorCode()};
  }
  if (waitUntilIdle) process->WaitForInputIdle();
  if (!waitUntilTerminated) return {true, 0};
  {
    ActionWaitScope counted;
    for (;;) {
      seams.pump->ProcessMessages();
      // The program may run for hours; the user must still be able to end this one.
      if (seams.pump->TerminationRequested()) return {true, 0};
      if (seams.pump->WaitForMessageOrHandle(process->Handle(), kProcessPollMs) ==
          platform::WakeReason::Handle)
        break;
    }
  }
  return {true, process->ExitCode()};
}

ProcessOutcome ShellOpen(const std::string& fileName, const std::string& parameters,
                         const std::string& verb, const std::string& workingFolder,
                         std::uint8_t showCmd) {
  const std::uint32_t result = CurrentActionSeams().shell->Execute(
      verb, fileName, parameters, FolderOrDefault(workingFolder, fileName), showCmd);
  if (result > 32) return {true, 0};
  return {false, result};
}

}  // namespace corvane
