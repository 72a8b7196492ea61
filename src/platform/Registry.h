#pragma once
// The registry as the program needs it: keys under a hive, text and 32-bit values.
// Names and texts are UTF-8; the Win32 side converts at the call.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

enum class RegistryHive { CurrentUser, LocalMachine, ClassesRoot, Users, CurrentConfig };

enum class RegistryValueKind { String, ExpandString, DWord, Other };

struct RegistryValue {
  RegistryValueKind kind = RegistryValueKind::String;
  std::string text;          // String / ExpandString (unexpanded)
  std::uint32_t number = 0;  // DWord
};

// A value as stored: its type code (REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4,
// REG_MULTI_SZ = 7, REG_QWORD = 11, …) and its bytes (texts in UTF-16LE with their NULs).
struct RawRegistryValue {
  std::uint32_t type = 0;
  std::string bytes;
  bool operator==(const RawRegistryValue&) const = default;
};

// An open key; closing happens when the object goes.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // nullopt when the value does not exist.
  virtual std::optional<RegistryValue> ReadValue(const std::string& name) const = 0;
  // The text of a String or ExpandString value (unexpanded); nullopt when missing or of another
  // kind.
  std::optional<std::string> ReadString(const std::string& name) const;
  // A DWord value; nullopt when missing or of another kind.
  std::optional<std::uint32_t> ReadDWord(const std::string& name) const;

  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteExpandString(const std::string& name, const std::string& value) = 0;
  virtual void WriteDWord(const std::string& name, std::uint32_t value) = 0;

  // Any value with its type and bytes, for copies that must keep every type exactly.
  virtual std::optional<RawRegistryValue> ReadRaw(const std::string& name) const = 0;
  virtual void WriteRaw(const std::string& name, const RawRegistryValue& value) = 0;

  virtual std::vector<std::string> SubKeyNames() const = 0;
  virtual std::vector<std::string> ValueNames() const = 0;
  // Deleting a value that does not exist is not an error.
  virtual void DeleteValue(const std::string& name) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // nullptr when the key does not exist; other failures (access denied …) throw EOSError.
  virtual std::unique_ptr<RegistryKey> OpenKey(RegistryHive hive, const std::string& path,
                                               bool writable) = 0;
  // Opens the key for writing, creating it and its missing parents.
  virtual std::unique_ptr<RegistryKey> CreateKey(RegistryHive hive, const std::string& path) = 0;
  // Deletes the key with all its subkeys and values; a missing key is not an error.
  virtual void DeleteKey(RegistryHive hive, const std::string& path) = 0;
};

// The machine's registry (Win32), or on the host one that has no keys at all.
std::unique_ptr<Registry> CreateSystemRegistry();

// A string or expandable string value as stored (references not expanded); nullopt when the
// value is missing, of another type or cannot be read.
std::optional<std::string> RegistryStringValue(const RegistryKey& key, const std::string& name);

}  // namespace corvane::platform
