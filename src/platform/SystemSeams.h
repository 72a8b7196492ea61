#pragma once
// The operating system as a read of the menu script and the main form reach it, in one bundle:
// the tray program, corvane-check and the tests each fill one and hand it on.
#include <memory>

#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"

namespace corvane::platform {

struct SystemSeams {
  Registry* registry = nullptr;
  const Environment* environment = nullptr;
  ServiceControlManager* serviceManager = nullptr;
  ImageLoader* images = nullptr;
  // Null: no built-in variables are put before the script's own.
  const KnownFolders* folders = nullptr;
};

// The machine's own registry, Service Control Manager, image loader and folder lookups, owned,
// with an environment that the caller keeps.
class SystemServices {
 public:
  SystemServices()
      : registry_(CreateSystemRegistry()),
        serviceManager_(CreateSystemServiceControlManager()),
        images_(CreateSystemImageLoader()),
        folders_(CreateSystemKnownFolders()) {}
  SystemSeams Seams(const Environment& environment) const {
    return {registry_.get(), &environment, serviceManager_.get(), images_.get(), folders_.get()};
  }

 private:
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<ServiceControlManager> serviceManager_;
  std::unique_ptr<ImageLoader> images_;
  std::unique_ptr<KnownFolders> folders_;
};

}  // namespace corvane::platform
