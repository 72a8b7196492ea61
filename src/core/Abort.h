#pragma once
// Two exceptions that carry intent rather than a fault: EAbort ends the user's command without
// any message (a cancelled prompt), EInvalidOperation reports a call that the object refuses.
#include "core/Exceptions.h"

namespace corvane {

class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  std::string_view ClassName() const noexcept override { return "EAbort"; }
};

class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EInvalidOperation"; }
};

}  // namespace corvane
