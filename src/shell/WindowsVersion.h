#pragma once
// The Windows version text the program writes into its INI file and shows in the settings
// dialog, for example "Windows 11 [Version: 23H2] [Build: 22631.4037] 64 Bits Edition".
#include <cstdint>
#include <string>

#include "platform/Registry.h"
#include "platform/SystemInfo.h"

namespace corvane {

using platform::OsVersion;

// The name comes from the version numbers; DisplayVersion and UBR come from
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion and count as absent when that key cannot
// be opened.
std::string WindowsVersionText(const OsVersion& os, platform::Registry& registry);

}  // namespace corvane
