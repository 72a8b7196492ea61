#pragma once
// Test services in the Wine prefix: registered under a fresh name, removed again whatever the
// test did to them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ServiceControlManager.h"
#include "support/WaitUntil.h"

namespace corvane::testing {

// The absolute Windows path of corvane-testsvc.exe, which is built beside the test programs.
std::string TestServiceExecutable();

// A service name no other test or run uses: CorvaneTestSvc_<pid>_<n>.
std::string UniqueServiceName();

// The test service, registered (demand start, own process) for the life of the object.
// `behaviour` is a list of arguments from TestServiceProtocol.h, put into its command line;
// `name` (default: a fresh one) lets a test install a service again under a name it watches.
class TestService {
 public:
  explicit TestService(const std::vector<std::string>& behaviour = {},
                       std::string displayName = {}, std::string name = {});
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& DisplayName() const { return displayName_; }

  // Stops the service if it runs (also one that refuses stop) and deletes it. Safe to repeat.
  void Remove();

 private:
  std::string name_;
  std::string displayName_;
  bool removed_ = false;
};

using StatusObserver = std::function<void(const platform::ServiceStatus&)>;

// Polls the status until it is `state` or `timeout` has passed, sleeping between polls; every
// status seen goes to `observe`. Returns the last status.
platform::ServiceStatus WaitForState(platform::ServiceHandle& service, std::uint32_t state,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(15),
                                     const StatusObserver& observe = {});

}  // namespace corvane::testing
