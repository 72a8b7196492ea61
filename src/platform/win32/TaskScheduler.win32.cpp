// The Task Scheduler through its COM interface (ITaskService): the task starts the program
// itself; no command file and no shell is involved. Every call connects anew on the calling
// thread (with COM for that thread), so the browser may list on a thread of its own while the
// window's thread runs a task; only the target computer is shared, under a lock.
#include "platform/TaskScheduler.h"

// clang-format off
#include <windows.h>
#include <lmcons.h>
#include <taskschd.h>
#include <wtsapi32.h>
// clang-format on

#include <mutex>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::Utf8ToWide;
using win32::WideToUtf8;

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

// The system's text for a failed call; the scheduler's own codes have theirs in its library.
std::string ErrorText(HRESULT result) {
  if (HRESULT_FACILITY(result) == FACILITY_ITF) {
    if (HMODULE library = LoadLibraryExW(L"taskschd.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      wchar_t* buffer = nullptr;
      const DWORD length = FormatMessageW(
          FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
              FORMAT_MESSAGE_IGNORE_INSERTS,
          library, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
      std::wstring text(buffer ? buffer : L"", buffer ? length : 0);
      if (buffer) LocalFree(buffer);
      FreeLibrary(library);
      while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
      if (!text.empty()) return WideToUtf8(text);
    }
    char hex[16];
    wsprintfA(hex, "0x%08X", static_cast<unsigned>(result));
    return std::string("The Task Scheduler reported error ") + hex + ".";
  }
  return win32::SystemErrorText(static_cast<DWORD>(result));
}

// A failed call's HRESULT with the system's text for it.
void Check(HRESULT result) {
  if (SUCCEEDED(result)) return;
  const DWORD code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                : static_cast<DWORD>(result);
  throw EOSError(code, ErrorText(result));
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
    ConnectLocal(service, root);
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
    ConnectLocal(service, root);
    Com<ITaskDefinition> definition;
    Check(service->NewTask(0, &definition));

    Com<IRegistrationInfo> info;
    Check(definition->get_RegistrationInfo(&info));
    Check(info->put_Description(Bstr(L"Starts Corvane when you log on.")));

    // At the session user's logon, in that user's session, with the highest privileges.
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
    ConnectLocal(service, root);
    const HRESULT result = root->DeleteTask(Bstr(Utf8ToWide(name)), 0);
    if (!IsNotFound(result)) Check(result);
  }

  void Connect(const std::string& computer) override {
    ComScope com;
    Com<ITaskService> service;
    Open(service, computer);  // throws when it does not answer: the target stays
    std::lock_guard lock(mutex_);
    computer_ = computer;
  }

  std::string ConnectedComputer() override {
    ComScope com;
    Com<ITaskService> service;
    Open(service, Target());
    BSTR name = nullptr;
    Check(service->get_TargetServer(&name));
    std::string text = name ? WideToUtf8(name) : std::string();
    SysFreeString(name);
    return text;
  }

  std::vector<std::string> Subfolders(const std::string& path) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    Com<ITaskFolderCollection> folders;
    Check(folder->GetFolders(0, &folders));
    LONG count = 0;
    Check(folders->get_Count(&count));
    std::vector<std::string> names;
    for (LONG i = 1; i <= count; ++i) {
      Com<ITaskFolder> item;
      Check(folders->get_Item(Index(i), &item));
      names.push_back(Text(item.get(), &ITaskFolder::get_Name));
    }
    return names;
  }

  void CreateFolder(const std::string& path) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> parent;
    OpenFolder(service, parent, Parent(path));
    VARIANT empty;
    VariantInit(&empty);
    Com<ITaskFolder> created;
    Check(parent->CreateFolder(Bstr(Utf8ToWide(Leaf(path))), empty, &created));
  }

  void DeleteFolder(const std::string& path) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> parent;
    OpenFolder(service, parent, Parent(path));
    Check(parent->DeleteFolder(Bstr(Utf8ToWide(Leaf(path))), 0));
  }

  std::vector<ScheduledTask> Tasks(const std::string& path, bool includeHidden) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    Com<IRegisteredTaskCollection> tasks;
    Check(folder->GetTasks(includeHidden ? TASK_ENUM_HIDDEN : 0, &tasks));
    LONG count = 0;
    Check(tasks->get_Count(&count));
    std::vector<ScheduledTask> list;
    for (LONG i = 1; i <= count; ++i) {
      Com<IRegisteredTask> task;
      Check(tasks->get_Item(Index(i), &task));
      list.push_back(Describe(task.get()));
    }
    return list;
  }

  void RunTask(const std::string& folder, const std::string& name) override {
    ComScope com;
    Com<ITaskService> service;
    Com<IRegisteredTask> task;
    OpenTask(service, task, folder, name);
    VARIANT none;
    VariantInit(&none);
    Com<IRunningTask> running;
    Check(task->Run(none, &running));
  }

  void StopTask(const std::string& folder, const std::string& name) override {
    ComScope com;
    Com<ITaskService> service;
    Com<IRegisteredTask> task;
    OpenTask(service, task, folder, name);
    Check(task->Stop(0));
  }

  void EnableTask(const std::string& folder, const std::string& name, bool enabled) override {
    ComScope com;
    Com<ITaskService> service;
    Com<IRegisteredTask> task;
    OpenTask(service, task, folder, name);
    Check(task->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE));
  }

  void DeleteTask(const std::string& path, const std::string& name) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    Check(folder->DeleteTask(Bstr(Utf8ToWide(name)), 0));
  }

  std::string TaskXml(const std::string& folder, const std::string& name) override {
    ComScope com;
    Com<ITaskService> service;
    Com<IRegisteredTask> task;
    OpenTask(service, task, folder, name);
    return Text(task.get(), &IRegisteredTask::get_Xml);
  }

  void RegisterTaskXml(const std::string& path, const std::string& name, const std::string& xml,
                       const TaskRegistration& account) override {
    ComScope com;
    Com<ITaskService> service;
    Com<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    VARIANT user, password, empty;
    VariantInit(&user);
    VariantInit(&password);
    VariantInit(&empty);
    if (!account.user.empty()) {
      user.vt = VT_BSTR;
      user.bstrVal = SysAllocString(Utf8ToWide(account.user).c_str());
    }
    if (account.password) {
      password.vt = VT_BSTR;
      password.bstrVal = SysAllocString(Utf8ToWide(*account.password).c_str());
    }
    Com<IRegisteredTask> registered;
    const HRESULT result = folder->RegisterTask(
        Bstr(Utf8ToWide(name)), Bstr(Utf8ToWide(AsUtf16Declared(xml))), TASK_CREATE_OR_UPDATE, user,
        password, static_cast<TASK_LOGON_TYPE>(account.logonType), empty, &registered);
    if (password.vt == VT_BSTR)  // the password leaves no copy behind
      SecureZeroMemory(password.bstrVal, SysStringByteLen(password.bstrVal));
    VariantClear(&user);
    VariantClear(&password);
    Check(result);
  }

 private:
  std::string Target() {
    std::lock_guard lock(mutex_);
    return computer_;
  }

  static void Open(Com<ITaskService>& service, const std::string& computer) {
    Check(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                           reinterpret_cast<void**>(&service)));
    VARIANT server, empty;
    VariantInit(&server);
    VariantInit(&empty);
    if (!computer.empty()) {
      server.vt = VT_BSTR;
      server.bstrVal = SysAllocString(Utf8ToWide(computer).c_str());
    }
    const HRESULT result = service->Connect(server, empty, empty, empty);
    VariantClear(&server);
    Check(result);
  }

  void OpenFolder(Com<ITaskService>& service, Com<ITaskFolder>& folder, const std::string& path) {
    Open(service, Target());
    Check(service->GetFolder(Bstr(Utf8ToWide(path.empty() ? "\\" : path)), &folder));
  }

  void OpenTask(Com<ITaskService>& service, Com<IRegisteredTask>& task, const std::string& path,
                const std::string& name) {
    Com<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    Check(folder->GetTask(Bstr(Utf8ToWide(name)), &task));
  }

  static VARIANT Index(LONG i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    return index;
  }

  template <typename T>
  static std::string Text(T* object, HRESULT (STDMETHODCALLTYPE T::*get)(BSTR*)) {
    BSTR value = nullptr;
    Check((object->*get)(&value));
    std::string text = value ? WideToUtf8(value) : std::string();
    SysFreeString(value);
    return text;
  }

  // What one task shows; a value the scheduler cannot give stays empty rather than losing the
  // whole listing.
  static ScheduledTask Describe(IRegisteredTask* task) {
    ScheduledTask item;
    item.name = Text(task, &IRegisteredTask::get_Name);
    try {
      item.path = Text(task, &IRegisteredTask::get_Path);
      item.xml = Text(task, &IRegisteredTask::get_Xml);
    } catch (const EOSError&) {
    }
    TASK_STATE state = TASK_STATE_UNKNOWN;
    if (SUCCEEDED(task->get_State(&state)) && state >= TASK_STATE_UNKNOWN &&
        state <= TASK_STATE_RUNNING)
      item.state = static_cast<TaskState>(state);
    DATE date = 0;
    if (SUCCEEDED(task->get_LastRunTime(&date))) item.lastRunTime = date;
    date = 0;
    if (SUCCEEDED(task->get_NextRunTime(&date))) item.nextRunTime = date;
    LONG result = 0;
    if (SUCCEEDED(task->get_LastTaskResult(&result))) item.lastResult = result;
    Com<ITaskDefinition> definition;
    if (SUCCEEDED(task->get_Definition(&definition)) && definition.get()) {
      Com<IRegistrationInfo> info;
      if (SUCCEEDED(definition->get_RegistrationInfo(&info)) && info.get()) {
        try {
          item.author = Text(info.get(), &IRegistrationInfo::get_Author);
        } catch (const EOSError&) {
        }
      }
      Com<ITaskSettings> settings;
      VARIANT_BOOL hidden = VARIANT_FALSE;
      if (SUCCEEDED(definition->get_Settings(&settings)) && settings.get() &&
          SUCCEEDED(settings->get_Hidden(&hidden)))
        item.hidden = hidden != VARIANT_FALSE;
    }
    return item;
  }

  static std::string Parent(const std::string& path) {
    const auto cut = path.find_last_of('\\');
    return cut == std::string::npos || cut == 0 ? "\\" : path.substr(0, cut);
  }
  static std::string Leaf(const std::string& path) {
    const auto cut = path.find_last_of('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
  }

  // The text goes to the scheduler as UTF-16, whatever the declaration said: a declaration of
  // UTF-8 in a wide string is refused by its parser.
  static std::string AsUtf16Declared(const std::string& xml) {
    std::string_view text(xml);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.substr(0, 5) != "<?xml") return std::string(text);
    const auto end = text.find("?>");
    if (end == std::string_view::npos) return std::string(text);
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + std::string(text.substr(end + 2));
  }

  std::mutex mutex_;
  std::string computer_;  // empty: the local computer

  static void ConnectLocal(Com<ITaskService>& service, Com<ITaskFolder>& root) {
    Check(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                           reinterpret_cast<void**>(&service)));
    VARIANT empty;
    VariantInit(&empty);
    Check(service->Connect(empty, empty, empty, empty));
    Check(service->GetFolder(Bstr(L"\\"), &root));
  }

  static std::wstring SessionText(WTS_INFO_CLASS what) {
    wchar_t* buffer = nullptr;
    DWORD bytes = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &buffer,
                                     &bytes) ||
        !buffer)
      return {};
    std::wstring text(buffer);
    WTSFreeMemory(buffer);
    return text;
  }

  // The task is for the user at the screen: the user of this process's session. An elevated
  // copy to which an administrator's password was given runs as that administrator, but in the
  // user's session; the task must start the program at the user's logon, not the
  // administrator's. The token's user only when the session cannot say.
  static std::wstring CurrentUser() {
    const std::wstring sessionUser = SessionText(WTSUserName);
    if (!sessionUser.empty()) {
      const std::wstring domain = SessionText(WTSDomainName);
      return domain.empty() ? sessionUser : domain + L"\\" + sessionUser;
    }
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
