#!/usr/bin/env bash
# Certificate benchmark on the host (not part of the tests): the time to make a CA and a server
# certificate per key size (1024 to 4096 bits) with Corvane's engine against OpenSSL's
# command-line tool doing the same in the same run, as medians and ratios. RUNS (default 5) runs
# per size. Uses a Release tree without sanitizers in CORVANE_BUILD_DIR (default build/bench).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${CORVANE_BUILD_DIR:-build/bench}"
scripts/install-deps.sh
# clang: GCC 12 at -O3 stops on a false -Wrestrict warning in the script reader.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCORVANE_SANITIZE=OFF -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target corvane-certbench >/dev/null
"$build/bin/corvane-certbench" "${RUNS:-5}"
