#include "fakes/FakeRegistry.h"

#include <algorithm>

#include "core/Exceptions.h"

namespace corvane::testing {

namespace {
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return Upper(a) < Upper(b); }
};
}  // namespace

struct FakeRegistry::Node {
  std::map<std::string, std::shared_ptr<Node>, CaseLess> children;
  std::map<std::string, platform::RegistryValue, CaseLess> values;
};

namespace {
class FakeKey : public platform::RegistryKey {
 public:
  FakeKey(std::shared_ptr<FakeRegistry::Node> node, bool writable)
      : node_(std::move(node)), writable_(writable) {}
  std::optional<platform::RegistryValue> ReadValue(const std::string& name) const override {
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
  std::vector<std::string> SubKeyNames() const override {
    std::vector<std::string> names;
    for (auto& [name, child] : node_->children) names.push_back(name);
    return names;
  }
  std::vector<std::string> ValueNames() const override {
    std::vector<std::string> names;
    for (auto& [name, value] : node_->values) names.push_back(name);
    return names;
  }
  void DeleteValue(const std::string& name) override {
    CheckWritable();
    node_->values.erase(name);
  }

 private:
  void CheckWritable() const {
    if (!writable_) throw EOSError(5, "Access is denied.");
  }
  void Write(const std::string& name, platform::RegistryValue value) {
    CheckWritable();
    node_->values[name] = std::move(value);
  }
  std::shared_ptr<FakeRegistry::Node> node_;
  bool writable_;
};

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
                                                             const std::string& path, bool writable) {
  auto parts = SplitPath(path);
  auto& root = hives_[hive];
  if (!root) root = std::make_shared<Node>();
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
  Find(hive, path, true);
  return OpenKey(hive, path, true);
}

void FakeRegistry::DeleteKey(platform::RegistryHive hive, const std::string& path) {
  auto parts = SplitPath(path);
  if (parts.empty()) return;
  std::string leaf = parts.back();
  parts.pop_back();
  std::string parentPath;
  for (auto& p : parts) parentPath += p + "\\";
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
