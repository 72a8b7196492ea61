#pragma once
// The checker's --dump: what a read of a menu script built, as JSON, with values as the model
// holds them (variable references are not expanded further).
#include <string>

#include "script/ScriptLoad.h"

namespace corvane::check {

std::string DumpScriptModel(const ScriptModel& model);

}  // namespace corvane::check
