// The hidden command runner: cmd.exe /C with standard output and standard error on one pipe.
#include "platform/CommandRunner.h"

#include <cstring>

#include "platform/AnsiCodePage.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::unique_handle;
using win32::unique_hfile;

class Win32CommandRunner : public CommandRunner {
 public:
  std::string Run(const std::string& commandLine, const std::string& workingFolder) override {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readHandle = nullptr, writeHandle = nullptr;
    if (!CreatePipe(&readHandle, &writeHandle, &inheritable, 0)) return {};
    unique_hfile readEnd(readHandle), writeEnd(writeHandle);
    // Only the write end goes to the command; a read end in the child would keep the pipe open.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION info{};
    std::wstring line = L"cmd.exe /C " + win32::Utf8ToWide(commandLine);
    const std::wstring folder = win32::Utf8ToWide(workingFolder);
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    // Whether or not it started: the pipe must end when the command does.
    writeEnd.reset();
    if (!started) return {};
    unique_handle process(info.hProcess), thread(info.hThread);

    // Decoded once at the end, so that a character split between two reads stays whole.
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
      bytes.append(buffer, read);
    WaitForSingleObject(process.get(), INFINITE);
    std::erase(bytes, '\0');
    return AnsiToUtf8(bytes);
  }
};

}  // namespace

std::unique_ptr<CommandRunner> CreateSystemCommandRunner() {
  return std::make_unique<Win32CommandRunner>();
}

}  // namespace corvane::platform
