/*
 * Finds the name to show from the exception's runtime type: the program's own classes name
 * themselves, and std::bad_alloc is told apart from the rest.
 */
#include "core/Exceptions.h"

#include <new>

namespace corvane {

std::string_view ClassNameOf(const std::exception& e) noexcept {
  if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

}  // namespace corvane
