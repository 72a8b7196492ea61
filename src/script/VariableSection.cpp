// [Variables]: one variable per line, read from its source as the line is read, so later lines
// can refer to it.
#include <algorithm>
#include <optional>

#include "core/Abort.h"
#include "core/CommandLine.h"
#include "script/ConfigReader.h"
#include "script/ReaderSupport.h"
#include "script/ScriptText.h"

namespace corvane {

using namespace reader;
using script::ParameterDef;

namespace {

// These values are positions in kVariableParams, since ResolveParameters returns table indexes.
// Both lists have to keep the same order.
enum VariableParam {
  vpName,
  vpType,
  vpFlags,
  vpValue,
  vpRoot,
  vpKey,
  vpValueName,
  vpEnvName,
  vpParamName,
  vpDefaultValue,
  vpPromptCaption,
  vpPromptText
};
constexpr ParameterDef kVariableParams[] = {{"Name", true},   {"Type"},          {"Flags"},
                                            {"Value"},        {"Root"},          {"Key"},
                                            {"ValueName"},    {"EnvName"},       {"ParamName"},
                                            {"DefaultValue"}, {"PromptCaption"}, {"PromptText"}};

// The kinds a script can declare; the built-in variables are the program's own.
constexpr VariableKind kDeclaredKinds[] = {VariableKind::Static, VariableKind::Registry,
                                           VariableKind::Environment, VariableKind::CommandLine,
                                           VariableKind::Prompt};

// The upper-cased word is compared exactly, so a kind matches only if VariableKindName gives its
// name in upper case. Kinds outside kDeclaredKinds count as unknown even when they have a name.
std::optional<VariableKind> FindDeclaredKind(const std::string& value) {
  const std::string word = script::UpperCase(script::Trim(value));
  for (VariableKind kind : kDeclaredKinds)
    if (VariableKindName(kind) == word) return kind;
  return std::nullopt;
}

// Whether a parameter belongs to the line of a variable of this kind.
bool ParameterFits(int parameter, VariableKind kind) {
  switch (parameter) {
    case vpValue:
      return kind == VariableKind::Static;
    case vpRoot:
    case vpKey:
    case vpValueName:
      return kind == VariableKind::Registry;
    case vpEnvName:
      return kind == VariableKind::Environment;
    case vpParamName:
      return kind == VariableKind::CommandLine;
    case vpDefaultValue:
      // The declared kinds other than Static look their value up or ask for it, so a default makes
      // sense for them.
      return kind != VariableKind::Static;
    case vpPromptCaption:
    case vpPromptText:
      return kind == VariableKind::Prompt;
    default:
      return true;
  }
}

constexpr FlagWord kVariableFlags[] = {{"ispath", vfIsPath}};

}  // namespace

// Works in two passes. The loop takes the parameters in written order, creates the variable at
// Type and gathers the rest; registry, environment and command-line values are fetched only after
// it, when the whole line is known.
void TCvConfigReader::HandleVariableLine(const std::string& line) {
  auto pairs = script::ResolveParameters(script::SplitParameters(line), kVariableParams);
  std::unique_ptr<TVariableBase> variable;
  std::string root, key, valueName, envName, paramName, defaultValue;
  // Expansion sees the variables in the list so far. The new one is added at the very end, so it
  // cannot refer to itself.
  auto expand = [this](const std::string& text) { return ExpandVariables(text, *Variables); };

  for (const auto& [index, value] : pairs) {
    if (index == vpType) {
      const std::optional<VariableKind> kind = FindDeclaredKind(value);
      if (!kind) Fail("Unknown variable type " + Quoted(script::UpperCase(script::Trim(value))));
      // A prompt variable needs its own class for the caption, text and handler. Kind is not
      // assigned in this branch, yet the checks below rely on it reading Prompt.
      if (*kind == VariableKind::Prompt) {
        auto prompt = std::make_unique<TPromptVariable>();
        prompt->Prompt = Prompt;
        variable = std::move(prompt);
      } else {
        variable = std::make_unique<TVariable>();
        variable->Kind = *kind;
      }
      continue;
    }
    // ParameterFits needs the kind, and several values are stored straight into the object. A line
    // that starts with Name and gives Type second is therefore refused.
    if (!variable) Fail("You have to specify the variable's type first");
    if (!ParameterFits(index, variable->Kind))
      Fail("The " + Quoted(kVariableParams[index].name) +
           " parameter is invalid in combination with this type of variable");
    // Null for the other kinds. The caption and text cases use it unchecked because ParameterFits
    // lets them through for prompts alone, while DefaultValue also reaches this point for other
    // kinds and has to test it.
    auto* prompt = dynamic_cast<TPromptVariable*>(variable.get());
    switch (index) {
      case vpName:
        variable->Name = value;
        break;
      case vpFlags:
        variable->Flags = static_cast<TVariableFlags>(
            variable->Flags | ParseFlags(value, kVariableFlags, kVariableParams[vpFlags].name));
        break;
      case vpValue:
        variable->SetValue(expand(value));
        break;
      case vpRoot:
        // The root is kept as written, without expansion, and checked only once the loop is done.
        root = value;
        break;
      case vpKey:
        key = expand(value);
        break;
      case vpValueName:
        valueName = expand(value);
        break;
      case vpEnvName:
        envName = expand(value);
        break;
      case vpParamName:
        paramName = expand(value);
        break;
      case vpDefaultValue:
        // Kept in a local as well, because the handler at the end uses it when a lookup fails.
        defaultValue = expand(value);
        if (prompt) prompt->DefaultValue = defaultValue;
        break;
      case vpPromptCaption:
        prompt->Caption = expand(value);
        break;
      case vpPromptText:
        prompt->Text = expand(value);
        break;
      default:
        break;
    }
  }
  if (!variable) return;  // nothing on the line but separators

  const VariableKind kind = variable->Kind;
  // Static and prompt variables already received their values in the loop.
  if (kind == VariableKind::Registry || kind == VariableKind::Environment ||
      kind == VariableKind::CommandLine) {
    try {
      if (kind == VariableKind::Registry) {
        // The hive table is matched exactly, hence the upper-casing. A line without Root leaves
        // the word empty and fails the same way as an unknown root.
        std::string word = script::UpperCase(script::Trim(root));
        static constexpr std::pair<std::string_view, platform::RegistryHive> hives[] = {
            {"HKCR", platform::RegistryHive::ClassesRoot},
            {"HKCU", platform::RegistryHive::CurrentUser},
            {"HKLM", platform::RegistryHive::LocalMachine},
            {"HKU", platform::RegistryHive::Users},
            {"HKCC", platform::RegistryHive::CurrentConfig}};
        auto it = std::find_if(std::begin(hives), std::end(hives),
                               [&](const auto& h) { return h.first == word; });
        if (it == std::end(hives)) Fail("Invalid registry root " + Quoted(word));
        std::unique_ptr<platform::RegistryKey> opened;
        // An exception from the open is dropped here so that it and a null result end in the same
        // message, which names the full key.
        try {
          opened = Registry->OpenKey(it->second, key, false);
        } catch (const std::exception&) {
        }
        if (!opened) Fail("Could not open registry key " + Quoted(word + "\\" + key));
        std::optional<platform::RegistryValue> stored;
        try {
          stored = opened->ReadValue(valueName);
        } catch (const std::exception&) {
        }
        // Text is stored as read and a DWORD as decimal digits, so the number 16 becomes the text
        // 16. Other value kinds count as a failed query, as does a missing value.
        if (stored && (stored->kind == platform::RegistryValueKind::String ||
                       stored->kind == platform::RegistryValueKind::ExpandString))
          variable->SetValue(stored->text);
        else if (stored && stored->kind == platform::RegistryValueKind::DWord)
          variable->SetValue(std::to_string(stored->number));
        else
          Fail("Could not query registry value " + Quoted(word + "\\" + key + "\\" + valueName));
      } else if (kind == VariableKind::Environment) {
        variable->SetValue(Environment->Variable(envName).value_or(""));
      } else {
        // A ParamName of port makes the search text -port= here. An empty answer is treated as a
        // missing parameter.
        std::string switchValue =
            GetSwitchValue(Environment->Arguments(), "-" + paramName + "=", "");
        if (switchValue.empty()) Fail("Command-line parameter " + Quoted(paramName) + " not found");
        variable->SetValue(switchValue);
      }
    } catch (const EAbort&) {
      // An abort has to end the load and not be replaced by a default. Handlers are tried in
      // order, so this one must stay ahead of the wider one.
      throw;
    } catch (const std::exception&) {
      // An empty default counts as none, and the bare throw passes the original error on
      // unchanged. With a default given, a wrong root or missing key raises no error and the
      // default becomes the value.
      if (defaultValue.empty()) throw;
      variable->SetValue(defaultValue);
    }
  }
  // Reached only when nothing above threw, so a refused line adds nothing to the list, which now
  // owns the variable.
  Variables->push_back(std::move(variable));
}

}  // namespace corvane
