/*
 * Runs the actions a script can name: built-in commands, starting programs, opening files through
 * the shell, controlling services, opening HTML windows, and lists of these. An ExecuteAction
 * reads its members, expands variables where it has them, and hands the work to a helper or a seam
 * from CurrentActionSeams. Failures leave as exceptions unless the action's flags swallow them,
 * and a list stops at the first one that escapes. Waits pump messages, and those may free the
 * action, service or list being run, so code after a wait uses locals or checks a Life() watch
 * first.
 */
#include "actions/Actions.h"

#include <algorithm>
#include <array>

#include "actions/ActionContext.h"
#include "actions/HtmlWindow.h"
#include "actions/Process.h"
#include "actions/Service.h"
#include "core/Abort.h"
#include "core/AsciiText.h"
#include "core/Exceptions.h"
#include "platform/SystemMessages.h"

namespace corvane {

namespace {
// The position in this table is the numeric value of TBuiltInAction: "Exit" at index 1 is the
// enumerator with value 1. Both lookups below cast between the two, so the table and the enum must
// change together.
constexpr std::array<std::string_view, 10> kBuiltInNames{
    "Options",           "Exit",          "ControlPanelServices", "ReadConfig",
    "RestartReadConfig", "CloseServices", "ResetServices",        "None",
    "TextKey",           "DoNotRemove"};

[[noreturn]] void NotAvailable(std::string_view what) {
  throw Exception("Running " + std::string(what) + " actions is not available here");
}

const VariableList& VariablesOrNone(const VariableList* variables) {
  // Static, so the reference handed out for a null pointer stays valid after the return.
  static const VariableList none;
  return variables ? *variables : none;
}

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCopied = "Message copied to the clipboard";

// Chooses the layout of the raised message. Run opens with a line break and sets the copied note
// off with an empty line; ShellExecute starts directly with the text and ends with an extra line
// break after the note.
enum class ReportForm { Run, ShellExecute };

// Puts the failure on the clipboard for the user to paste into a question, and raises it.
// `fileName` and `parameters` are as the script wrote them. A clipboard that refuses the text does
// not swallow the failure: the message then only leaves out the line saying it was copied.
[[noreturn]] void ReportFailure(ReportForm form, std::string_view leading, std::uint32_t code,
                                std::string_view actionName, const std::string& fileName,
                                const std::string& parameters) {
  std::string body(leading);
  body += TidySystemText(platform::SystemErrorMessage(code));
  body.append(kCrLf).append(actionName).append(kCrLf);
  body.append("Filename: ").append(fileName).append(kCrLf);
  body.append("Parameters: ").append(parameters).append(kCrLf);
  // Built before the copied note is added, so the pasted text never contains that note. Both forms
  // put the same text on the clipboard.
  const std::string clipboardText = std::string(kCrLf) + body;
  const bool copied = CurrentActionSeams().clipboard->SetText(clipboardText);
  if (form == ReportForm::Run) {
    std::string message = clipboardText;
    if (copied) message.append(kCrLf).append(kCopied).append(kCrLf);
    throw Exception(message);
  }
  if (copied) body.append(kCopied).append(kCrLf).append(kCrLf);
  throw Exception(body);
}
}  // namespace

std::span<const std::string_view> BuiltInActionNames() { return kBuiltInNames; }

std::optional<TBuiltInAction> FindBuiltInAction(std::string_view word) {
  for (std::size_t i = 0; i < kBuiltInNames.size(); ++i)
    if (text::SameText(kBuiltInNames[i], word)) return static_cast<TBuiltInAction>(i);
  return std::nullopt;
}

std::string_view BuiltInActionName(TBuiltInAction action) {
  // A value beyond the table makes at() throw std::out_of_range instead of reading past the end.
  return kBuiltInNames.at(static_cast<std::size_t>(action));
}

std::string_view ServiceActionName(TServiceAction action) {
  static constexpr std::array<std::string_view, 4> names{"STARTRESUME", "PAUSE", "STOP", "RESTART"};
  return names.at(static_cast<std::size_t>(action));
}

void TCvBuiltInAction::ExecuteAction() {
  if (!OnExecute) return;
  // The handler may free this action (a reload); what is needed afterwards is read first.
  const TActionFlags flags = Flags;
  try {
    OnExecute(*this);
  } catch (const EAbort&) {
    throw;  // a cancel stays silent, whoever wraps it
  } catch (const std::exception& e) {
    // Either flag alone is enough to drop the error.
    if (flags & (afIgnoreErrors | afAppendSection)) return;
    throw Exception(std::string("Could not perform built-in action:\r\n") + e.what());
  }
}

void TCvRunAction::ExecuteAction() {
  const TActionFlags flags = Flags;
  const VariableList& variables = VariablesOrNone(Variables);
  // The expanded copies go to the process start, while a failure report quotes the unexpanded
  // members.
  const std::string fileName = ExpandVariables(FileName, variables);
  const std::string parameters = ExpandVariables(Parameters, variables);
  const std::string folder = ExpandVariables(WorkingDir, variables);
  const ProcessOutcome outcome =
      RunProcess(fileName, parameters, folder, flags & afWaitUntilTerminated,
                 flags & afWaitUntilIdle, FShowCmd);
  // Only a start that failed comes further, and it never waited: the action is still there.
  if (outcome.success || (flags & afIgnoreErrors)) return;
  ReportFailure(ReportForm::Run, "Could not execute run action: ", outcome.code, "Action : Run",
                FileName, Parameters);
}

void TCvShellExecuteAction::ExecuteAction() {
  const VariableList& variables = VariablesOrNone(Variables);
  const std::string fileName = ExpandVariables(FileName, variables);
  const std::string parameters = ExpandVariables(Parameters, variables);
  const std::string folder = ExpandVariables(WorkingDir, variables);
  // Verb is passed on as written; only the file name, parameters and folder have their variables
  // expanded.
  const ProcessOutcome outcome = ShellOpen(fileName, parameters, Verb, folder, FShowCmd);
  if (outcome.success || (Flags & afIgnoreErrors)) return;
  ReportFailure(ReportForm::ShellExecute, "Could not execute shellexecute action: ", outcome.code,
                "Action : shellexecute", FileName, Parameters);
}

// Returns StateChanged as soon as the service is in any state but pendingState, which may be at
// the first look and need not be the state hoped for. There is no time limit: a service that stays
// pending is waited for until it is freed or the program is ending.
StateWaitEnd WaitWhileState(TCvService& service, std::uint32_t pendingState) {
  const auto serviceAlive = service.Life().Watch();
  const ActionSeams seams = CurrentActionSeams();
  ActionWaitScope counted;
  for (;;) {
    if (service.CurrentState() != pendingState) return StateWaitEnd::StateChanged;
    seams.pump->ProcessMessages();
    // Must come straight after pumping: the next turn of the loop calls the service again, and a
    // handler may have freed it.
    if (serviceAlive.expired()) return StateWaitEnd::ServiceGone;
    if (seams.pump->TerminationRequested()) return StateWaitEnd::Terminating;
    // With no message arriving, a state that changes after 120 ms is noticed at the look at about
    // 150 ms.
    seams.pump->WaitForMessageOrHandle(nullptr, kStatePollMs);
  }
}

void TCvServiceAction::ExecuteAction() {
  // Without an open service the action does nothing and reports no error.
  if (!Service || !Service->Active()) return;
  // A wait pumps messages, and what runs then may free this action: only locals after a wait.
  TCvService& service = *Service;
  const TServiceAction action = Action;
  const TActionFlags flags = Flags;
  const bool wait = flags & afWaitUntilTerminated;
  namespace ss = platform::service_state;
  try {
    switch (action) {
      case TServiceAction::saStartResume:
        // A paused service has to be continued; every other state goes to Start, which raises the
        // error if the service cannot be started.
        if (service.CurrentState() == ss::kPaused) {
          service.Continue();
          if (wait) WaitWhileState(service, ss::kContinuePending);
        } else {
          service.Start();
          if (wait) WaitWhileState(service, ss::kStartPending);
        }
        break;
      case TServiceAction::saPause:
        service.Pause();
        if (wait) WaitWhileState(service, ss::kPausePending);
        break;
      case TServiceAction::saStop:
        service.Stop();
        if (wait) WaitWhileState(service, ss::kStopPending);
        break;
      case TServiceAction::saRestart:
        service.Stop();
        // Restart waits whatever the flags say, because Start has to follow the end of the stop.
        // If the wait ended with ServiceGone the reference is dangling, and if the program is
        // terminating nothing is started again.
        if (WaitWhileState(service, ss::kStopPending) == StateWaitEnd::StateChanged)
          service.Start();
        break;
    }
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    if (flags & afIgnoreErrors) return;
    throw Exception(std::string("Could not perform service action:\r\n") + e.what());
  }
}

void TCvHtmlWindowAction::ExecuteAction() {
  html::HtmlWindowOpener* opener = CurrentActionSeams().htmlWindows;
  if (!opener) NotAvailable("HTML window");
  const VariableList& variables = VariablesOrNone(Variables);
  html::HtmlWindowRequest request;
  request.src = ExpandVariables(Src, variables);
  request.header = ExpandVariables(Header, variables);
  request.flags = HtmlWindowFlags;
  request.left = Left;
  request.top = Top;
  request.width = Width;
  request.height = Height;
  request.actions = HtmlActions;
  // The list belongs to the same load as this action and goes with it.
  request.actionsAlive = Life().Watch();
  opener->Open(request);
}

bool TCvServiceAction::CanExecute() {
  if (!Service || !Service->Active()) return false;
  namespace ss = platform::service_state;
  switch (Action) {
    case TServiceAction::saStartResume:
      return Service->CurrentState() != ss::kRunning;
    case TServiceAction::saPause:
      return (Service->ControlsAccepted() & svcPauseContinue) &&
             Service->CurrentState() != ss::kPaused;
    // A restart begins with a stop, so it needs the same conditions: a stopped service can be
    // started but not restarted.
    case TServiceAction::saStop:
    case TServiceAction::saRestart:
      return (Service->ControlsAccepted() & svcStop) && Service->CurrentState() != ss::kStopped;
  }
  return true;
}

void TCvMultiAction::ExecuteAction() {
  const auto alive = Life().Watch();
  // "Exit" only asks the message loop to end: the items after it still run ("Exit, then stop the
  // services" must stop them), and the program ends once the list has returned.
  const int count = Count();
  // The first bound keeps items added during the run from being executed; the second rereads the
  // size in case items were removed. With 3 items at the start and one deleted during the first,
  // the loop ends at i = 2.
  for (int i = 0; i < count && i < Count(); ++i) {
    GetItems(i).ExecuteAction();
    // An item that waited may have let a reload free this list.
    if (alive.expired()) return;
  }
}

// The limit is inclusive: Count() - 1 for an existing item, Count() for an insertion, which allows
// appending. On an empty list the former is -1, so every index is refused.
void TCvMultiAction::CheckIndex(int index, int limit) const {
  if (index < 0 || index > limit)
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

TCvAction& TCvMultiAction::GetItems(int index) const {
  CheckIndex(index, Count() - 1);
  return *NewFItems[static_cast<std::size_t>(index)];
}

int TCvMultiAction::Add(std::unique_ptr<TCvAction> action) {
  NewFItems.push_back(std::move(action));
  return Count() - 1;
}

void TCvMultiAction::Insert(int index, std::unique_ptr<TCvAction> action) {
  CheckIndex(index, Count());
  NewFItems.insert(NewFItems.begin() + index, std::move(action));
}

void TCvMultiAction::Delete(int index) {
  CheckIndex(index, Count() - 1);
  NewFItems.erase(NewFItems.begin() + index);
}

// newIndex is the item's position in the finished list: moving 0 to 2 in A B C D gives B C D after
// the erase, then B C A D. Both indexes are checked before anything changes, so a bad one leaves
// the list as it was.
void TCvMultiAction::Move(int currentIndex, int newIndex) {
  if (currentIndex == newIndex) return;
  CheckIndex(currentIndex, Count() - 1);
  CheckIndex(newIndex, Count() - 1);
  auto action = std::move(NewFItems[static_cast<std::size_t>(currentIndex)]);
  NewFItems.erase(NewFItems.begin() + currentIndex);
  NewFItems.insert(NewFItems.begin() + newIndex, std::move(action));
}

// Replaces all entries, destroying the actions held so far, and leaves each name with a null
// action until one is assigned.
void THtmlActionList::AssignNames(const std::vector<std::string>& names) {
  entries_.clear();
  for (const auto& name : names) {
    // Finds the first entry not below the name, which keeps the list sorted and puts an equal name
    // right at that spot. The names b, a, b give a, b: the second b is skipped and the first
    // spelling stays.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const auto& entry, const std::string& n) {
                                 return text::CompareText(entry.first, n) < 0;
                               });
    if (at != entries_.end() && text::CompareText(at->first, name) == 0) continue;
    entries_.emplace(at, name, nullptr);
  }
}

// Null means either an unknown name or a known one that has no action yet.
TCvMultiAction* THtmlActionList::Find(std::string_view name) const {
  for (const auto& entry : entries_)
    if (text::SameText(entry.first, name)) return entry.second.get();
  return nullptr;
}

}  // namespace corvane
