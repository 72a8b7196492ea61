/*
 * Builds one line of text from the version numbers passed in and two registry values. The registry
 * is read first, inside a try, so a failure there costs only the bracketed version and the
 * revision after the build. The name, build and edition come from the numbers alone and appear
 * whatever the registry gave.
 */
#include "shell/WindowsVersion.h"

#include <exception>

namespace corvane {

namespace {

// Empty for a pair the table does not hold; the caller then shows the numbers, so 6.4 becomes
// "Unknown OS (6.4)".
std::string WindowsName(const OsVersion& os) {
  switch (os.major) {
    case 3:
    case 4:
      return "Windows NT";
    case 5:
      if (os.minor == 0) return "Windows 2000";
      if (os.minor == 1) return "Windows XP";
      if (os.minor == 2) return "Windows 2003";
      return {};
    case 6:
      if (os.minor == 0) return "Windows Vista";
      if (os.minor == 1) return "Windows 7";
      if (os.minor == 2) return "Windows 8";
      if (os.minor == 3) return "Windows 8.1";
      return {};
    case 10:
      // Both report major 10, so the build decides: 19045 is Windows 10, 22000 already Windows 11.
      return os.build < 22000 ? "Windows 10" : "Windows 11";
    default:
      return {};
  }
}

}  // namespace

std::string WindowsVersionText(const OsVersion& os, platform::Registry& registry) {
  std::string displayVersion;
  std::uint32_t ubr = 0;
  try {
    auto key = registry.OpenKey(platform::RegistryHive::LocalMachine,
                                "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", false);
    if (key) {
      displayVersion = key->ReadString("DisplayVersion").value_or("");
      ubr = key->ReadDWord("UBR").value_or(0);
    }
  } catch (const std::exception&) {
    // A key we may not open tells us nothing: the text goes without these parts.
  }

  std::string name = WindowsName(os);
  if (name.empty())
    name = "Unknown OS (" + std::to_string(os.major) + "." + std::to_string(os.minor) + ")";
  std::string text = name;
  if (!displayVersion.empty()) text += " [Version: " + displayVersion + "]";
  text += " [Build: " + std::to_string(os.build);
  if (ubr != 0) text += "." + std::to_string(ubr);
  text += "]";
  text += os.is64Bit ? " 64 Bits Edition" : " 32 Bits Edition";
  return text;
}

}  // namespace corvane
