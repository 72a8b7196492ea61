#pragma once
// Script variables: named texts that other values refer to as "%name%".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum TVariableFlag : std::uint8_t { vfIsPath = 1 };
using TVariableFlags = std::uint8_t;

// Where a variable's value came from; kept so a dump of the script can say it.
enum class VariableKind { BuiltIn, Static, Registry, Environment, CommandLine, Prompt };
// The kind's type word: "STATIC", "REGISTRY", "ENVIRONMENT", "COMMANDLINE" and "PROMPT" as scripts
// declare them, "BUILTIN" for the program's own.
std::string_view VariableKindName(VariableKind kind);

class TVariableBase {
 public:
  virtual ~TVariableBase() = default;
  std::string Name;
  TVariableFlags Flags = 0;
  VariableKind Kind = VariableKind::Static;

  // A prompt variable asks here; it throws EAbort when the user cancels.
  virtual std::string GetValue() const = 0;
  virtual void SetValue(const std::string& value) = 0;
  // What the object holds without asking anyone: the value, or a prompt's default text.
  virtual std::string StoredValue() const = 0;
};

class TVariable : public TVariableBase {
 public:
  std::string GetValue() const override { return FValue; }
  void SetValue(const std::string& value) override { FValue = value; }
  std::string StoredValue() const override { return FValue; }

 private:
  std::string FValue;
};

// What the input prompt is shown with.
struct PromptRequest {
  std::string caption, text, name, defaultValue;
  bool masked = false;  // a password: the field shows "*" for each character
};
// Answers a prompt: the typed text, or nullopt when the user cancels. The dialog itself lives
// in the user-interface layer; without a handler the default value is the answer.
using PromptHandler = std::function<std::optional<std::string>(const PromptRequest&)>;

class TPromptVariable : public TVariableBase {
 public:
  std::string Text, Caption, DefaultValue;
  PromptHandler Prompt;

  TPromptVariable() { Kind = VariableKind::Prompt; }
  std::string GetValue() const override;
  [[noreturn]] void SetValue(const std::string& value) override;
  std::string StoredValue() const override { return DefaultValue; }
};

using VariableList = std::vector<std::unique_ptr<TVariableBase>>;

// Replaces every "%name%" of the list's variables, in list order, then "%%" with "%".
std::string ExpandVariables(const std::string& text, const VariableList& variables);

}  // namespace corvane
