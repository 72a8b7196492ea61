// The host has no registry: every key is missing and none can be made.
#include "platform/Registry.h"

#include "core/Exceptions.h"

namespace corvane::platform {

namespace {

class HostRegistry : public Registry {
 public:
  std::unique_ptr<RegistryKey> OpenKey(RegistryHive, const std::string&, bool) override {
    return nullptr;
  }
  std::unique_ptr<RegistryKey> CreateKey(RegistryHive, const std::string&) override {
    throw EOSError(5, "Access is denied.");
  }
  // Deleting a missing key is not an error, and here every key is missing.
  void DeleteKey(RegistryHive, const std::string&) override {}
};

}  // namespace

std::unique_ptr<Registry> CreateSystemRegistry() { return std::make_unique<HostRegistry>(); }

}  // namespace corvane::platform
