#pragma once
// The action objects that menu items, tray clicks, start-up and HTML windows run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/ActionContext.h"
#include "actions/Variables.h"

namespace corvane {

class TCvService;

enum TActionFlag : std::uint8_t {
  afIgnoreErrors = 1,
  afWaitUntilTerminated = 2,
  afWaitUntilIdle = 4,
  afAppendSection = 8,
};
using TActionFlags = std::uint8_t;

enum class ActionKind { BuiltIn, Run, ShellExecute, Service, Multi, HtmlWindow };

class TCvAction {
 public:
  virtual ~TCvAction() = default;
  TActionFlags Flags = 0;

  virtual ActionKind Kind() const = 0;
  // Runs the action; a failure is an exception whose message the caller shows.
  virtual void ExecuteAction() = 0;
  // Whether a menu item carrying the action is enabled when its menu opens.
  virtual bool CanExecute() { return true; }

  // Expires when the action is freed. A command run inside one of its waits may free it (a
  // reload that ignores ActionWaitsInProgress); an action that pumped looks here first.
  const Liveness& Life() const { return life_; }

 private:
  Liveness life_;
};

enum class TBuiltInAction : std::uint8_t {
  biaOptions,
  biaExit,
  biaControlPanelServices,
  biaReadConfig,
  biaRestartReadConfig,
  biaCloseServices,
  biaResetServices,
  biaNone,
  biaTextKey,
  biaDoNotRemove,
};
// The script words, in value order ("Options" ... "DoNotRemove").
std::span<const std::string_view> BuiltInActionNames();
std::optional<TBuiltInAction> FindBuiltInAction(std::string_view word);  // any case
std::string_view BuiltInActionName(TBuiltInAction action);

class TCvBuiltInAction : public TCvAction {
 public:
  explicit TCvBuiltInAction(TBuiltInAction action) : BuiltInAction(action) {}
  std::function<void(TCvBuiltInAction&)> OnExecute;
  TBuiltInAction BuiltInAction;

  ActionKind Kind() const override { return ActionKind::BuiltIn; }
  // Calls OnExecute; its failure becomes "Could not perform built-in action:" + CRLF + message,
  // unless afIgnoreErrors or afAppendSection drop it.
  void ExecuteAction() override;
};

// Show-window codes handed to the system unchanged.
namespace show_cmd {
inline constexpr std::uint8_t kHidden = 0, kNormal = 1, kMaximized = 3, kMinimizedNoActivate = 7;
}

class TCvRunAction : public TCvAction {
 public:
  std::string FileName, WorkingDir, Parameters;
  std::uint8_t FShowCmd = show_cmd::kNormal;
  const VariableList* Variables = nullptr;  // not owned

  ActionKind Kind() const override { return ActionKind::Run; }
  // Starts the program (variables expanded now) and waits as the flags say. A start that fails
  // is copied to the clipboard and raised, unless afIgnoreErrors.
  void ExecuteAction() override;
};

class TCvShellExecuteAction : public TCvAction {
 public:
  std::string FileName, WorkingDir, Parameters;
  std::uint8_t FShowCmd = show_cmd::kNormal;
  std::string Verb;
  const VariableList* Variables = nullptr;  // not owned

  ActionKind Kind() const override { return ActionKind::ShellExecute; }
  // Asks the shell to perform Verb on the file (variables expanded now, the verb as written);
  // a failure is reported like a run action's.
  void ExecuteAction() override;
};

enum class TServiceAction : std::uint8_t { saStartResume, saPause, saStop, saRestart };
std::string_view ServiceActionName(TServiceAction action);  // "STARTRESUME" ...

class TCvServiceAction : public TCvAction {
 public:
  TCvService* Service = nullptr;  // not owned
  TServiceAction Action = TServiceAction::saStartResume;

  ActionKind Kind() const override { return ActionKind::Service; }
  // Does nothing on a service that is not open. Failures become "Could not perform service
  // action:" + CRLF + the service's message, unless afIgnoreErrors. With afWaitUntilTerminated
  // (and always for the stop half of a restart) it waits while the service is in the pending
  // state its request caused, pumping messages and blocking between looks.
  void ExecuteAction() override;
  bool CanExecute() override;
};

// How a wait on a pending service state ended.
enum class StateWaitEnd { StateChanged, Terminating, ServiceGone };
// Waits while `service` is in `pendingState`: looks at the state, pumps messages, gives up when
// the program is asked to end or the service object was freed meanwhile, blocks until the next
// message or kStatePollMs, looks again. Counted in ActionWaitsInProgress.
StateWaitEnd WaitWhileState(TCvService& service, std::uint32_t pendingState);

class TCvMultiAction : public TCvAction {
 public:
  TCvMultiAction() = default;
  TCvMultiAction(const TCvMultiAction&) = delete;
  TCvMultiAction& operator=(const TCvMultiAction&) = delete;

  ActionKind Kind() const override { return ActionKind::Multi; }
  // Runs the actions in order; the first failure stops the list and passes on unchanged.
  void ExecuteAction() override;

  int Count() const { return static_cast<int>(NewFItems.size()); }
  TCvAction& GetItems(int index) const;
  int Add(std::unique_ptr<TCvAction> action);
  void Insert(int index, std::unique_ptr<TCvAction> action);
  void Delete(int index);
  void Move(int currentIndex, int newIndex);
  void Clear() { NewFItems.clear(); }

 private:
  void CheckIndex(int index, int limit) const;
  std::vector<std::unique_ptr<TCvAction>> NewFItems;
};

// The actions an HTML window may call by name: sorted, names compared without regard to ASCII
// case, each name held once, each entry owning its multi-action.
class THtmlActionList {
 public:
  // Replaces the whole list by these names (sorted, repeats dropped), with no actions yet.
  void AssignNames(const std::vector<std::string>& names);
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Name(int index) const {
    return entries_.at(static_cast<std::size_t>(index)).first;
  }
  TCvMultiAction* Action(int index) const {
    return entries_.at(static_cast<std::size_t>(index)).second.get();
  }
  void SetAction(int index, std::unique_ptr<TCvMultiAction> action) {
    entries_.at(static_cast<std::size_t>(index)).second = std::move(action);
  }
  // nullptr when no entry has that name.
  TCvMultiAction* Find(std::string_view name) const;
  void Clear() { entries_.clear(); }

 private:
  std::vector<std::pair<std::string, std::unique_ptr<TCvMultiAction>>> entries_;
};

enum THtmlWindowFlag : std::uint32_t {
  hwfMaximized = 1,
  hwfNoResize = 2,
  hwfNoScrollbars = 4,
  hwfEnableContextMenu = 8,
  hwfNoCloseButton = 16,
  hwfNoHeader = 32,
  hwfAlwaysOnTop = 64,
};

class TCvHtmlWindowAction : public TCvAction {
 public:
  std::string Src, Header;
  const VariableList* Variables = nullptr;  // not owned
  THtmlActionList* HtmlActions = nullptr;   // not owned
  std::uint32_t HtmlWindowFlags = 0;
  int Height = 0, Width = 0, Left = 0, Top = 0;

  ActionKind Kind() const override { return ActionKind::HtmlWindow; }
  // Hands the installed opener (ActionSeams::htmlWindows) the request, texts expanded now, and
  // returns at once; without an opener it raises "not available".
  void ExecuteAction() override;
};

}  // namespace corvane
