// Action lines: the click-action sections, multi-action and HTML action lists.
#include "script/ConfigReader.h"
#include "script/ReaderSupport.h"
#include "script/ScriptText.h"

namespace corvane {

using namespace reader;
using script::ParameterDef;

namespace {

// A parameter's position here is its index everywhere: ApplyActionParameter looks up the name by
// it and compares it with the ap constants, and HandleActionLine marks it in seen. Rows and
// constants must therefore change together and stay in the same order.
constexpr ParameterDef kActionParams[] = {{"Action"},
                                          {"FileName", false, true},
                                          {"Parameters"},
                                          {"WorkingDir"},
                                          {"ShowCmd"},
                                          {"Verb"},
                                          {"Actions"},
                                          {"Service"},
                                          {"ServiceAction"},
                                          {"Flags"},
                                          {"Src"},
                                          {"Header"},
                                          {"HtmlWindowFlags"},
                                          {"Height"},
                                          {"Width"},
                                          {"Left"},
                                          {"Top"}};

constexpr FlagWord kActionFlags[] = {{"ignoreerrors", afIgnoreErrors},
                                     {"waituntilterminated", afWaitUntilTerminated},
                                     {"waituntilidle", afWaitUntilIdle},
                                     {"appendsection", afAppendSection}};
constexpr FlagWord kHtmlWindowFlags[] = {
    {"maximized", hwfMaximized},         {"noresize", hwfNoResize},
    {"noscrollbars", hwfNoScrollbars},   {"enablecontextmenu", hwfEnableContextMenu},
    {"noclosebutton", hwfNoCloseButton}, {"noheader", hwfNoHeader},
    {"alwaysontop", hwfAlwaysOnTop}};

}  // namespace

std::unique_ptr<TCvAction> TCvConfigReader::CreateAction(const std::string& value) {
  CountBuiltObject();
  std::string word = script::UpperCase(script::Trim(value));
  if (word == "RUN") {
    auto a = std::make_unique<TCvRunAction>();
    a->Variables = Variables;
    return a;
  }
  if (word == "SHELLEXECUTE") {
    auto a = std::make_unique<TCvShellExecuteAction>();
    a->Variables = Variables;
    return a;
  }
  if (word == "SERVICE") return std::make_unique<TCvServiceAction>();
  if (word == "MULTI") return std::make_unique<TCvMultiAction>();
  if (word == "HTMLWINDOW") {
    auto a = std::make_unique<TCvHtmlWindowAction>();
    a->Variables = Variables;
    a->HtmlActions = HtmlActions;
    return a;
  }
  if (auto builtIn = FindBuiltInAction(script::Trim(value))) {
    auto a = std::make_unique<TCvBuiltInAction>(*builtIn);
    a->OnExecute = OnBuiltInActionExecute;
    return a;
  }
  Fail("Unknown action type " + Quoted(word));
}

// Applies one parameter to the action being built. The action is passed by reference because
// "Action" creates it; the other parameters are checked against the type it has at that moment, so
// "Action" has to come before them on the line.
void TCvConfigReader::ApplyActionParameter(int parameter, const std::string& value,
                                           std::unique_ptr<TCvAction>& action) {
  const std::string name(kActionParams[parameter].name);
  auto invalid = [&] {
    Fail("The " + Quoted(name) + " parameter is invalid in combination with this type of action");
  };
  TCvAction* a = action.get();
  switch (parameter) {
    case apAction:
      // Replaces the object that a points to, so a must not be used after this.
      action = CreateAction(value);
      return;
    case apFlags:
      if (!a) Fail("Please specify action flags after specifying the action type");
      // Adds to the flags already set instead of replacing them.
      a->Flags = static_cast<TActionFlags>(a->Flags | ParseFlags(value, kActionFlags, name));
      return;
    case apService:
      if (!IsKind(a, ActionKind::Service))
        Fail(
            "The \"Service\" parameter is only valid in combination with \"ServiceSubMenu\" "
            "items or \"Service\" actions");
      // Keeps the address of the service, not a copy, so the service must outlive the action.
      // ReadSettings reads the services before the action sections, so they can be found by then.
      static_cast<TCvServiceAction*>(a)->Service = &FindService(value);
      return;
    case apFileName:
    case apParameters:
    case apWorkingDir:
    case apShowCmd: {
      if (!IsRunOrShell(a)) invalid();
      // The check above leaves exactly one of these two pointers set. The references below choose
      // the matching field of that class, so the assignments need writing only once.
      auto* run = dynamic_cast<TCvRunAction*>(a);
      auto* shell = dynamic_cast<TCvShellExecuteAction*>(a);
      std::string& fileName = run ? run->FileName : shell->FileName;
      std::string& parameters = run ? run->Parameters : shell->Parameters;
      std::string& workingDir = run ? run->WorkingDir : shell->WorkingDir;
      std::uint8_t& showCmd = run ? run->FShowCmd : shell->FShowCmd;
      if (parameter == apFileName)
        fileName = value;
      else if (parameter == apParameters)
        parameters = value;
      else if (parameter == apWorkingDir)
        workingDir = value;
      else {
        static constexpr std::string_view words[] = {"HIDDEN", "NORMAL", "MAXIMIZED", "MINIMIZED"};
        // Runs parallel to words: MINIMIZED at index 3 gives kMinimizedNoActivate. Both lists must
        // keep the same order and length.
        static constexpr std::uint8_t codes[] = {show_cmd::kHidden, show_cmd::kNormal,
                                                 show_cmd::kMaximized,
                                                 show_cmd::kMinimizedNoActivate};
        int i = KeywordIndex(words, value);
        if (i < 0) Fail("Unknown ShowCmd type " + Quoted(script::UpperCase(script::Trim(value))));
        showCmd = codes[i];
      }
      return;
    }
    case apVerb:
      if (!IsKind(a, ActionKind::ShellExecute)) invalid();
      static_cast<TCvShellExecuteAction*>(a)->Verb = value;
      return;
    case apActions:
      if (!IsKind(a, ActionKind::Multi)) invalid();
      // Reads the named section at once, which leads back through HandleActionLine to this
      // function for deeper lists. ReadNested ends a loop by refusing a section that is already
      // being read, and it limits the depth.
      ReadMultiActionSection(*static_cast<TCvMultiAction*>(a), value);
      return;
    case apServiceAction: {
      if (!IsKind(a, ActionKind::Service)) invalid();
      static constexpr std::string_view words[] = {"STARTRESUME", "PAUSE", "STOP", "RESTART"};
      int i = KeywordIndex(words, value);
      if (i < 0) Fail("Unknown service action " + Quoted(script::UpperCase(script::Trim(value))));
      // The word's position becomes the enum value directly, RESTART being 3, so the words must
      // stay in the order of TServiceAction.
      static_cast<TCvServiceAction*>(a)->Action = static_cast<TServiceAction>(i);
      return;
    }
    // Takes every parameter without a case above, all of them for HTML windows. One newly added to
    // the table lands here too: other action types refuse it, while an HTML window ignores it
    // until it gets a case of its own.
    default: {
      if (!IsKind(a, ActionKind::HtmlWindow)) invalid();
      auto* html = static_cast<TCvHtmlWindowAction*>(a);
      switch (parameter) {
        case apSrc:
          html->Src = value;
          break;
        case apHeader:
          html->Header = value;
          break;
        case apHtmlWindowFlags:
          html->HtmlWindowFlags |= ParseFlags(value, kHtmlWindowFlags, name);
          break;
        case apHeight:
          html->Height = ExpectInteger(value, name);
          break;
        case apWidth:
          html->Width = ExpectInteger(value, name);
          break;
        case apLeft:
          html->Left = ExpectInteger(value, name);
          break;
        case apTop:
          html->Top = ExpectInteger(value, name);
          break;
        default:
          break;
      }
      return;
    }
  }
}

// Builds one action from a line, applying its parameters in the order written. Required parameters
// are checked only after the whole line is applied, since they may stand anywhere after "Action".
// If anything throws, the half-built action is freed and the list stays as it was.
void TCvConfigReader::HandleActionLine(TCvMultiAction& multiAction, const std::string& line) {
  auto pairs = script::ResolveParameters(script::SplitParameters(line), kActionParams);
  std::unique_ptr<TCvAction> action;
  std::array<bool, apCount> seen{};
  for (const auto& [index, value] : pairs) {
    seen[static_cast<std::size_t>(index)] = true;
    ApplyActionParameter(index, value, action);
  }
  TCvAction* a = action.get();
  // The order of these checks decides which missing parameter is reported: a service action
  // lacking both names "Service" before "ServiceAction".
  if (IsKind(a, ActionKind::Service) && !seen[apService]) FailParameterExpected("Service");
  if (IsRunOrShell(a) && !seen[apFileName]) FailParameterExpected("FileName");
  // Reached without an action when the line gave no parameters at all; the dereference below
  // depends on this check.
  if (!a) FailParameterExpected("Action");
  if (IsKind(a, ActionKind::Multi) && !seen[apActions]) FailParameterExpected("Actions");
  if (IsKind(a, ActionKind::Service) && !seen[apServiceAction])
    FailParameterExpected("ServiceAction");
  CheckActionFlags(*a);
  multiAction.Add(std::move(action));
}

// Appends the section's actions to the list it is given. It serves both the click and startup
// sections of ReadSettings and the "Actions" parameter. A section that does not exist adds nothing
// and is no error in itself.
void TCvConfigReader::ReadMultiActionSection(TCvMultiAction& multiAction,
                                             const std::string& sectionName) {
  // Capturing the list by reference is sound because ReadNested runs the handler before it
  // returns.
  ReadNested(sectionName,
             [this, &multiAction](const std::string& l) { HandleActionLine(multiAction, l); });
}

}  // namespace corvane
