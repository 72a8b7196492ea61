#pragma once
// What the reader's section files share: the failure forms, the value checks and flag words of
// the line grammars, and the action parameter codes that menu lines reuse for their actions.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "actions/Actions.h"
#include "core/Exceptions.h"

namespace corvane::reader {

inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A fault of the line being read. The scan that handed the line over reports it as an
// EParseError at the line it is on, so the handlers need not carry line numbers.
[[noreturn]] inline void Fail(const std::string& message) { throw Exception(message); }
[[noreturn]] void FailParameterExpected(std::string_view name);

struct FlagWord {
  std::string_view word;
  std::uint32_t bit;
};
// The bits of the space-separated words of `value`, each looked up in `words` (any case).
std::uint32_t ParseFlags(const std::string& value, std::span<const FlagWord> words,
                         std::string_view parameter);
// Index of the trimmed value in an upper-case table, -1 when absent.
int KeywordIndex(std::span<const std::string_view> table, const std::string& value);
std::int32_t ExpectInteger(const std::string& value, std::string_view name);

// Handles a directive line: looks the key up, refuses a second setting, then applies it.
void DirectiveLine(const std::string& line, std::string_view label,
                   std::span<const std::string_view> names, std::span<std::int32_t> seen,
                   std::int32_t lineNumber,
                   const std::function<void(int, const std::string&)>& apply);

// Action lines; menu lines reuse these codes for their action parameters.
enum ActionParam {
  apAction,
  apFileName,
  apParameters,
  apWorkingDir,
  apShowCmd,
  apVerb,
  apActions,
  apService,
  apServiceAction,
  apFlags,
  apSrc,
  apHeader,
  apHtmlWindowFlags,
  apHeight,
  apWidth,
  apLeft,
  apTop,
  apCount
};

bool IsKind(const TCvAction* action, ActionKind kind);
bool IsRunOrShell(const TCvAction* action);
// Refuses the wait flags on actions that have nothing to wait for.
void CheckActionFlags(const TCvAction& action);

}  // namespace corvane::reader
