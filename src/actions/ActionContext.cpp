/*
 * Keeps the installed set of seams and the count of waits as shared file-level state. A lookup
 * copies the installed set and fills its null members with system objects. Scoped installs must
 * end in reverse order, because each one puts back the set it found.
 */
#include "actions/ActionContext.h"

namespace corvane {

namespace {

ActionSeams installed;
int waitsInProgress = 0;

// Creates the object on the first call that needs it; later calls return the same pointer, and the
// holder keeps ownership.
template <typename T, typename Create>
T* SystemSeam(std::unique_ptr<T>& holder, Create create) {
  if (!holder) holder = create();
  return holder.get();
}

}  // namespace

ActionSeams CurrentActionSeams() {
  // The system's seams live until the process ends, like the program's main window.
  static std::unique_ptr<platform::ProcessLauncher> launcher;
  static std::unique_ptr<platform::Shell> shell;
  static std::unique_ptr<platform::Clipboard> clipboard;
  static std::unique_ptr<platform::MessagePump> pump;
  ActionSeams seams = installed;
  if (!seams.launcher)
    seams.launcher = SystemSeam(launcher, [] { return platform::CreateSystemProcessLauncher(); });
  if (!seams.shell) seams.shell = SystemSeam(shell, [] { return platform::CreateSystemShell(); });
  if (!seams.clipboard)
    seams.clipboard = SystemSeam(clipboard, [] { return platform::CreateSystemClipboard(); });
  if (!seams.pump)
    seams.pump = SystemSeam(pump, [] { return platform::CreateSystemMessagePump(); });
  return seams;
}

ScopedActionSeams::ScopedActionSeams(const ActionSeams& seams) : previous_(installed) {
  installed = seams;
}

ScopedActionSeams::~ScopedActionSeams() { installed = previous_; }

int ActionWaitsInProgress() { return waitsInProgress; }

ActionWaitScope::ActionWaitScope() { ++waitsInProgress; }
ActionWaitScope::~ActionWaitScope() { --waitsInProgress; }

}  // namespace corvane
