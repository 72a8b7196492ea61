// Linked into every test program: OpenSSL starts as the programs start it (no configuration
// file), before GoogleTest's main() and any test make an OpenSSL call.
#include "certificates/OpenSslStart.h"

namespace {

[[maybe_unused]] const bool started = (corvane::certificates::StartOpenSsl(), true);

}  // namespace
