#include "actions/Variables.h"

#include "core/Abort.h"
#include "core/AsciiText.h"

namespace corvane {

std::string_view VariableKindName(VariableKind kind) {
  switch (kind) {
    case VariableKind::BuiltIn:
      return "BUILTIN";
    case VariableKind::Static:
      return "STATIC";
    case VariableKind::Registry:
      return "REGISTRY";
    case VariableKind::Environment:
      return "ENVIRONMENT";
    case VariableKind::CommandLine:
      return "COMMANDLINE";
    case VariableKind::Prompt:
      return "PROMPT";
  }
  return "?";
}

std::string TPromptVariable::GetValue() const {
  if (!Prompt) return DefaultValue;
  auto answer = Prompt(PromptRequest{Caption, Text, Name, DefaultValue});
  if (!answer) throw EAbort();
  return *answer;
}

void TPromptVariable::SetValue(const std::string&) {
  throw EInvalidOperation("Cannot set the value of a \"Prompt\" variable");
}

namespace {
// Values that refer to earlier variables can double at every line of a script; this keeps a
// hostile script from exhausting memory.
constexpr std::size_t kMaxExpandedLength = 1 << 20;
}  // namespace

std::string ExpandVariables(const std::string& text, const VariableList& variables) {
  if (text.empty()) return {};
  std::string result = text;
  for (const auto& variable : variables) {
    if (variable->Name.empty()) continue;
    std::string reference = variable->Name;
    if (reference.front() != '%') reference.insert(reference.begin(), '%');
    if (reference.back() != '%') reference += '%';
    if (variable->Flags & vfIsPath) {
      // A folder value that ends in a backslash would double the backslash that the script
      // writes after the reference.
      std::string value = variable->GetValue();
      if (!value.empty() && value.back() == '\\')
        result = text::ReplaceTextAll(result, reference + "\\", reference);
    }
    if (result.find(reference) != std::string::npos) {
      auto expanded =
          text::ReplaceTextAllWithin(result, reference, variable->GetValue(), kMaxExpandedLength);
      if (!expanded) throw Exception("The text grows too long when its variables are expanded");
      result = std::move(*expanded);
    }
  }
  return text::ReplaceTextAll(result, "%%", "%");
}

}  // namespace corvane
