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
#include "platform/win32/ComOwners.win32.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::com_ptr;
using win32::unique_bstr;
using win32::unique_variant;
using win32::Utf8ToWide;
using win32::WideToUtf8;

// The logon trigger's own interface, which the MinGW headers leave out (declared as the Task
// Scheduler's interface definition has it: the trigger's members, then Delay and UserId).
struct ILogonTriggerSlots : public ITrigger {
  // COM calls go by position in the function table. All four must stay, in this order, even though
  // only put_UserId is called; otherwise that call would land on another function.
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
// RegisterLogonTask asks the trigger for this identifier before it uses the slots above, so the
// two belong together.
constexpr IID kIidLogonTrigger = {
    0x72dade38, 0xfae4, 0x4b3e, {0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c}};

// The system's text for a failed call; the scheduler's own codes have theirs in its library.
std::string ErrorText(HRESULT result) {
  // Codes of this facility mean something only to the interface that returned them, so the
  // system's message table cannot explain them. The library is loaded as data, for its message
  // table alone.
  if (HRESULT_FACILITY(result) == FACILITY_ITF) {
    if (HMODULE library = LoadLibraryExW(L"taskschd.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      wchar_t* buffer = nullptr;
      // With ALLOCATE_BUFFER the function allocates the text itself and writes its address where a
      // buffer is normally passed, hence the cast of &buffer. LocalFree releases it after the
      // copy.
      const DWORD length = FormatMessageW(
          FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
              FORMAT_MESSAGE_IGNORE_INSERTS,
          library, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
      std::wstring text(buffer ? buffer : L"", buffer ? length : 0);
      if (buffer) LocalFree(buffer);
      FreeLibrary(library);
      // Message texts usually end in a line break. A text that is empty after trimming falls
      // through to the hexadecimal form.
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
  // A wrapped Windows error is reduced to its plain code: 0x80070005 becomes 5. Another HRESULT,
  // such as 0x80041318, is kept whole. ErrorText gets the full value in either case, because it
  // chooses its source by the facility.
  const DWORD code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                : static_cast<DWORD>(result);
  throw EOSError(code, ErrorText(result));
}

// True for a missing task as well as a missing folder on the way to it. Exists turns this into
// false and Delete into success; the other methods let Check throw.
bool IsNotFound(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// COM for the calling thread, as long as the object lives (the settings window's thread may or
// may not have it already).
class ComScope {
 public:
  // A thread that already runs COM in another mode makes this fail. That is no error here: the
  // calls then use the COM the thread has, and the result is kept so that the destructor does not
  // undo an initialization it did not make. S_FALSE, for COM already started in the same mode,
  // counts as success and does need its CoUninitialize.
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// The methods fall into two groups. Exists, RegisterLogonTask and Delete handle the program's own
// logon task and work on the local computer through ConnectLocal. The others serve the browser and
// go to the computer last accepted by Connect, through Open, OpenFolder or OpenTask.
class ComTaskScheduler : public TaskScheduler {
 public:
  bool Exists(const std::string& name) override {
    // Declared before the interface pointers, here and in the methods below, so that it is
    // destroyed after them: they must be released while COM is still running on the thread.
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> root;
    ConnectLocal(service, root);
    com_ptr<IRegisteredTask> task;
    const HRESULT result = root->GetTask(unique_bstr(Utf8ToWide(name)).get(), task.put());
    if (IsNotFound(result)) return false;
    Check(result);
    return true;
  }

  // Builds a definition in memory, piece by piece, and registers it with the last call. A failure
  // in any step before that throws and leaves an existing task of this name as it was.
  void RegisterLogonTask(const std::string& name, const std::string& program) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> root;
    ConnectLocal(service, root);
    com_ptr<ITaskDefinition> definition;
    Check(service->NewTask(0, definition.put()));

    com_ptr<IRegistrationInfo> info;
    Check(definition->get_RegistrationInfo(info.put()));
    Check(info->put_Description(unique_bstr(L"Starts Corvane when you log on.").get()));

    // At the session user's logon, in that user's session, with the highest privileges.
    const std::wstring user = CurrentUser();
    com_ptr<ITriggerCollection> triggers;
    Check(definition->get_Triggers(triggers.put()));
    com_ptr<ITrigger> trigger;
    Check(triggers->Create(TASK_TRIGGER_LOGON, trigger.put()));
    com_ptr<ILogonTriggerSlots> logon;
    // The collection hands back the general trigger interface; the user can be set only through
    // the logon trigger's own one.
    Check(trigger->QueryInterface(kIidLogonTrigger, logon.put_void()));
    // When no user name could be found, neither the trigger nor the principal gets one.
    if (!user.empty()) Check(logon->put_UserId(unique_bstr(user).get()));

    com_ptr<IPrincipal> principal;
    Check(definition->get_Principal(principal.put()));
    if (!user.empty()) Check(principal->put_UserId(unique_bstr(user).get()));
    // The task uses the token of the user who is logged on, so no password has to be stored with
    // it.
    Check(principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN));
    Check(principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST));

    com_ptr<ITaskSettings> settings;
    Check(definition->get_Settings(settings.put()));
    // Both battery settings are on by default, which would keep the program from starting on a
    // laptop without mains power, or end it when the plug is pulled.
    Check(settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE));
    Check(settings->put_StopIfGoingOnBatteries(VARIANT_FALSE));
    // A duration of zero means no limit; the default would end the program after three days.
    Check(settings->put_ExecutionTimeLimit(
        unique_bstr(L"PT0S").get()));  // a tray program runs for good

    const std::wstring path = Utf8ToWide(program);
    com_ptr<IActionCollection> actions;
    Check(definition->get_Actions(actions.put()));
    com_ptr<IAction> action;
    Check(actions->Create(TASK_ACTION_EXEC, action.put()));
    com_ptr<IExecAction> exec;
    Check(action->QueryInterface(IID_IExecAction, exec.put_void()));
    Check(exec->put_Path(unique_bstr(path).get()));
    // Everything before the last separator: C:\Tools\App.exe gives C:\Tools.
    Check(exec->put_WorkingDirectory(unique_bstr(path.substr(0, path.find_last_of(L"\\/"))).get()));

    // Stands for user, password and security descriptor alike. With no user passed, the principal
    // set above decides the account. An empty variant owns nothing and needs no clearing.
    VARIANT empty;
    VariantInit(&empty);
    com_ptr<IRegisteredTask> registered;
    Check(root->RegisterTaskDefinition(unique_bstr(Utf8ToWide(name)).get(), definition.get(),
                                       TASK_CREATE_OR_UPDATE, empty, empty,
                                       TASK_LOGON_INTERACTIVE_TOKEN, empty, registered.put()));
  }

  void Delete(const std::string& name) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> root;
    ConnectLocal(service, root);
    const HRESULT result = root->DeleteTask(unique_bstr(Utf8ToWide(name)).get(), 0);
    // A task that is already gone counts as deleted, so the call can be repeated. DeleteTask below
    // throws in that case.
    if (!IsNotFound(result)) Check(result);
  }

  void Connect(const std::string& computer) override {
    ComScope com;
    com_ptr<ITaskService> service;
    // The connection serves only as a test and is dropped on return. It is made before the lock is
    // taken, so a computer that is slow to answer does not hold up threads that read the current
    // target.
    Open(service, computer);  // throws when it does not answer: the target stays
    std::lock_guard lock(mutex_);
    computer_ = computer;
  }

  std::string ConnectedComputer() override {
    ComScope com;
    com_ptr<ITaskService> service;
    // The name comes from the connected service, not from computer_, which is empty for the local
    // computer.
    Open(service, Target());
    unique_bstr name;
    Check(service->get_TargetServer(name.put()));
    return WideToUtf8(std::wstring(name.view()));
  }

  std::vector<std::string> Subfolders(const std::string& path) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    com_ptr<ITaskFolderCollection> folders;
    Check(folder->GetFolders(0, folders.put()));
    LONG count = 0;
    Check(folders->get_Count(&count));
    std::vector<std::string> names;
    // Scheduler collections count from 1: three folders are items 1, 2 and 3.
    for (LONG i = 1; i <= count; ++i) {
      com_ptr<ITaskFolder> item;
      Check(folders->get_Item(Index(i), item.put()));
      names.push_back(Text(item.get(), &ITaskFolder::get_Name));
    }
    return names;
  }

  void CreateFolder(const std::string& path) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> parent;
    // A folder is created through its parent: for \A\B, the folder \A is opened and B is created
    // in it. The parent has to exist, or OpenFolder throws.
    OpenFolder(service, parent, Parent(path));
    VARIANT empty;
    VariantInit(&empty);
    com_ptr<ITaskFolder> created;
    Check(parent->CreateFolder(unique_bstr(Utf8ToWide(Leaf(path))).get(), empty, created.put()));
  }

