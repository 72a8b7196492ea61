#pragma once
// The user-interface thread's message queue, for operations that wait: they keep the program
// answering (menus, timer ticks, reloads) by dispatching what arrived, then block until the
// next message, the thing they wait for, or a short time-out, so that no wait spins a core.
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::platform {

// A system object a wait can end on (a process, an event). On Windows it is the HANDLE value.
using WaitHandle = void*;

enum class WakeReason { Message, Handle, Timeout };

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Dispatches every message waiting in the queue. Once the program has been asked to end it
  // dispatches nothing more, and the quit request stays for the main message loop.
  virtual void ProcessMessages() = 0;
  // Whether the program has been asked to end; waits give up then.
  virtual bool TerminationRequested() const = 0;
  // Blocks until a message arrives, `handle` (when not null) is signalled, or `timeoutMs` passed.
  virtual WakeReason WaitForMessageOrHandle(WaitHandle handle, std::uint32_t timeoutMs) = 0;
};

// Win32: the calling thread's queue; a quit message seen while pumping, or `terminationRequested`
// answering true, counts as the request to end. Host: there is no queue; a wait sleeps for its
// time-out.
std::unique_ptr<MessagePump> CreateSystemMessagePump(
    std::function<bool()> terminationRequested = {});

}  // namespace corvane::platform
