// corvane-testhelper: a small program the process tests start.
//   --sleep=MS      waits MS milliseconds before it ends
//   --window=MS     creates a window and serves its messages for MS milliseconds (so that a wait
//                   for input idle has something to wait for)
//   --cwd=FILE      writes its current folder (UTF-8) into FILE
//   --out=TEXT      writes TEXT and a line break to standard output, at once
//   --err=TEXT      the same on standard error
//   --exit=N        ends with exit code N (the last argument of its kind wins)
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

void ServeWindow(int milliseconds) {
  HWND window = CreateWindowExW(0, L"STATIC", L"corvane-testhelper", WS_OVERLAPPED, 0, 0, 10, 10,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetTimer(window, 1, static_cast<UINT>(milliseconds), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) break;
    DispatchMessageW(&message);
  }
  DestroyWindow(window);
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
    if (Starts(argument, L"--window=")) ServeWindow(ValueOf(argument, L"--window="));
    if (Starts(argument, L"--cwd=")) WriteFolder(argument + 6);
    if (Starts(argument, L"--out=")) WriteLine(STD_OUTPUT_HANDLE, argument + 6);
    if (Starts(argument, L"--err=")) WriteLine(STD_ERROR_HANDLE, argument + 6);
    if (Starts(argument, L"--exit=")) exitCode = ValueOf(argument, L"--exit=");
  }
  return exitCode;
}
