#include "actions/Actions.h"

#include <algorithm>
#include <array>

#include "actions/Service.h"
#include "core/Exceptions.h"
#include "script/ScriptText.h"

namespace corvane {

namespace {
constexpr std::array<std::string_view, 10> kBuiltInNames{
    "Options",        "Exit",          "ControlPanelServices", "ReadConfig", "RestartReadConfig",
    "CloseServices",  "ResetServices", "None",                 "TextKey",    "DoNotRemove"};

[[noreturn]] void NotAvailable(std::string_view what) {
  throw Exception("Running " + std::string(what) + " actions is not available yet");
}
}  // namespace

std::span<const std::string_view> BuiltInActionNames() { return kBuiltInNames; }

std::optional<TBuiltInAction> FindBuiltInAction(std::string_view word) {
  for (std::size_t i = 0; i < kBuiltInNames.size(); ++i)
    if (script::SameText(kBuiltInNames[i], word)) return static_cast<TBuiltInAction>(i);
  return std::nullopt;
}

std::string_view BuiltInActionName(TBuiltInAction action) {
  return kBuiltInNames.at(static_cast<std::size_t>(action));
}

std::string_view ServiceActionName(TServiceAction action) {
  static constexpr std::array<std::string_view, 4> names{"STARTRESUME", "PAUSE", "STOP", "RESTART"};
  return names.at(static_cast<std::size_t>(action));
}

void TCvBuiltInAction::ExecuteAction() {
  if (!OnExecute) return;
  try {
    OnExecute(*this);
  } catch (const std::exception& e) {
    if (Flags & (afIgnoreErrors | afAppendSection)) return;
    throw Exception(std::string("Could not perform built-in action:\r\n") + e.what());
  }
}

void TCvRunAction::ExecuteAction() { NotAvailable("run"); }
void TCvShellExecuteAction::ExecuteAction() { NotAvailable("shellexecute"); }
void TCvServiceAction::ExecuteAction() { NotAvailable("service"); }
void TCvHtmlWindowAction::ExecuteAction() { NotAvailable("HTML window"); }

bool TCvServiceAction::CanExecute() {
  if (!Service || !Service->Active()) return false;
  namespace ss = platform::service_state;
  switch (Action) {
    case TServiceAction::saStartResume:
      return Service->CurrentState() != ss::kRunning;
    case TServiceAction::saPause:
      return (Service->ControlsAccepted() & svcPauseContinue) &&
             Service->CurrentState() != ss::kPaused;
    case TServiceAction::saStop:
    case TServiceAction::saRestart:
      return (Service->ControlsAccepted() & svcStop) && Service->CurrentState() != ss::kStopped;
  }
  return true;
}

void TCvMultiAction::ExecuteAction() {
  int count = Count();
  for (int i = 0; i < count && i < Count(); ++i) GetItems(i).ExecuteAction();
}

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

void TCvMultiAction::Move(int currentIndex, int newIndex) {
  if (currentIndex == newIndex) return;
  CheckIndex(currentIndex, Count() - 1);
  CheckIndex(newIndex, Count() - 1);
  auto action = std::move(NewFItems[static_cast<std::size_t>(currentIndex)]);
  NewFItems.erase(NewFItems.begin() + currentIndex);
  NewFItems.insert(NewFItems.begin() + newIndex, std::move(action));
}

void THtmlActionList::AssignNames(const std::vector<std::string>& names) {
  entries_.clear();
  for (const auto& name : names) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), name, [](const auto& entry, const std::string& n) {
      return script::CompareText(entry.first, n) < 0;
    });
    if (at != entries_.end() && script::CompareText(at->first, name) == 0) continue;
    entries_.emplace(at, name, nullptr);
  }
}

TCvMultiAction* THtmlActionList::Find(std::string_view name) const {
  for (const auto& entry : entries_)
    if (script::SameText(entry.first, name)) return entry.second.get();
  return nullptr;
}

}  // namespace corvane
