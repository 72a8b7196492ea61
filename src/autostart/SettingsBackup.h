#pragma once
// "Backup Registry" and "Restore Backup" of the options page: the settings key written to a
// registry editor file in the backup folder, and a chosen file handed to the registry editor.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Registry.h"

namespace corvane::autostart {

inline constexpr std::uint32_t kElevationDeclined = 1223;  // ERROR_CANCELLED

struct BackupSeams {
  platform::Registry* registry = nullptr;
  std::string settingsKey;  // Software\<exe base name>64
  std::string folder;       // the BckReg folder, beside the program INI file
  std::string defaultName;  // DefaultBackupName of now
  // The file dialogs: the chosen path, nothing when the user cancels.
  std::function<std::optional<std::string>(const std::string& folder,
                                           const std::string& defaultName)>
      chooseSaveFile;
  std::function<std::optional<std::string>(const std::string& folder)> chooseOpenFile;
  // Starts the registry editor with the file as its one parameter, through the shell (the
  // editor needs elevation, and the shell asks for it); throws EOSError with the system's code
  // and reason, kElevationDeclined when the user refused the prompt.
  std::function<void(const std::string& file)> startRegistryEditor;
};

struct BackupOutcome {
  std::string text;
  bool error = false;
  bool closeDialog = false;  // a restore hands over to the registry editor
};

BackupOutcome BackupSettings(const BackupSeams& seams);
BackupOutcome RestoreSettings(const BackupSeams& seams);

}  // namespace corvane::autostart
