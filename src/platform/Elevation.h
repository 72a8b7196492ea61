#pragma once
// Administrator rights under User Account Control: whether this process holds them, and running
// a program with them after the system has asked the user.
#include <cstdint>
#include <memory>
#include <string>

namespace corvane::platform {

struct ElevatedRun {
  bool started = false;   // the program ran and has ended; `exitCode` is its exit code
  bool declined = false;  // the user said no to the system's prompt
  // Started: the program's exit code. Neither started nor declined: the system's error code.
  std::uint32_t exitCode = 0;
};

class Elevation {
 public:
  virtual ~Elevation() = default;
  // Whether this process's token is elevated (or needs no elevation: UAC off, the built-in
  // administrator).
  virtual bool IsElevated() = 0;
  // Starts `program` with the command-line `parameters` through the shell's "runas" verb, so
  // that the system asks for consent or an administrator's password, and waits for it to end.
  // Window messages of the calling thread are served while it waits, so a window stays alive;
  // the caller keeps its window from being closed or clicked again meanwhile.
  virtual ElevatedRun RunElevatedAndWait(const std::string& program,
                                         const std::string& parameters) = 0;
};

// Win32: the token's elevation and ShellExecuteExW "runas", its prompt owned by `ownerWindow`
// (an HWND; may be null).
std::unique_ptr<Elevation> CreateSystemElevation(void* ownerWindow);

}  // namespace corvane::platform
