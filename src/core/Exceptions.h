#pragma once
// Errors are exceptions with a user-readable message and a class name: the error box shows
// "[" + ClassName() + "] " + what(), so every class that users may see names itself.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  virtual std::string_view ClassName() const noexcept { return "Exception"; }
};

// A failed system call; carries the system error code next to the system's own text.
class EOSError : public Exception {
 public:
  EOSError(std::uint32_t code, const std::string& message) : Exception(message), code_(code) {}
  std::string_view ClassName() const noexcept override { return "EOSError"; }
  std::uint32_t ErrorCode() const noexcept { return code_; }

 private:
  std::uint32_t code_;
};

// A file that could not be read or written.
class EFileError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EFileError"; }
};

// The class name to show for any exception, ours or the standard library's.
std::string_view ClassNameOf(const std::exception& e) noexcept;

}  // namespace corvane