  void DeleteFolder(const std::string& path) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> parent;
    OpenFolder(service, parent, Parent(path));
    Check(parent->DeleteFolder(unique_bstr(Utf8ToWide(Leaf(path))).get(), 0));
  }

  std::vector<ScheduledTask> Tasks(const std::string& path, bool includeHidden) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    com_ptr<IRegisteredTaskCollection> tasks;
    // Without the flag the scheduler leaves hidden tasks out of the collection, so the count below
    // does not include them either.
    Check(folder->GetTasks(includeHidden ? TASK_ENUM_HIDDEN : 0, tasks.put()));
    LONG count = 0;
    Check(tasks->get_Count(&count));
    std::vector<ScheduledTask> list;
    for (LONG i = 1; i <= count; ++i) {
      com_ptr<IRegisteredTask> task;
      Check(tasks->get_Item(Index(i), task.put()));
      list.push_back(Describe(task.get()));
    }
    return list;
  }

  void RunTask(const std::string& folder, const std::string& name) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<IRegisteredTask> task;
    OpenTask(service, task, folder, name);
    VARIANT none;
    VariantInit(&none);
    com_ptr<IRunningTask> running;
    // Returns once the scheduler has accepted the start; it does not wait for the task to finish.
    Check(task->Run(none, running.put()));
  }

  void StopTask(const std::string& folder, const std::string& name) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<IRegisteredTask> task;
    OpenTask(service, task, folder, name);
    // Acts on the registered task, so it ends all its running instances, not just one started by
    // RunTask.
    Check(task->Stop(0));
  }

  void EnableTask(const std::string& folder, const std::string& name, bool enabled) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<IRegisteredTask> task;
    OpenTask(service, task, folder, name);
    // VARIANT_TRUE is -1, so the bool is translated, not cast.
    Check(task->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE));
  }

  void DeleteTask(const std::string& path, const std::string& name) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    Check(folder->DeleteTask(unique_bstr(Utf8ToWide(name)).get(), 0));
  }

  std::string TaskXml(const std::string& folder, const std::string& name) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<IRegisteredTask> task;
    OpenTask(service, task, folder, name);
    return Text(task.get(), &IRegisteredTask::get_Xml);
  }

  void RegisterTaskXml(const std::string& path, const std::string& name, const std::string& xml,
                       const TaskRegistration& account) override {
    ComScope com;
    com_ptr<ITaskService> service;
    com_ptr<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    // Unlike the plain empty variants elsewhere, the first two may hold strings that have to be
    // freed.
    unique_variant user, password, empty;
    if (!account.user.empty()) {
      user.get().vt = VT_BSTR;
      user.get().bstrVal = SysAllocString(Utf8ToWide(account.user).c_str());
    }
    // Tests whether a password was given, not whether it has text: an empty one is passed on as an
    // empty string, a missing one as an empty variant.
    if (account.password) {
      password.get().vt = VT_BSTR;
      password.get().bstrVal = SysAllocString(Utf8ToWide(*account.password).c_str());
    }
    com_ptr<IRegisteredTask> registered;
    // The result is only checked after the wipe below. Checking it here would throw past the wipe
    // when the registration fails.
    const HRESULT result = folder->RegisterTask(
        unique_bstr(Utf8ToWide(name)).get(), unique_bstr(Utf8ToWide(AsUtf16Declared(xml))).get(),
        TASK_CREATE_OR_UPDATE, user.get(), password.get(),
        static_cast<TASK_LOGON_TYPE>(account.logonType), empty.get(), registered.put());
    if (password.get().vt == VT_BSTR && password.get().bstrVal)  // the password leaves no copy
      SecureZeroMemory(password.get().bstrVal, SysStringByteLen(password.get().bstrVal));
    Check(result);
  }

 private:
  // Returns a copy, so the lock is released before the caller starts to connect. A Connect on
  // another thread then affects the next call, not the one under way.
  std::string Target() {
    std::lock_guard lock(mutex_);
    return computer_;
  }

  // An empty computer name leaves the server variant empty, which means the local computer. The
  // other three arguments are user, domain and password; left empty, they make the connection use
  // the caller's own identity. The service refuses other calls until Connect has succeeded.
  static void Open(com_ptr<ITaskService>& service, const std::string& computer) {
    Check(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                           service.put_void()));
    unique_variant server, empty;
    if (!computer.empty()) {
      server.get().vt = VT_BSTR;
      server.get().bstrVal = SysAllocString(Utf8ToWide(computer).c_str());
    }
    Check(service->Connect(server.get(), empty.get(), empty.get(), empty.get()));
  }

  // Connects to the current target and opens the folder there; an empty path means the root
  // folder.
  void OpenFolder(com_ptr<ITaskService>& service, com_ptr<ITaskFolder>& folder,
                  const std::string& path) {
    Open(service, Target());
    Check(service->GetFolder(unique_bstr(Utf8ToWide(path.empty() ? "\\" : path)).get(),
                             folder.put()));
  }

  void OpenTask(com_ptr<ITaskService>& service, com_ptr<IRegisteredTask>& task,
                const std::string& path, const std::string& name) {
    com_ptr<ITaskFolder> folder;
    OpenFolder(service, folder, path);
    Check(folder->GetTask(unique_bstr(Utf8ToWide(name)).get(), task.put()));
  }

  // The collections take their index as a variant. A number in a variant owns no memory, so it can
  // be returned by value and dropped.
  static VARIANT Index(LONG i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    return index;
  }

  // Reads any property whose getter fills a BSTR; the caller passes the getter as a member
  // pointer. A failed getter throws EOSError, which Describe catches for the values that may be
  // absent.
  template <typename T>
  static std::string Text(T* object, HRESULT (STDMETHODCALLTYPE T::*get)(BSTR*)) {
    unique_bstr value;
    Check((object->*get)(value.put()));
    return WideToUtf8(std::wstring(value.view()));
  }

  // What one task shows; a value the scheduler cannot give stays empty rather than losing the
  // whole listing.
  static ScheduledTask Describe(IRegisteredTask* task) {
    ScheduledTask item;
    item.name = Text(task, &IRegisteredTask::get_Name);
    // Path and XML share one try: if the path fails, the XML is not read and both stay unset.
    try {
      item.path = Text(task, &IRegisteredTask::get_Path);
      item.xml = Text(task, &IRegisteredTask::get_Xml);
    } catch (const EOSError&) {
    }
    TASK_STATE state = TASK_STATE_UNKNOWN;
    // The cast relies on TaskState using the scheduler's numbers. A value outside the known range
    // is dropped, and the item keeps its initial state.
    if (SUCCEEDED(task->get_State(&state)) && state >= TASK_STATE_UNKNOWN &&
        state <= TASK_STATE_RUNNING)
      item.state = static_cast<TaskState>(state);
    // A DATE counts days from 30 December 1899, with the time of day as the fraction: 1.5 is noon
    // on the 31st. It is passed on unconverted.
    DATE date = 0;
    if (SUCCEEDED(task->get_LastRunTime(&date))) item.lastRunTime = date;
    date = 0;
    if (SUCCEEDED(task->get_NextRunTime(&date))) item.nextRunTime = date;
    LONG result = 0;
    if (SUCCEEDED(task->get_LastTaskResult(&result))) item.lastResult = result;
    com_ptr<ITaskDefinition> definition;
    // Author and the hidden flag are found only in the definition. If that cannot be read, the
    // values already collected are still returned.
    if (SUCCEEDED(task->get_Definition(definition.put())) && definition.get()) {
      com_ptr<IRegistrationInfo> info;
      if (SUCCEEDED(definition->get_RegistrationInfo(info.put())) && info.get()) {
        try {
          item.author = Text(info.get(), &IRegistrationInfo::get_Author);
        } catch (const EOSError&) {
        }
      }
      com_ptr<ITaskSettings> settings;
      VARIANT_BOOL hidden = VARIANT_FALSE;
      if (SUCCEEDED(definition->get_Settings(settings.put())) && settings.get() &&
          SUCCEEDED(settings->get_Hidden(&hidden)))
        item.hidden = hidden != VARIANT_FALSE;
    }
    return item;
  }

  // \A\B gives \A. Both \A, where the separator is at position 0, and a bare A give the root.
  static std::string Parent(const std::string& path) {
    const auto cut = path.find_last_of('\\');
    return cut == std::string::npos || cut == 0 ? "\\" : path.substr(0, cut);
  }
  // The counterpart of Parent: \A\B gives B, and a name without a separator is returned whole.
  static std::string Leaf(const std::string& path) {
    const auto cut = path.find_last_of('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
  }

  // The text goes to the scheduler as UTF-16, whatever the declaration said: a declaration of
  // UTF-8 in a wide string is refused by its parser.
  static std::string AsUtf16Declared(const std::string& xml) {
    std::string_view text(xml);
    // A UTF-8 byte order mark would hide the declaration from the test that follows, so it goes
    // first. It is also left off texts that have no declaration.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.substr(0, 5) != "<?xml") return std::string(text);
    const auto end = text.find("?>");
    if (end == std::string_view::npos) return std::string(text);
    // The old declaration is replaced as a whole, not edited; end + 2 steps over its two closing
    // characters. The text itself is still UTF-8 here, and RegisterTaskXml widens it afterwards.
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + std::string(text.substr(end + 2));
  }

  // Guards computer_ alone. The COM objects need no lock, since each call makes its own.
  std::mutex mutex_;
  std::string computer_;  // empty: the local computer

  // Like Open followed by the root folder, but it never looks at computer_: the program's logon
  // task stays on this computer whichever one is being browsed.
  static void ConnectLocal(com_ptr<ITaskService>& service, com_ptr<ITaskFolder>& root) {
    Check(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                           service.put_void()));
    VARIANT empty;
    VariantInit(&empty);
    Check(service->Connect(empty, empty, empty, empty));
    Check(service->GetFolder(unique_bstr(L"\\").get(), root.put()));
  }

  // A failed query and an absent value both give an empty text, which CurrentUser takes as the
  // sign to go on without it. The system allocates the buffer, so the text is copied before
  // WTSFreeMemory releases it.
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
      // Domain OFFICE and user guest give OFFICE\guest; without a domain the bare name is used.
      return domain.empty() ? sessionUser : domain + L"\\" + sessionUser;
    }
    // UNLEN does not count the terminating null, hence the extra character.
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

// The new object targets the local computer until Connect succeeds with another. Nothing is
// contacted here, so an unavailable scheduler shows up only at the first call.
std::unique_ptr<TaskScheduler> CreateSystemTaskScheduler() {
  return std::make_unique<ComTaskScheduler>();
}

}  // namespace corvane::platform
