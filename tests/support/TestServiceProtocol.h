#pragma once
// What the test service understands, shared by the service and the fixtures that drive it.
//
// Behaviour arguments, given in the service's command line and/or as start arguments (the start
// arguments come last and win):
//   --refuse-stop            does not accept the stop control
//   --refuse-pause           does not accept pause and continue
//   --linger=MS              stays MS milliseconds in each pending state, reporting checkpoints
//   --start-linger=MS, --stop-linger=MS, --pause-linger=MS, --continue-linger=MS
//                            the same for one pending state
//   --fail-start=CODE        ends its start by stopping with win32 exit code CODE
//   --stop-exit=CODE, --specific-exit=CODE
//                            the win32 and service-specific exit codes its stop control ends
//                            with (1066 and a code of its own, as a failing service says);
//                            --specific-exit also goes with a --fail-start
// An argument it does not know ends the start the same way, with code 87 (invalid parameter).
//
// Outside the Service Control Manager:
//   corvane-testsvc --dump-environment [ARG...]
//                            prints what the Environment seam sees, one "key=value" line each:
//                            "exe=<path>" then "arg=<argument>" per argument, in UTF-8.
#include <cstdint>

namespace corvane::testing {

// A user-defined control the service always accepts: stop now, without lingering, even when
// stop is refused. Fixtures use it to clean up.
inline constexpr std::uint32_t kTestServiceQuitControl = 200;

}  // namespace corvane::testing
