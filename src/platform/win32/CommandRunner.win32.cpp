// The hidden command runner: the system's cmd.exe /C with standard output and standard error on
// one pipe.
#include "platform/CommandRunner.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/AnsiCodePage.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::unique_handle;
using win32::unique_hfile;

struct OutputPipe {
  unique_hfile readEnd;   // ours, overlapped
  unique_hfile writeEnd;  // the command's, inheritable
};

// A named pipe rather than an anonymous one: only a named pipe reads overlapped, and the read
// must be waited for together with the command's end.
OutputPipe CreateOutputPipe() {
  static std::atomic<unsigned> serial{0};
  const std::wstring name = L"\\\\.\\pipe\\corvane-command-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++serial);
  OutputPipe pipe;
  // One instance, created first by us: nobody else can sit on the name or connect before us.
  pipe.readEnd.reset(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024,
      0, nullptr));
  if (!pipe.readEnd) return {};
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  pipe.writeEnd.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  return pipe;
}

// The attribute list that gives a new process exactly these handles and no other inheritable
// handle of ours.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
    storage_.resize((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &bytes)) return;
    // The list points into handles_, which lives as long as the list.
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritedHandles() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<std::uint64_t> storage_;  // eight-byte units keep the list aligned
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct ReadOutcome {
  DWORD bytes = 0;
  bool pipeOpen = false;  // false once every write end has gone
  bool stopped = false;   // `stop` was signalled first and the read cancelled
};

// One overlapped read into `buffer`, waited for; when `stop` is given and is signalled before
// data comes, the read is cancelled instead.
ReadOutcome ReadSome(HANDLE pipe, HANDLE event, char* buffer, DWORD size, HANDLE stop) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  ReadOutcome outcome;
  if (!ReadFile(pipe, buffer, size, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
    return outcome;
  if (stop) {
    HANDLE handles[] = {event, stop};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CancelIoEx(pipe, &overlapped);
      outcome.stopped = true;
    }
  }
  // Once this returns the read is over: completed (perhaps just before the cancel), or cancelled.
  if (GetOverlappedResult(pipe, &overlapped, &outcome.bytes, TRUE))
    outcome.pipeOpen = true;
  else
    outcome.pipeOpen = GetLastError() == ERROR_OPERATION_ABORTED;
  return outcome;
}

// What the command writes, until the pipe closes or the command ends. A program the command
// started and left running (a server started by a batch file) may keep the write end for as
// long as it runs; the runner does not wait for that.
std::string ReadOutput(HANDLE pipe, HANDLE process) {
  unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return {};
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ReadOutcome read = ReadSome(pipe, event.get(), buffer, sizeof buffer, process);
    bytes.append(buffer, read.bytes);
    if (!read.pipeOpen) break;
    if (!read.stopped) continue;
    // Everything the command wrote is in the pipe now. Only that much is taken: a program left
    // running may go on writing.
    DWORD left = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &left, nullptr)) break;
    while (left > 0) {
      const DWORD size = std::min<DWORD>(left, sizeof buffer);
      const ReadOutcome rest = ReadSome(pipe, event.get(), buffer, size, nullptr);
      if (rest.bytes == 0) break;
      bytes.append(buffer, rest.bytes);
      left -= rest.bytes;
    }
    break;
  }
  return bytes;
}

// cmd.exe of the system folder. Named bare, the program would be looked for in its own folder
// and the current folder first, and a cmd.exe put there would run in its place.
std::wstring CommandInterpreter() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(folder, length) + L"\\cmd.exe";
}

class Win32CommandRunner : public CommandRunner {
 public:
  std::string Run(const std::string& commandLine, const std::string& workingFolder) override {
    OutputPipe pipe = CreateOutputPipe();
    if (!pipe.readEnd || !pipe.writeEnd) return {};
    // Only the write end goes to the command. Plain inheritance would hand it every inheritable
    // handle of this program too, and whatever the command leaves running would hold them.
    InheritedHandles inherited({pipe.writeEnd.get()});
    if (!inherited.List()) return {};

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    // No input: nobody could type into a hidden command, and a handle of ours outside the list
    // would not reach it anyway. (Started from Explorer, the program has none to give.)
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = pipe.writeEnd.get();
    startup.StartupInfo.hStdError = pipe.writeEnd.get();
    startup.lpAttributeList = inherited.List();
    PROCESS_INFORMATION info{};
    const std::wstring interpreter = CommandInterpreter();
    if (interpreter.empty()) return {};
    std::wstring line = L"\"" + interpreter + L"\" /C " + win32::Utf8ToWide(commandLine);
    const std::wstring folder = win32::Utf8ToWide(workingFolder);
    const BOOL started =
        CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info);
    // Whether or not it started: the pipe must end when the command does.
    pipe.writeEnd.reset();
    if (!started) return {};
    unique_handle process(info.hProcess), thread(info.hThread);

    // Decoded once at the end, so that a character split between two reads stays whole.
    std::string bytes = ReadOutput(pipe.readEnd.get(), process.get());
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
