#pragma once
// What running actions needs from outside the action objects: the seams they call, the count of
// waits in progress, and a way to notice that an object was freed while a wait pumped messages.
#include <cstdint>
#include <memory>

#include "platform/Clipboard.h"
#include "platform/MessagePump.h"
#include "platform/ProcessLauncher.h"
#include "platform/Shell.h"

namespace corvane {

namespace html {
class HtmlWindowOpener;
}

// The seams actions call. A null member means the system's own, created on first use.
struct ActionSeams {
  platform::ProcessLauncher* launcher = nullptr;
  platform::Shell* shell = nullptr;
  platform::Clipboard* clipboard = nullptr;
  platform::MessagePump* pump = nullptr;
  // HTML windows need the program's window and its action runner: there is no system one, and
  // without one installed (the command-line checker) HTML window actions report that.
  html::HtmlWindowOpener* htmlWindows = nullptr;
};

// The seams in force, every member but htmlWindows set.
ActionSeams CurrentActionSeams();

// Installs seams for the life of the object (the program's main window, a test) and puts back
// what was in force before.
class ScopedActionSeams {
 public:
  explicit ScopedActionSeams(const ActionSeams& seams);
  ~ScopedActionSeams();
  ScopedActionSeams(const ScopedActionSeams&) = delete;
  ScopedActionSeams& operator=(const ScopedActionSeams&) = delete;

 private:
  ActionSeams previous_;
};

// How long a wait blocks between two looks at what it waits for when no message comes: short
// enough that a service's state change is seen at once to a user, long enough to cost nothing.
inline constexpr std::uint32_t kStatePollMs = 50;
// A process wait also ends the moment the process does; the time-out only bounds a missed wake.
inline constexpr std::uint32_t kProcessPollMs = 250;

// Waits that pump messages and are still running, on the user-interface thread. Commands that
// run inside such a wait (a menu click, a settings-dialog request) must not free the actions,
// the services or the variables while this is above zero: a configuration reload asked for
// then is to be held back until it is zero again (see TMainForm::RunAction).
int ActionWaitsInProgress();

// Counts one wait for its lifetime.
class ActionWaitScope {
 public:
  ActionWaitScope();
  ~ActionWaitScope();
  ActionWaitScope(const ActionWaitScope&) = delete;
  ActionWaitScope& operator=(const ActionWaitScope&) = delete;
};

// A token that expires with its owner. Code that pumps messages keeps a Watch() and looks at it
// before it touches the owner again, so that an owner freed in the meantime is never touched.
class Liveness {
 public:
  Liveness() = default;
  // A copy is another object with a life of its own.
  Liveness(const Liveness&) {}
  Liveness& operator=(const Liveness&) { return *this; }
  std::weak_ptr<const char> Watch() const { return token_; }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

}  // namespace corvane
