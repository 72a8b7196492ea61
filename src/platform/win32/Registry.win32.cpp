/*
 * Reads, writes, lists and deletes registry keys and values through the Unicode API, converting
 * names and text between UTF-8 and UTF-16 at the boundary. The registry object opens or creates a
 * key and hands out an object owning its handle, through which the values are then reached. A
 * missing key or value is an ordinary result, given as null, nullopt or a deletion with nothing to
 * do, while other failures are thrown. Values can be taken either decoded or as raw bytes with
 * their type.
 */
#include "platform/Registry.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {

namespace {

using win32::unique_hkey;
using win32::Utf8ToWide;
using win32::WideToUtf8;

// Longest names the registry allows, in characters, plus the terminating NUL.
constexpr DWORD kMaxKeyName = 255 + 1;
constexpr DWORD kMaxValueName = 16383 + 1;

// The returned handles are predefined by the system and need no closing, so they are not put in an
// owning type.
HKEY RootOf(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::CurrentUser:
      return HKEY_CURRENT_USER;
    case RegistryHive::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegistryHive::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegistryHive::Users:
      return HKEY_USERS;
    case RegistryHive::CurrentConfig:
      return HKEY_CURRENT_CONFIG;
  }
  // Reached only by a value outside the enumeration, such as a bad cast.
  win32::ThrowWin32Error(ERROR_INVALID_PARAMETER);
}

// Separates "not there" from real failures such as denied access. Callers test this before
// throwing.
bool IsMissing(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// String data as stored: a byte count that may be odd, may lack the terminating NUL, or may
// carry several NULs. The text ends at the first NUL or at the end of the data.
std::string TextOf(const std::vector<BYTE>& data, DWORD size) {
  // The division drops a stray odd byte: 7 bytes give 3 characters. Only size counts, since the
  // buffer is usually longer than the value.
  std::wstring wide(size / sizeof(wchar_t), L'\0');
  if (!wide.empty()) std::memcpy(wide.data(), data.data(), wide.size() * sizeof(wchar_t));
  if (auto nul = wide.find(L'\0'); nul != std::wstring::npos) wide.resize(nul);
  return WideToUtf8(wide);
}

// Works on one open key and closes it when destroyed. What it may do depends on the access the key
// was opened with: writing through a key opened read-only throws.
class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(unique_hkey key) : key_(std::move(key)) {}

  // Decodes strings and 32-bit numbers; for other types only the kind is reported. A missing value
  // gives nullopt, which keeps it distinct from an empty string.
  std::optional<RegistryValue> ReadValue(const std::string& name) const override {
    const std::wstring wideName = Utf8ToWide(name);
    std::vector<BYTE> data(256);
    DWORD type = 0;
    DWORD size = 0;
    for (;;) {
      // size is both input and output, so it has to be set to the buffer's capacity again before
      // each call.
      size = static_cast<DWORD>(data.size());
      const LSTATUS status =
          RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, data.data(), &size);
      if (status == ERROR_SUCCESS) break;
      if (IsMissing(status)) return std::nullopt;
      // The value may grow between two calls; ask again with what it needs now.
      if (status != ERROR_MORE_DATA) win32::ThrowIfWin32Error(status);
      // Takes the reported size or double the old one, whichever is larger, so the buffer grows in
      // each round. A value of 1000 bytes needs one retry, with max(1000, 512) = 1000.
      data.resize(std::max<std::size_t>(size, data.size() * 2));
    }
    RegistryValue value;
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
        value.kind = type == REG_SZ ? RegistryValueKind::String : RegistryValueKind::ExpandString;
        value.text = TextOf(data, size);
        break;
      case REG_DWORD:
        // The stored length is independent of the type, so a REG_DWORD may hold more or fewer than
        // four bytes. Such a value is reported as Other instead of being read as a number.
        if (size == sizeof(std::uint32_t)) {
          value.kind = RegistryValueKind::DWord;
          std::memcpy(&value.number, data.data(), sizeof value.number);
        } else {
          value.kind = RegistryValueKind::Other;
        }
        break;
      default:
        // Binary data, multi-strings and the rest carry no content here; ReadRaw returns their
        // bytes.
        value.kind = RegistryValueKind::Other;
        break;
    }
    return value;
  }

  void WriteString(const std::string& name, const std::string& value) override {
    WriteText(name, REG_SZ, value);
  }
  void WriteExpandString(const std::string& name, const std::string& value) override {
    WriteText(name, REG_EXPAND_SZ, value);
  }
  void WriteDWord(const std::string& name, std::uint32_t value) override {
    const DWORD data = value;
    win32::ThrowIfWin32Error(RegSetValueExW(key_.get(), Utf8ToWide(name).c_str(), 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&data), sizeof data));
  }

  // Returns the type and the bytes exactly as stored, including terminating NULs and odd lengths,
  // so that WriteRaw can put the same value back.
  std::optional<RawRegistryValue> ReadRaw(const std::string& name) const override {
    const std::wstring wideName = Utf8ToWide(name);
    std::string data(256, '\0');
    DWORD type = 0;
    for (;;) {
      DWORD size = static_cast<DWORD>(data.size());
      const LSTATUS status = RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(data.data()), &size);
      if (status == ERROR_SUCCESS) {
        // Cuts the buffer to the bytes really stored; otherwise a 4-byte value would come back
        // with 252 bytes of padding.
        data.resize(size);
        return RawRegistryValue{type, std::move(data)};
      }
      if (IsMissing(status)) return std::nullopt;
      if (status != ERROR_MORE_DATA) win32::ThrowIfWin32Error(status);
      data.resize(std::max<std::size_t>(size, data.size() * 2));
    }
  }
  // Writes the bytes unchanged. No terminating NUL is added, so for string types the caller's
  // bytes must already contain it.
  void WriteRaw(const std::string& name, const RawRegistryValue& value) override {
    win32::ThrowIfWin32Error(RegSetValueExW(key_.get(), Utf8ToWide(name).c_str(), 0, value.type,
                                            reinterpret_cast<const BYTE*>(value.bytes.data()),
                                            static_cast<DWORD>(value.bytes.size())));
  }

  std::vector<std::string> SubKeyNames() const override {
    return EnumerateNames(kMaxKeyName, [this](DWORD index, wchar_t* buffer, DWORD* length) {
      return RegEnumKeyExW(key_.get(), index, buffer, length, nullptr, nullptr, nullptr, nullptr);
    });
  }
  std::vector<std::string> ValueNames() const override {
    return EnumerateNames(kMaxValueName, [this](DWORD index, wchar_t* buffer, DWORD* length) {
      return RegEnumValueW(key_.get(), index, buffer, length, nullptr, nullptr, nullptr, nullptr);
    });
  }

  void DeleteValue(const std::string& name) override {
    const LSTATUS status = RegDeleteValueW(key_.get(), Utf8ToWide(name).c_str());
    // Deleting a value that does not exist counts as success, so the call can be repeated.
    if (!IsMissing(status)) win32::ThrowIfWin32Error(status);
  }

 private:
  void WriteText(const std::string& name, DWORD type, const std::string& value) {
    const std::wstring wide = Utf8ToWide(value);
    // The stored size includes the terminating NUL, as readers in C expect it.
    const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    win32::ThrowIfWin32Error(RegSetValueExW(key_.get(), Utf8ToWide(name).c_str(), 0, type,
                                            reinterpret_cast<const BYTE*>(wide.c_str()), bytes));
  }

  // Collects names by counting the index up until the system reports no more items. The list is
  // complete before it is returned, so a caller can delete entries while walking it without
  // shifting the indexes of an enumeration in progress.
  template <typename EnumFunction>
  static std::vector<std::string> EnumerateNames(DWORD maxLength, EnumFunction enumerate) {
    std::vector<std::string> names;
    std::wstring buffer(maxLength, L'\0');
    for (DWORD index = 0;; ++index) {
      // On input the length is the buffer's capacity with the NUL, on output the name's length
      // without it. Left unreset, a short name would make the next longer one fail for lack of
      // room.
      DWORD length = maxLength;
      const LSTATUS status = enumerate(index, buffer.data(), &length);
      if (status == ERROR_NO_MORE_ITEMS) break;
      win32::ThrowIfWin32Error(status);
      names.push_back(WideToUtf8(std::wstring_view(buffer.data(), length)));
    }
    return names;
  }

  unique_hkey key_;
};

