/*
 * Keeps each hive as a tree of nodes in memory. OpenKey walks the path and returns a FakeKey
 * sharing ownership of the node, so keys opened on the same node see each other's writes, and a
 * key stays usable after its node leaves the tree. Strings, expandable strings and DWORDs live in
 * one map and other types in raw; WriteRaw sorts a value into one of the two, and ReadRaw turns
 * either back into bytes.
 */
#include "fakes/FakeRegistry.h"

#include <algorithm>

#include "core/Exceptions.h"
#include "core/TextFile.h"

namespace corvane::testing {

namespace {
// Only a to z are folded; other bytes pass unchanged, so accented letters still differ by case.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
// Names equal after folding are one map entry, which keeps the spelling it was inserted with.
// Listings therefore come out sorted by uppercase form, not in creation order.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return Upper(a) < Upper(b); }
};
}  // namespace

struct FakeRegistry::Node {
  std::map<std::string, std::shared_ptr<Node>, CaseLess> children;
  std::map<std::string, platform::RegistryValue, CaseLess> values;
  // Values of other types (binary, multi-string, 64-bit …), written through WriteRaw.
  std::map<std::string, platform::RawRegistryValue, CaseLess> raw;
};

namespace {
class FakeKey : public platform::RegistryKey {
 public:
  FakeKey(std::shared_ptr<FakeRegistry::Node> node, bool writable)
      : node_(std::move(node)), writable_(writable) {}
  std::optional<platform::RegistryValue> ReadValue(const std::string& name) const override {
    // Says that the value exists but has another type; its bytes can be had only through ReadRaw.
    if (node_->raw.count(name))
      return platform::RegistryValue{platform::RegistryValueKind::Other, {}, 0};
    auto it = node_->values.find(name);
    if (it == node_->values.end()) return std::nullopt;
    return it->second;
  }
  void WriteString(const std::string& name, const std::string& value) override {
    Write(name, {platform::RegistryValueKind::String, value, 0});
  }
  void WriteExpandString(const std::string& name, const std::string& value) override {
    Write(name, {platform::RegistryValueKind::ExpandString, value, 0});
  }
  void WriteDWord(const std::string& name, std::uint32_t value) override {
    Write(name, {platform::RegistryValueKind::DWord, {}, value});
  }
  std::optional<platform::RawRegistryValue> ReadRaw(const std::string& name) const override {
    if (auto it = node_->raw.find(name); it != node_->raw.end()) return it->second;
    auto it = node_->values.find(name);
    if (it == node_->values.end()) return std::nullopt;
    const platform::RegistryValue& value = it->second;
    switch (value.kind) {
      case platform::RegistryValueKind::String:
      case platform::RegistryValueKind::ExpandString:
        // The two zero bytes are the UTF-16 terminator, so the text "ab" becomes six bytes.
        return platform::RawRegistryValue{
            value.kind == platform::RegistryValueKind::String ? 1u : 2u,
            Utf8ToUtf16Le(value.text) + std::string(2, '\0')};
      case platform::RegistryValueKind::DWord: {
        std::string bytes(4, '\0');
        // Lowest byte first: 0x12345678 becomes 78 56 34 12.
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value.number >> (8 * i)) & 0xFF);
        return platform::RawRegistryValue{4u, bytes};
      }
      default:
        return std::nullopt;
    }
  }
  void WriteRaw(const std::string& name, const platform::RawRegistryValue& value) override {
    CheckWritable();
    // A name that changes type must not keep its old typed value beside the raw one.
    node_->values.erase(name);
    // Stays here unless a branch below recognises it: a string with an odd byte count, or a type 4
    // value that is not four bytes long, remains raw.
    node_->raw[name] = value;
    // Texts and numbers stay readable through ReadValue, as on Windows.
    if ((value.type == 1 || value.type == 2) && value.bytes.size() % 2 == 0) {
      std::string text = Utf16LeToUtf8(value.bytes);
      // Cuts at the first NUL, dropping the terminator and anything after it; ReadRaw adds a
      // terminator back.
      if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
      // Needed because ReadValue looks in raw first and would report Other for this name.
      node_->raw.erase(name);
      node_->values[name] = {value.type == 1 ? platform::RegistryValueKind::String
                                             : platform::RegistryValueKind::ExpandString,
                             text, 0};
    } else if (value.type == 4 && value.bytes.size() == 4) {
      std::uint32_t number = 0;
      // Starts from the last byte, the highest one, so 78 56 34 12 shifts together into
      // 0x12345678.
      for (int i = 3; i >= 0; --i)
        number = (number << 8) | static_cast<unsigned char>(value.bytes[i]);
      node_->raw.erase(name);
      node_->values[name] = {platform::RegistryValueKind::DWord, {}, number};
    }
  }
  std::vector<std::string> SubKeyNames() const override {
    std::vector<std::string> names;
    for (auto& [name, child] : node_->children) names.push_back(name);
    return names;
  }
  std::vector<std::string> ValueNames() const override {
    std::vector<std::string> names;
    // Typed names come first and raw ones after, each group sorted by itself.
    for (auto& [name, value] : node_->values) names.push_back(name);
    for (auto& [name, value] : node_->raw) names.push_back(name);
    return names;
  }
  void DeleteValue(const std::string& name) override {
    CheckWritable();
    node_->values.erase(name);
    node_->raw.erase(name);
  }

 private:
  void CheckWritable() const {
    // The right to write is fixed when the key is opened; reads do not check it.
    if (!writable_) throw EOSError(5, "Access is denied.");
  }
  void Write(const std::string& name, platform::RegistryValue value) {
    CheckWritable();
    node_->values[name] = std::move(value);
  }
  std::shared_ptr<FakeRegistry::Node> node_;
  bool writable_;
};

