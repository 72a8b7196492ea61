#pragma once
// A fault in the menu script: the message and the 1-based number of the line being read.
#include <cstdint>
#include <string>

#include "core/Exceptions.h"

namespace corvane {

class EParseError : public Exception {
 public:
  EParseError(const std::string& message, std::int32_t lineNumber)
      : Exception(message), lineNumber_(lineNumber) {}
  std::string_view ClassName() const noexcept override { return "EParseError"; }
  std::int32_t LineNumber() const noexcept { return lineNumber_; }

 private:
  std::int32_t lineNumber_;
};

}  // namespace corvane
