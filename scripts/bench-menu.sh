#!/usr/bin/env bash
# Menu benchmark of Corvane under Wine (not part of the tests): the time from the tray icon's
# click message to the right menu painted and idle, for a 40-item menu with a side bar and
# captioned separators drawn by Corvane, against the same items as a plain system menu in the
# same run (ratio of medians); then GDI objects and private bytes after 10 and 1,000 openings.
# Uses the Windows tree in CORVANE_BUILD_DIR (default build/win). Environment: RUNS (30).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${CORVANE_BUILD_DIR:-build/win}"

scripts/install-deps.sh
# shellcheck source=../tests/support/wine-env.sh
. tests/support/wine-env.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j2 --target corvane-menubench >/dev/null
# shellcheck source=../tests/support/xvfb.sh
. tests/support/xvfb.sh
ensure_display
trap stop_display EXIT
tests/support/wine-prefix.sh
"$CORVANE_WINE" "$build/bin/corvane-menubench.exe" "${RUNS:-30}"
