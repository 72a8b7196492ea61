#pragma once
// A box that says what failed and why: the fixed text, then the reason the system (or the
// scheduler) gave, on a line of its own. The break is "\n", the one both message boxes and task
// dialogs honour; a task dialog runs a lone "\r" into the next word.
#include <string>
#include <string_view>

namespace corvane::text {

inline std::string WithReason(std::string_view text, std::string_view reason) {
  std::string joined(text);
  joined += '\n';
  joined += reason;
  return joined;
}

}  // namespace corvane::text