class Win32Registry : public Registry {
 public:
  // Returns null when the key does not exist; denied access and other errors throw. Asking for
  // write access can therefore fail on a key that opens for reading.
  std::unique_ptr<RegistryKey> OpenKey(RegistryHive hive, const std::string& path,
                                       bool writable) override {
    unique_hkey key;
    const REGSAM access = writable ? KEY_READ | KEY_WRITE : KEY_READ;
    const LSTATUS status =
        RegOpenKeyExW(RootOf(hive), Utf8ToWide(path).c_str(), 0, access, key.put());
    if (IsMissing(status)) return nullptr;
    win32::ThrowIfWin32Error(status);
    return std::make_unique<Win32RegistryKey>(std::move(key));
  }

  // Opens the key if it exists and otherwise creates it, along with missing parents. The key is
  // always opened for reading and writing, and a new one is kept across restarts.
  std::unique_ptr<RegistryKey> CreateKey(RegistryHive hive, const std::string& path) override {
    unique_hkey key;
    win32::ThrowIfWin32Error(RegCreateKeyExW(RootOf(hive), Utf8ToWide(path).c_str(), 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                             key.put(), nullptr));
    return std::make_unique<Win32RegistryKey>(std::move(key));
  }

  void DeleteKey(RegistryHive hive, const std::string& path) override {
    // An empty path would name the hive itself, and the system would then empty the whole hive
    // while reporting success. No caller means that.
    if (path.find_first_not_of('\\') == std::string::npos)
      win32::ThrowWin32Error(ERROR_INVALID_PARAMETER);
    // Removes the key with its values and all its subkeys. A key that is already gone counts as
    // success, but another error can come after part of the tree has been deleted.
    const LSTATUS status = RegDeleteTreeW(RootOf(hive), Utf8ToWide(path).c_str());
    if (!IsMissing(status)) win32::ThrowIfWin32Error(status);
  }
};

}  // namespace

std::unique_ptr<Registry> CreateSystemRegistry() { return std::make_unique<Win32Registry>(); }

}  // namespace corvane::platform
