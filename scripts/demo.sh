#!/usr/bin/env bash
# Installs and builds what is missing, prepares the Wine prefix and runs Corvane's checker on the
# bundled demo script, printing what the script builds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
. tests/support/wine-env.sh
cmake -S . -B build/win -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build/win -j"$(nproc)" --target corvane-check
. tests/support/xvfb.sh
ensure_display
tests/support/wine-prefix.sh
trap 'wineserver -w 2>/dev/null || true; stop_display' EXIT
"$CORVANE_WINE" build/win/bin/corvane-check.exe --dump "$(winepath -w demo/demo.ini 2>/dev/null || echo demo/demo.ini)"
