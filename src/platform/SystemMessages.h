#pragma once
// The system's own wording for an error code, for reports that quote it.
#include <cstdint>
#include <string>

namespace corvane::platform {

// Win32: FormatMessage's text, without its trailing line break. Host: the Windows wording for
// the few codes the program reports most, "System error N" for others.
std::string SystemErrorMessage(std::uint32_t code);

}  // namespace corvane::platform
