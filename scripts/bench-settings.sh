#!/usr/bin/env bash
# Settings window benchmark of Corvane under Wine (not part of the tests): the time from
# "Options" to the window painted and answering messages, with a local external-IP service that
# answers and with one that never answers (the two should be the same), then GDI objects and
# windows after 1 and after 20 open/close cycles.
# Uses the Windows tree in CORVANE_BUILD_DIR (default build/win). Environment: RUNS (10).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${CORVANE_BUILD_DIR:-build/win}"

scripts/install-deps.sh
# shellcheck source=../tests/support/wine-env.sh
. tests/support/wine-env.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j2 --target corvane-settingsbench >/dev/null
# shellcheck source=../tests/support/xvfb.sh
. tests/support/xvfb.sh
ensure_display
trap stop_display EXIT
tests/support/wine-prefix.sh
"$CORVANE_WINE" "$build/bin/corvane-settingsbench.exe" "${RUNS:-10}"
