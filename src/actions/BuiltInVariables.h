#pragma once
// The eleven variables every script can use, put at the head of the variable list before the
// script is read: the program's folder, the Windows folders, the temporary folder, the version.
#include <string>

#include "actions/Variables.h"
#include "platform/Environment.h"
#include "platform/KnownFolders.h"

namespace corvane {

// Appends CorvanePath, Windows, System, SysDrive, ProgramFiles, CommonFiles, Cmd, Temp,
// CorvaneVersionBuild, CorvaneModeBuild and CorvaneTypeModeBuild, in that order.
void LoadBuiltInVariables(VariableList& variables, const platform::Environment& environment,
                          const platform::KnownFolders& folders, const std::string& fileVersion);

}  // namespace corvane
