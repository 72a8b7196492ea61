#pragma once
// The checker's --dump: what a read of a menu script built, as JSON, with values as the model
// holds them (variable references are not expanded further).
#include <ostream>
#include <string>

#include "script/ScriptLoad.h"

namespace corvane::check {

std::string DumpScriptModel(const ScriptModel& model);
// The same text written to `out` as it is made, so a large dump is never held whole.
void DumpScriptModel(const ScriptModel& model, std::ostream& out);

}  // namespace corvane::check
