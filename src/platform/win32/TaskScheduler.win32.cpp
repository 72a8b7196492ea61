// The Task Scheduler through its COM interface (ITaskService): the task starts the program
// itself; no command file and no shell is involved.
#include "platform/TaskScheduler.h"

// clang-format off
#include <windows.h>
#include <lmcons.h>
#include <taskschd.h>
// clang-format on

#include <string>

#include "core/Exceptions.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::Utf8ToWide;

// Releases a COM interface when it goes.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : b_(SysAllocString(text.c_str())) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b_; }

 private:
  BSTR b_;
};

// The logon trigger's own interface, which the MinGW headers leave out (declared as the Task
// Scheduler's interface definition has it: the trigger's members, then Delay and UserId).
struct ILogonTriggerSlots : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
constexpr IID kIidLogonTrigger = {
    0x72dade38, 0xfae4, 0x4b3e, {0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c}};

// A failed call's HRESULT with the system's text for it.
void Check(HRESULT result) {
  if (SUCCEEDED(result)) return;
  const DWORD code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                : static_cast<DWORD>(result);
  throw EOSError(code, win32::SystemErrorText(static_cast<DWORD>(result)));
}

bool IsNotFound(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// COM for the calling thread, as long as the object lives (the settings window's thread may or
// may not have it already).
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

class ComTaskScheduler : public TaskScheduler {
 public:
  bool Exists(const std::string& name) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> root;
    Connect(service, root);
    Com<IRegisteredTask> task;
    const HRESULT result = root->GetTask(Bstr(Utf8ToWide(name)), &task);
    if (IsNotFound(result)) return false;
    Check(result);
    return true;
  }

  void RegisterLogonTask(const std::string& name, const std::string& program) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> root;
    Connect(service, root);
    Com<ITaskDefinition> definition;
    Check(service->NewTask(0, &definition));

    Com<IRegistrationInfo> info;
    Check(definition->get_RegistrationInfo(&info));
    Check(info->put_Description(Bstr(L"Starts Corvane when you log on.")));

    // At this user's logon, in this user's session, with the highest privileges.
    const std::wstring user = CurrentUser();
    Com<ITriggerCollection> triggers;
    Check(definition->get_Triggers(&triggers));
    Com<ITrigger> trigger;
    Check(triggers->Create(TASK_TRIGGER_LOGON, &trigger));
    Com<ILogonTriggerSlots> logon;
    Check(trigger->QueryInterface(kIidLogonTrigger, reinterpret_cast<void**>(&logon)));
    if (!user.empty()) Check(logon->put_UserId(Bstr(user)));

    Com<IPrincipal> principal;
    Check(definition->get_Principal(&principal));
    if (!user.empty()) Check(principal->put_UserId(Bstr(user)));
    Check(principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN));
    Check(principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST));

    Com<ITaskSettings> settings;
    Check(definition->get_Settings(&settings));
    Check(settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE));
    Check(settings->put_StopIfGoingOnBatteries(VARIANT_FALSE));
    Check(settings->put_ExecutionTimeLimit(Bstr(L"PT0S")));  // a tray program runs for good

    const std::wstring path = Utf8ToWide(program);
    Com<IActionCollection> actions;
    Check(definition->get_Actions(&actions));
    Com<IAction> action;
    Check(actions->Create(TASK_ACTION_EXEC, &action));
    Com<IExecAction> exec;
    Check(action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(&exec)));
    Check(exec->put_Path(Bstr(path)));
    Check(exec->put_WorkingDirectory(Bstr(path.substr(0, path.find_last_of(L"\\/")))));

    VARIANT empty;
    VariantInit(&empty);
    Com<IRegisteredTask> registered;
    Check(root->RegisterTaskDefinition(Bstr(Utf8ToWide(name)), definition.get(),
                                       TASK_CREATE_OR_UPDATE, empty, empty,
                                       TASK_LOGON_INTERACTIVE_TOKEN, empty, &registered));
  }

  void Delete(const std::string& name) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> root;
    Connect(service, root);
    const HRESULT result = root->DeleteTask(Bstr(Utf8ToWide(name)), 0);
    if (!IsNotFound(result)) Check(result);
  }

 private:
  static void Connect(Com<ITaskService>& service, Com<ITaskFolder>& root) {
    Check(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                           reinterpret_cast<void**>(&service)));
    VARIANT empty;
    VariantInit(&empty);
    Check(service->Connect(empty, empty, empty, empty));
    Check(service->GetFolder(Bstr(L"\\"), &root));
  }

  static std::wstring CurrentUser() {
    wchar_t user[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(user, &size)) return {};
    wchar_t domain[256] = {};
    DWORD domainSize = 256;
    if (GetEnvironmentVariableW(L"USERDOMAIN", domain, domainSize) == 0) return user;
    return std::wstring(domain) + L"\\" + user;
  }
};

}  // namespace

std::unique_ptr<TaskScheduler> CreateSystemTaskScheduler() {
  return std::make_unique<ComTaskScheduler>();
}

}  // namespace corvane::platform
