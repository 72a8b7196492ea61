# Sourced by the ACME benchmarks: builds a Release corvane-cert without sanitizers in
# CORVANE_BUILD_DIR (default build/bench), installs certbot (for the comparison only, never for
# the tests), starts a pebble in a temporary folder and stops it on exit.
# Sets: root, build, runs, work, and pebble's variables (PEBBLE_URL, PEBBLE_CA, HTTP_PORT, …).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
build="${CORVANE_BUILD_DIR:-build/bench}"
runs="${RUNS:-5}"
scripts/install-deps.sh
if ! command -v certbot >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq certbot >/dev/null
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCORVANE_SANITIZE=OFF -DCORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target corvane-cert >/dev/null

work=$(mktemp -d)
trap 'tests/support/pebble.sh stop "$work/pebble"; rm -rf "$work"' EXIT
tests/support/pebble.sh start "$work/pebble"
# shellcheck disable=SC1091
. "$work/pebble/env"

now_ms() { date +%s%3N; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
