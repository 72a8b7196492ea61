#include "autostart/RegistryExport.h"

#include <cstdio>

#include "core/Exceptions.h"
#include "core/TextFile.h"

namespace corvane::autostart {

namespace {

// Expandable strings go out as hex(2), as the registry editor writes them: the importer reads a
// quoted text as a plain string.
constexpr std::uint32_t kString = 1, kBinary = 3, kDWord = 4;

const char* RootName(platform::RegistryHive hive) {
  switch (hive) {
    case platform::RegistryHive::CurrentUser:
      return "HKEY_CURRENT_USER";
    case platform::RegistryHive::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case platform::RegistryHive::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case platform::RegistryHive::Users:
      return "HKEY_USERS";
    case platform::RegistryHive::CurrentConfig:
      return "HKEY_CURRENT_CONFIG";
  }
  return "HKEY_CURRENT_USER";
}

// Backslashes and double quotes escaped, as the importer reads quoted texts.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A text value that reads back the same as a quoted string: stored with exactly one final NUL
// and holding no NUL, CR or LF of its own (those go out as hex, which keeps every byte).
bool PlainText(const platform::RawRegistryValue& value, std::string& text) {
  const std::string& bytes = value.bytes;
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
  if (bytes[bytes.size() - 1] != '\0' || bytes[bytes.size() - 2] != '\0') return false;
  text = Utf16LeToUtf8(std::string_view(bytes).substr(0, bytes.size() - 2));
  return text.find_first_of(std::string("\0\r\n", 3)) == std::string::npos;
}

// A name as the refusal shows it: its line breaks visible instead of breaking the message.
std::string Shown(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// The file format has no escape for a line break in a name, nor for "]" in a key line; such a
// name would end its line early and the rest would be read as lines of its own (another key, in
// any hive, that an elevated import then writes). The backup is refused instead.
void CheckKeyName(const std::string& keyLine) {
  if (keyLine.find_first_of("\r\n]") != std::string::npos)
    throw EFileError("The key \"" + Shown(keyLine) +
                     "\" cannot be written to a registry file: its name holds a line break or "
                     "\"]\".");
}

void CheckValueName(const std::string& keyLine, const std::string& name) {
  if (name.find_first_of("\r\n") != std::string::npos)
    throw EFileError("The value \"" + Shown(name) + "\" of the key \"" + Shown(keyLine) +
                     "\" cannot be written to a registry file: its name holds a line break.");
}

void HexLines(std::vector<std::string>& lines, std::string head, const std::string& bytes) {
  std::string line = std::move(head);
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[k]));
    line += hex;
    if (k + 1 == bytes.size()) break;
    line += ',';
    if (k > 0 && k % 25 == 0) {
      lines.push_back(line + "\\");
      line = "  ";
    }
  }
  lines.push_back(line);
}

void KeyBlock(std::vector<std::string>& lines, platform::Registry& registry,
              platform::RegistryHive hive, const std::string& path) {
  const std::string keyLine = std::string(RootName(hive)) + "\\" + path;
  CheckKeyName(keyLine);
  lines.emplace_back();
  lines.push_back("[" + keyLine + "]");
  std::unique_ptr<platform::RegistryKey> key;
  try {
    key = registry.OpenKey(hive, path, false);
  } catch (const std::exception&) {
    // A key that cannot be read is listed without its values.
  }
  if (!key) return;
  for (const std::string& name : key->ValueNames())
    if (const auto value = key->ReadRaw(name)) {
      CheckValueName(keyLine, name);
      const auto valueLines = RegistryValueLines(name, *value);
      lines.insert(lines.end(), valueLines.begin(), valueLines.end());
    }
  const std::vector<std::string> subKeys = key->SubKeyNames();
  key.reset();
  for (const std::string& sub : subKeys) KeyBlock(lines, registry, hive, path + "\\" + sub);
}

}  // namespace

std::vector<std::string> RegistryValueLines(const std::string& name,
                                            const platform::RawRegistryValue& value) {
  const std::string head = (name.empty() ? std::string("@") : Quoted(name)) + "=";
  std::string text;
  if (value.type == kString && PlainText(value, text)) return {head + Quoted(text)};
  if (value.type == kDWord && value.bytes.size() == 4) {
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i)
      number = (number << 8) | static_cast<unsigned char>(value.bytes[static_cast<std::size_t>(i)]);
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", number);
    return {head + "dword:" + digits};
  }
  std::vector<std::string> lines;
  if (value.type == kBinary) {
    HexLines(lines, head + "hex:", value.bytes);
  } else {
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    HexLines(lines, head + type, value.bytes);
  }
  return lines;
}

std::vector<std::string> RegistryExportLines(platform::Registry& registry,
                                             platform::RegistryHive hive, std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  while (!path.empty() && path.front() == '\\') path.erase(path.begin());
  std::vector<std::string> lines{"Windows Registry Editor Version 5.00"};
  KeyBlock(lines, registry, hive, path);
  return lines;
}

void ExportRegistryKey(platform::Registry& registry, platform::RegistryHive hive,
                       const std::string& path, const std::string& fileName) {
  WriteTextFile(fileName, RegistryExportLines(registry, hive, path), TextEncoding::Utf16LE);
}

std::string DefaultBackupName(const std::string& exeBaseName, int year, int month, int day,
                              int hour, int minute, int second) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", year % 10000, month % 100,
                day % 100, hour % 100, minute % 100, second % 100);
  return exeBaseName + "64_" + stamp + ".reg";
}

}  // namespace corvane::autostart
