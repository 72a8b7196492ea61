// The seams run actions use, over the real system: processes, the shell, the clipboard, the
// thread's message queue, and the system's error texts.
#include <cwchar>

#include "platform/Clipboard.h"
#include "platform/MessagePump.h"
#include "platform/ProcessLauncher.h"
#include "platform/Shell.h"
#include "platform/SystemMessages.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/MessageFilters.win32.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::unique_handle;
using win32::Utf8ToWide;

// Null for an empty text: the system then uses its default (current folder, default verb …).
const wchar_t* OrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

class Win32Process : public LaunchedProcess {
 public:
  explicit Win32Process(unique_handle process) : process_(std::move(process)) {}
  void WaitForInputIdle() override { ::WaitForInputIdle(process_.get(), INFINITE); }
  WaitHandle Handle() const override { return process_.get(); }
  std::uint32_t ExitCode() const override {
    DWORD code = 0;
    win32::ThrowLastErrorIfFalse(GetExitCodeProcess(process_.get(), &code));
    return code;
  }

 private:
  unique_handle process_;
};

class Win32ProcessLauncher : public ProcessLauncher {
 public:
  std::unique_ptr<LaunchedProcess> Start(const std::string& commandLine,
                                         const std::string& workingFolder,
                                         std::uint8_t showCmd) override {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCmd;
    PROCESS_INFORMATION info{};
    std::wstring line = Utf8ToWide(commandLine);  // CreateProcessW may write into it
    const std::wstring folder = Utf8ToWide(workingFolder);
    win32::ThrowLastErrorIfFalse(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                                                nullptr, OrNull(folder), &startup, &info));
    unique_handle thread(info.hThread);
    return std::make_unique<Win32Process>(unique_handle(info.hProcess));
  }
};

class Win32Shell : public Shell {
 public:
  std::uint32_t Execute(const std::string& verb, const std::string& file,
                        const std::string& parameters, const std::string& folder,
                        std::uint8_t showCmd) override {
    const std::wstring wideVerb = Utf8ToWide(verb), wideFile = Utf8ToWide(file),
                       wideParameters = Utf8ToWide(parameters), wideFolder = Utf8ToWide(folder);
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE result = ShellExecuteW(nullptr, OrNull(wideVerb), wideFile.c_str(),
                                           OrNull(wideParameters), OrNull(wideFolder), showCmd);
    const auto value = static_cast<std::uint32_t>(reinterpret_cast<INT_PTR>(result));
    lastError_ = value > 32 ? ERROR_SUCCESS : GetLastError();
    return value;
  }
  std::uint32_t LastError() const override { return lastError_; }

 private:
  DWORD lastError_ = ERROR_SUCCESS;
};

class Win32Clipboard : public Clipboard {
 public:
  bool SetText(const std::string& text) override {
    // Opened without a window, the clipboard has no owner after EmptyClipboard and the system
    // refuses SetClipboardData. The window is made on the calling thread for this one write,
    // so no window of ours is left that another program's EmptyClipboard would wait on.
    const win32::unique_hwnd owner(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                   nullptr, GetModuleHandleW(nullptr), nullptr));
    if (!owner) return false;
    bool placed = false;
    if (Open(owner.get())) {
      placed = EmptyClipboard() && Place(Utf8ToWide(text));
      CloseClipboard();
    }
    return placed;
  }

 private:
  // A clipboard manager or viewer reading the last change holds the clipboard open for a few
  // milliseconds: a write that meets one tries again a few times, asleep in between.
  static constexpr int kOpenAttempts = 10;
  static constexpr DWORD kOpenRetryMs = 30;

  static bool Open(HWND owner) {
    for (int attempt = 1;; ++attempt) {
      if (OpenClipboard(owner)) return true;
      if (attempt == kOpenAttempts) return false;
      Sleep(kOpenRetryMs);
    }
  }

  static bool Place(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return false;
    if (void* target = GlobalLock(memory)) {
      std::wmemcpy(static_cast<wchar_t*>(target), text.c_str(), text.size() + 1);
      GlobalUnlock(memory);
      // From here the clipboard owns the memory.
      if (SetClipboardData(CF_UNICODETEXT, memory)) return true;
    }
    GlobalFree(memory);
    return false;
  }
};

class Win32MessagePump : public MessagePump {
 public:
  explicit Win32MessagePump(std::function<bool()> terminationRequested)
      : terminationRequested_(std::move(terminationRequested)) {}

  void ProcessMessages() override {
    if (TerminationRequested()) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The main message loop must still see it to end the program.
        quitSeen_ = true;
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      // A modeless window keeps its keys while an action waits.
      if (win32::PreTranslate(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  bool TerminationRequested() const override {
    return quitSeen_ || (terminationRequested_ && terminationRequested_());
  }

  WakeReason WaitForMessageOrHandle(WaitHandle handle, std::uint32_t timeoutMs) override {
    HANDLE handles[1] = {static_cast<HANDLE>(handle)};
    const DWORD count = handle ? 1 : 0;
    // Input already in the queue counts too, so a message that arrived between the last pump
    // and this call wakes the wait at once.
    const DWORD result = MsgWaitForMultipleObjectsEx(count, count ? handles : nullptr, timeoutMs,
                                                     QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (count && result == WAIT_OBJECT_0) return WakeReason::Handle;
    if (result == WAIT_OBJECT_0 + count) return WakeReason::Message;
    // A failed wait must not turn the caller's loop into a spin.
    if (result == WAIT_FAILED) Sleep(timeoutMs);
    return WakeReason::Timeout;
  }

 private:
  std::function<bool()> terminationRequested_;
  bool quitSeen_ = false;
};

}  // namespace

std::unique_ptr<ProcessLauncher> CreateSystemProcessLauncher() {
  return std::make_unique<Win32ProcessLauncher>();
}
std::unique_ptr<Shell> CreateSystemShell() { return std::make_unique<Win32Shell>(); }
std::unique_ptr<Clipboard> CreateSystemClipboard() { return std::make_unique<Win32Clipboard>(); }
std::unique_ptr<MessagePump> CreateSystemMessagePump(std::function<bool()> terminationRequested) {
  return std::make_unique<Win32MessagePump>(std::move(terminationRequested));
}

std::string SystemErrorMessage(std::uint32_t code) { return win32::SystemErrorText(code); }

}  // namespace corvane::platform
