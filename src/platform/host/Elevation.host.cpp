// POSIX: root holds the rights an elevated token holds on Windows; nothing asks for them.
#include <unistd.h>

#include "platform/Elevation.h"

namespace corvane::platform {
namespace {

class HostElevation : public Elevation {
 public:
  bool IsElevated() override { return geteuid() == 0; }
  ElevatedRun RunElevatedAndWait(const std::string&, const std::string&) override {
    ElevatedRun run;
    run.exitCode = 50;  // ERROR_NOT_SUPPORTED
    return run;
  }
};

}  // namespace

std::unique_ptr<Elevation> CreateSystemElevation(void*) { return std::make_unique<HostElevation>(); }

}  // namespace corvane::platform
