/*
 * Holds the checks that section handlers run on the pieces of a line: flag words, keywords and
 * integers become bits, indexes or numbers. Bad flags and integers throw through Fail without a
 * line number, while DirectiveLine is given the number and puts it on its own errors. The
 * functions keep no state; the record of directives already used belongs to the caller.
 */
#include "script/ReaderSupport.h"

#include <algorithm>

#include "script/EParseError.h"
#include "script/ScriptText.h"

namespace corvane::reader {

[[noreturn]] void FailParameterExpected(std::string_view name) {
  Fail("Parameter " + Quoted(name) + " expected");
}

// An empty value gives 0, and a repeated word just sets the same bit again.
std::uint32_t ParseFlags(const std::string& value, std::span<const FlagWord> words,
                         std::string_view parameter) {
  std::uint32_t bits = 0;
  for (const auto& word : script::SplitWords(value)) {
    auto it = std::find_if(words.begin(), words.end(),
                           [&](const FlagWord& f) { return script::SameText(f.word, word); });
    if (it == words.end()) Fail("Parameter " + Quoted(parameter) + " includes an unknown flag");
    bits |= it->bit;
  }
  return bits;
}

// Only the value is upper-cased, so a lower-case table entry could never match.
int KeywordIndex(std::span<const std::string_view> table, const std::string& value) {
  std::string word = script::UpperCase(script::Trim(value));
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == word) return static_cast<int>(i);
  return -1;
}

std::int32_t ExpectInteger(const std::string& value, std::string_view name) {
  auto n = script::ParseInteger(value);
  if (!n) Fail("Integer expected on parameter " + Quoted(name));
  return *n;
}

void DirectiveLine(const std::string& line, std::string_view label,
                   std::span<const std::string_view> names, std::span<std::int32_t> seen,
                   std::int32_t lineNumber,
                   const std::function<void(int, const std::string&)>& apply) {
  std::string key, value;
  script::SplitNameValue(line, key, value);
  if (key.empty()) return;
  int index = -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (script::SameText(names[i], key)) {
      index = static_cast<int>(i);
      break;
    }
  if (index < 0)
    throw EParseError("Unrecognized [" + std::string(label) + "] section directive " + Quoted(key),
                      lineNumber);
  auto& entry = seen[static_cast<std::size_t>(index)];
  if (entry != 0)
    throw EParseError(
        "[" + std::string(label) + "] section directive " + Quoted(key) + " already specified",
        lineNumber);
  // Recorded before apply runs, so the entry stays set even when apply throws.
  entry = lineNumber;
  apply(index, value);
}

void CheckActionFlags(const TCvAction& action) {
  // Only a program run or a service request leaves something to wait for.
  if (action.Kind() == ActionKind::Run || action.Kind() == ActionKind::Service) return;
  if (action.Flags & afWaitUntilTerminated)
    Fail("The \"waituntilterminated\" flag is invalid in combination with this type of action");
  if (action.Flags & afWaitUntilIdle)
    Fail("The \"waituntilidle\" flag is invalid in combination with this type of action");
}

bool IsRunOrShell(const TCvAction* action) {
  return action &&
         (action->Kind() == ActionKind::Run || action->Kind() == ActionKind::ShellExecute);
}

bool IsKind(const TCvAction* action, ActionKind kind) { return action && action->Kind() == kind; }

}  // namespace corvane::reader
