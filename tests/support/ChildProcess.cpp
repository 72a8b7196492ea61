/*
 * Runs a program with its standard output tied to a pipe and gathers the bytes until it exits or
 * its time is up. A second thread drains the pipe while the caller waits on the process, and the
 * result is read only after the two have joined. The runner adds no quotes, so arguments need
 * quoting beforehand.
 */
#include "support/ChildProcess.h"

#include <thread>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::testing {

using platform::win32::unique_handle;
using platform::win32::unique_hfile;

std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  // Backslashes double only where a quote follows them, the closing one included.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3, then the quote; before an ordinary
    // character it stays one.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

ChildResult RunAndCapture(const std::string& commandLine, std::chrono::milliseconds timeout) {
  namespace w = platform::win32;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  unique_hfile readEnd, writeEnd;
  {
    HANDLE r = nullptr, wr = nullptr;
    w::ThrowLastErrorIfFalse(CreatePipe(&r, &wr, &inheritable, 0));
    readEnd.reset(r);
    writeEnd.reset(wr);
  }
  w::ThrowLastErrorIfFalse(SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into its command line, so it gets a mutable buffer.
  std::wstring line = w::Utf8ToWide(commandLine);
  w::ThrowLastErrorIfFalse(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &info));
  unique_handle process(info.hProcess), thread(info.hThread);
  // Only the child may hold the write end now, so the pipe ends when the child does.
  writeEnd.reset();

  ChildResult result;
  // Reading must go on during the wait: a child that fills the pipe would block in its write and
  // never exit.
  std::thread reader([&] {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
      result.output.append(buffer, read);
  });
  const DWORD waited = WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count()));
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
  }
  // Joining comes before the throw, since destroying a joinable std::thread ends the whole
  // program.
  reader.join();
  if (waited != WAIT_OBJECT_0) w::ThrowWin32Error(ERROR_TIMEOUT);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.get(), &exitCode);
  result.exitCode = exitCode;
  return result;
}

}  // namespace corvane::testing
