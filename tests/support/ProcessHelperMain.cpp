// corvane-testhelper: a small program the process tests start. Arguments act in their order.
//   --sleep=MS      waits MS milliseconds before it ends
//   --title=TEXT    the title of the window the next --window or --hang creates
//   --class=NAME    its window class (registered here), instead of a Static control
//   --window=MS     creates a window and serves its messages for MS milliseconds (so that a wait
//                   for input idle has something to wait for)
//   --hang=MS       creates a window and then handles no message for MS milliseconds, like a
//                   program that hangs
//   --cwd=FILE      writes its current folder (UTF-8) into FILE
//   --pid=FILE      writes its process id (decimal) into FILE
//   --out=TEXT      writes TEXT and a line break to standard output, at once
//   --err=TEXT      the same on standard error
//   --exit=N        ends with exit code N (the last argument of its kind wins)
//   --spawn ARG...  starts another corvane-testhelper with the remaining arguments, handing it
//                   every inheritable handle and its own standard handles, and does not wait
//                   for it (a server that a command starts and leaves running)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int ValueOf(const wchar_t* argument, const wchar_t* prefix) {
  return static_cast<int>(std::wcstol(argument + std::wcslen(prefix), nullptr, 10));
}

bool Starts(const wchar_t* argument, const wchar_t* prefix) {
  return std::wcsncmp(argument, prefix, std::wcslen(prefix)) == 0;
}

std::wstring windowTitle = L"corvane-testhelper";
std::wstring windowClass = L"STATIC";

HWND MakeWindow() {
  if (windowClass != L"STATIC") {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = windowClass.c_str();
    RegisterClassExW(&cls);
  }
  return CreateWindowExW(0, windowClass.c_str(), windowTitle.c_str(), WS_OVERLAPPED, 0, 0, 10, 10,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void ServeWindow(int milliseconds) {
  HWND window = MakeWindow();
  // A thread timer: the time is up even when a close request took the window away.
  const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) break;
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, timer);
  if (IsWindow(window)) DestroyWindow(window);
}

void Hang(int milliseconds) {
  HWND window = MakeWindow();
  Sleep(static_cast<DWORD>(milliseconds));
  DestroyWindow(window);
}

std::wstring Quote(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (wchar_t c : argument) quoted += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
  return quoted + L"\"";
}

void Spawn(int argc, wchar_t** argv, int first) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = Quote(self);
  for (int i = first; i < argc; ++i) line += L" " + Quote(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

void WriteProcessId(const wchar_t* file) {
  if (FILE* out = _wfopen(file, L"wb")) {
    std::fprintf(out, "%lu", GetCurrentProcessId());
    std::fclose(out);
  }
}

void WriteLine(DWORD stream, const wchar_t* text) {
  char line[1024] = {};
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, text, -1, line, sizeof line - 2, nullptr, nullptr);
  const DWORD length = bytes > 0 ? static_cast<DWORD>(bytes - 1) : 0;
  line[length] = '\r';
  line[length + 1] = '\n';
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), line, length + 2, &written, nullptr);
}

void WriteFolder(const wchar_t* file) {
  wchar_t folder[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
  char utf8[4 * MAX_PATH] = {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(n), utf8, sizeof utf8,
                                        nullptr, nullptr);
  if (FILE* out = _wfopen(file, L"wb")) {
    std::fwrite(utf8, 1, static_cast<std::size_t>(bytes), out);
    std::fclose(out);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int exitCode = 0;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* argument = argv[i];
    if (Starts(argument, L"--sleep=")) Sleep(static_cast<DWORD>(ValueOf(argument, L"--sleep=")));
    if (Starts(argument, L"--title=")) windowTitle = argument + 8;
    if (Starts(argument, L"--class=")) windowClass = argument + 8;
    if (Starts(argument, L"--window=")) ServeWindow(ValueOf(argument, L"--window="));
    if (Starts(argument, L"--hang=")) Hang(ValueOf(argument, L"--hang="));
    if (Starts(argument, L"--cwd=")) WriteFolder(argument + 6);
    if (Starts(argument, L"--pid=")) WriteProcessId(argument + 6);
    if (Starts(argument, L"--out=")) WriteLine(STD_OUTPUT_HANDLE, argument + 6);
    if (Starts(argument, L"--err=")) WriteLine(STD_ERROR_HANDLE, argument + 6);
    if (Starts(argument, L"--exit=")) exitCode = ValueOf(argument, L"--exit=");
    if (std::wcscmp(argument, L"--spawn") == 0) {
      Spawn(argc, argv, i + 1);
      break;
    }
  }
  return exitCode;
}
