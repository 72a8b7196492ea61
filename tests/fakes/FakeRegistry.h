/*
 * Declares a registry whose hives are trees of shared nodes, made on first use. The keys it hands
 * out own a share of their node, so they may outlive its deletion. Nothing is locked, so threads
 * must take turns.
 */
#pragma once
// An in-memory registry: keys compared without regard to ASCII case, as Windows does.
#include <map>
#include <memory>
#include <string>

#include "platform/Registry.h"

namespace corvane::testing {

class FakeRegistry : public platform::Registry {
 public:
  // Public because the key class in the source file has to name it.
  struct Node;
  std::unique_ptr<platform::RegistryKey> OpenKey(platform::RegistryHive hive, const std::string& path,
                                                 bool writable) override;
  // An existing key keeps its values and subkeys; the result is writable.
  std::unique_ptr<platform::RegistryKey> CreateKey(platform::RegistryHive hive,
                                                   const std::string& path) override;
  void DeleteKey(platform::RegistryHive hive, const std::string& path) override;

  // Test set-up shortcuts.
  void SetString(platform::RegistryHive hive, const std::string& path, const std::string& name,
                 const std::string& value);
  void SetDWord(platform::RegistryHive hive, const std::string& path, const std::string& name,
                std::uint32_t value);

 private:
  // Null means that a part of the path is missing and create was false.
  Node* Find(platform::RegistryHive hive, const std::string& path, bool create);
  std::map<platform::RegistryHive, std::shared_ptr<Node>> hives_;
};

}  // namespace corvane::testing