// Empty parts are skipped, so "\A\\B" gives A and B. An empty path gives no parts, which the
// callers that walk the tree take as the hive's root.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}
}  // namespace

// The pointer is borrowed from the tree and is good only while something still owns the node. With
// create, missing nodes are added along the way; without it, the first missing part gives null.
// The hive's root is made in both cases.
FakeRegistry::Node* FakeRegistry::Find(platform::RegistryHive hive, const std::string& path,
                                       bool create) {
  auto& root = hives_[hive];
  if (!root) root = std::make_shared<Node>();
  Node* node = root.get();
  for (auto& part : SplitPath(path)) {
    auto it = node->children.find(part);
    if (it == node->children.end()) {
      if (!create) return nullptr;
      it = node->children.emplace(part, std::make_shared<Node>()).first;
    }
    node = it->second.get();
  }
  return node;
}

std::unique_ptr<platform::RegistryKey> FakeRegistry::OpenKey(platform::RegistryHive hive,
                                                             const std::string& path,
                                                             bool writable) {
  auto parts = SplitPath(path);
  auto& root = hives_[hive];
  if (!root) root = std::make_shared<Node>();
  // A shared pointer, unlike in Find, because the FakeKey must own a share of the node.
  std::shared_ptr<Node> node = root;
  for (auto& part : parts) {
    auto it = node->children.find(part);
    if (it == node->children.end()) return nullptr;
    node = it->second;
  }
  return std::make_unique<FakeKey>(node, writable);
}

std::unique_ptr<platform::RegistryKey> FakeRegistry::CreateKey(platform::RegistryHive hive,
                                                               const std::string& path) {
  // Adds the missing nodes first, so the OpenKey after it finds the whole path. SetString and
  // SetDWord depend on this when they use the result without a null check.
  Find(hive, path, true);
  return OpenKey(hive, path, true);
}

void FakeRegistry::DeleteKey(platform::RegistryHive hive, const std::string& path) {
  auto parts = SplitPath(path);
  // A hive's root has no parent to be erased from, so it cannot be deleted.
  if (parts.empty()) return;
  std::string leaf = parts.back();
  parts.pop_back();
  std::string parentPath;
  // For "A\B\C" this builds "A\B\" and SplitPath ignores the trailing backslash.
  for (auto& p : parts) parentPath += p + "\\";
  // Erasing the child takes its whole subtree out of reach, while keys already open keep their
  // nodes. A missing parent is ignored.
  if (Node* parent = Find(hive, parentPath, false)) parent->children.erase(leaf);
}

void FakeRegistry::SetString(platform::RegistryHive hive, const std::string& path,
                             const std::string& name, const std::string& value) {
  CreateKey(hive, path)->WriteString(name, value);
}

void FakeRegistry::SetDWord(platform::RegistryHive hive, const std::string& path,
                            const std::string& name, std::uint32_t value) {
  CreateKey(hive, path)->WriteDWord(name, value);
}

}  // namespace corvane::testing
