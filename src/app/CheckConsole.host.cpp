#include "app/CheckConsole.h"

namespace corvane::check {
// Terminals here take UTF-8 as it comes.
void PrepareUtf8Console() {}
}  // namespace corvane::check
