#pragma once
// The settings key as a registry editor file (version 5.00: UTF-16LE with a byte-order mark),
// so that importing it gives back every value with its type and data.
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace corvane::autostart {

// The lines of one value: `"name"=data`, a long hex value continued over several lines (each
// but the last ending in "\"). The name "" is the key's default value ("@").
std::vector<std::string> RegistryValueLines(const std::string& name,
                                            const platform::RawRegistryValue& value);

// The whole file's lines: the header, then the key and each subkey (depth first), each as an
// empty line, "[HKEY_…\path]" and its values. `path` may end in a backslash. A key that cannot
// be opened gives its key line without values. A key name holding a line break or "]", or a
// value name holding a line break, cannot be written in this format: EFileError naming the key.
std::vector<std::string> RegistryExportLines(platform::Registry& registry,
                                             platform::RegistryHive hive, std::string path);

// Writes the file (replaced whole or not at all). Throws EFileError when it cannot be written.
void ExportRegistryKey(platform::Registry& registry, platform::RegistryHive hive,
                       const std::string& path, const std::string& fileName);

// The default backup file name: "<exe base name>64_yyyymmdd-hhnnss.reg".
std::string DefaultBackupName(const std::string& exeBaseName, int year, int month, int day,
                              int hour, int minute, int second);

}  // namespace corvane::autostart
