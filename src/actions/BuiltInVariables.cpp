/*
 * Gathers names and values from the environment, the known folders and the given version into a
 * fixed table, then appends one built-in variable per row, in table order, leaving variables
 * already in the list untouched.
 */
#include "actions/BuiltInVariables.h"

#include "core/CommonFunctions.h"

namespace corvane {

void LoadBuiltInVariables(VariableList& variables, const platform::Environment& environment,
                          const platform::KnownFolders& folders, const std::string& fileVersion) {
  struct Row {
    const char* name;
    std::string value;
    bool isPath;
  };
  const Row rows[] = {
      {"CorvanePath", FolderOfPath(environment.ExecutablePath()), true},
      {"Windows", folders.WindowsFolder(), true},
      {"System", folders.SystemFolder(), true},
      {"SysDrive", folders.SystemDrive(), true},
      {"ProgramFiles", folders.ProgramFilesFolder(), true},
      {"CommonFiles", folders.CommonFilesFolder(), true},
      {"Cmd", folders.CommandInterpreter(), false},
      {"Temp", folders.TempFolder(), true},
      {"CorvaneVersionBuild", fileVersion, true},
      {"CorvaneModeBuild", "64 Bits", true},
      {"CorvaneTypeModeBuild", "Release", true},
  };
  for (const auto& row : rows) {
    auto variable = std::make_unique<TVariable>();
    variable->Name = row.name;
    variable->Kind = VariableKind::BuiltIn;
    variable->SetValue(row.value);
    // Adds the path flag without clearing flags already set. Cmd is the one row that goes without
    // it; the version and mode texts carry it like the folders.
    if (row.isPath) variable->Flags |= vfIsPath;
    variables.push_back(std::move(variable));
  }
}

}  // namespace corvane
