#include "autostart/SettingsBackup.h"

#include <filesystem>
#include <system_error>

#include "autostart/RegistryExport.h"
#include "core/Exceptions.h"
#include "core/ReasonText.h"
#include "core/TextFile.h"

namespace corvane::autostart {

namespace {

// The folder is made before a dialog opens in it; a folder that cannot be made is left to the
// dialog, which then opens elsewhere.
void EnsureFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(PathFromUtf8(folder), ignored);
}

}  // namespace

BackupOutcome BackupSettings(const BackupSeams& seams) {
  EnsureFolder(seams.folder);
  const auto file = seams.chooseSaveFile(seams.folder, seams.defaultName);
  if (!file) return {"Exiting Backup."};
  try {
    // The key exists once the program has run; creating it keeps a first backup from failing.
    seams.registry->CreateKey(platform::RegistryHive::CurrentUser, seams.settingsKey);
    ExportRegistryKey(*seams.registry, platform::RegistryHive::CurrentUser,
                      "\\" + seams.settingsKey + "\\", *file);
  } catch (const std::exception& e) {
    return {text::WithReason("Could not save the backup \"" + *file + "\".", e.what()), true};
  }
  return {"Save : \r" + *file + "\r" + "Successfully."};
}

BackupOutcome RestoreSettings(const BackupSeams& seams) {
  EnsureFolder(seams.folder);
  const auto file = seams.chooseOpenFile(seams.folder);
  if (!file) return {"Exiting the Restore Backup."};
  // Past the dialog the settings window closes, whatever happens: the registry editor's import
  // would change what the window shows.
  if (file->empty()) return {"You have not selected any file", false, true};
  try {
    seams.startRegistryEditor(*file);
  } catch (const EOSError& e) {
    // The registry editor asks for administrator rights; a "no" there is the user's answer,
    // not a fault, and the file was not imported.
    if (e.ErrorCode() == kElevationDeclined)
      return {
          "The backup was not restored: Windows asked for administrator rights for the "
          "registry editor and the request was declined.",
          false, true};
    return {e.what(), true, true};
  } catch (const std::exception& e) {
    return {e.what(), true, true};
  }
  return {{}, false, true};
}

}  // namespace corvane::autostart
