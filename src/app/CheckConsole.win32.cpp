#include "app/CheckConsole.h"

#include <windows.h>

namespace corvane::check {
// Output redirected to a file or pipe is unaffected: the bytes stay UTF-8 either way.
void PrepareUtf8Console() { SetConsoleOutputCP(CP_UTF8); }
}  // namespace corvane::check
