#!/usr/bin/env bash
# Installs what is missing, builds the host and Windows trees and runs every test layer:
# host unit tests (sanitizers on), then the Windows tests under Wine (and Xvfb when headless),
# then every fuzz target's seeds and past crashes replayed (one test a target), the include check
# of the layers, about 30 s of fuzzing the script reader (one test: any finding fails it), and
# the packages: signing, then the optimised build packed and installed as a user would under Wine,
# and last the README's demo command headless on that same optimised tree, its screenshots checked.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
started=$(date +%s)

step() { printf '\n== %s\n' "$*"; }
die() { echo "error: $*" >&2; exit 1; }

step "Packages"
scripts/install-deps.sh || die "could not install the packages"

# shellcheck source=../tests/support/wine-env.sh
. tests/support/wine-env.sh
jobs=$(nproc 2>/dev/null || echo 2)

step "Host build"
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null || die "host configure failed"
cmake --build build/host -j"$jobs" || die "host build failed"

step "Fuzz build"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCORVANE_FUZZ=ON >/dev/null || die "fuzz configure failed"
cmake --build build/fuzz -j"$jobs" || die "fuzz build failed"

step "Poppler for the Windows build"
poppler_prefix=$(scripts/build-poppler.sh | tail -n 1) || die "the Poppler build failed"
echo "$poppler_prefix"

step "Windows build"
cmake -S . -B build/win -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCORVANE_POPPLER_PREFIX="$poppler_prefix" >/dev/null || die "Windows configure failed"
cmake --build build/win -j"$jobs" || die "Windows build failed"

step "Display and Wine prefix"
# shellcheck source=../tests/support/xvfb.sh
. tests/support/xvfb.sh
ensure_display || die "no X display for the Windows tests"
tests/support/wine-prefix.sh || die "no Wine prefix"

status=0
passed=0
failed=0
run_ctest() {  # $1 = label, rest = ctest arguments
  local label=$1 log
  shift
  log="build/ctest-$label.log"
  step "Tests: $label"
  ctest "$@" --output-on-failure 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || status=1
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    status=1
  fi
}

count() {  # $1 = 0 when the test passed
  if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
}

# shellcheck source=lib/fuzz-targets.sh
. scripts/lib/fuzz-targets.sh
run_replay() {  # every seed and every input that once failed, once through its target
  step "Tests: fuzz replay"
  local name log rc
  local -a inputs
  for name in "${fuzz_targets[@]}"; do
    log="build/fuzz/replay-$name.log"
    mapfile -t inputs < <(fuzz_inputs "$name")
    build/fuzz/bin/corvane_"$name"_fuzz -timeout=30 -rss_limit_mb=2048 "${inputs[@]}" >"$log" 2>&1
    rc=$?
    if [ $rc -eq 0 ]; then
      echo "$name: ${#inputs[@]} inputs replayed"
    else
      tail -n 40 "$log"
      echo "$name: an input fails again; full log in $log"
    fi
    count $rc
  done
}

run_cases() {  # $1 = label, rest = a script printing "ok - case" / "not ok - case" lines
  local label=$1 log="build/cases-$1.log" rc good bad
  shift
  step "Tests: $label"
  "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  good=$(grep -c '^ok - ' "$log")
  bad=$(grep -c '^not ok - ' "$log")
  # A script that died before its cases ran fails as one.
  if [ "$rc" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  passed=$((passed + good))
  failed=$((failed + bad))
  [ "$rc" -eq 0 ] && [ "$bad" -eq 0 ] || status=1
}

run_layers() {  # the includes keep to the layers of docs/architecture.md
  step "Tests: layers"
  scripts/check-layers.sh
  count $?
}

run_fuzz() {  # on a copy of the seed corpus, so the repository stays clean
  step "Tests: fuzz"
  rm -rf build/fuzz/corpus && cp -r tests/fuzz/script/corpus build/fuzz/corpus && mkdir -p build/fuzz/findings
  build/fuzz/bin/corvane_script_fuzz -dict=tests/fuzz/script.dict -max_total_time=30 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings/ build/fuzz/corpus >build/fuzz.log 2>&1
  local rc=$?
  if [ $rc -eq 0 ]; then
    tail -n 2 build/fuzz.log
  else
    tail -n 60 build/fuzz.log
    echo "fuzz: finding kept in build/fuzz/findings/, full log in build/fuzz.log"
  fi
  count $rc
}

run_ctest host --test-dir build/host -j"$jobs"
run_ctest windows --test-dir build/win
run_replay
run_layers
run_fuzz
run_cases signing tests/package/signing-test.sh
# The optimised build, packed, installed, upgraded, updated and uninstalled in a Wine prefix of
# its own.
run_cases packages tests/package/package-under-wine.sh
# The demo on the tree the packages were just built from, so it builds only its two helpers; it
# leaves this command's display alone and starts its own, as from a fresh clone.
run_cases demo env CORVANE_BUILD_DIR="${CORVANE_RELEASE_DIR:-build/release}" tests/demo/demo-headless.sh

step "Clean-up"
# Wait for the prefix to go idle; a program a test left behind is ended rather than waited on.
if ! timeout 60 wineserver -w 2>/dev/null; then
  echo "Wine processes were still running after the tests; ending them."
  wineserver -k 2>/dev/null || true
fi
stop_display

echo
echo "Test command took $(( $(date +%s) - started )) s."
echo "$passed passed, $failed failed"
exit $status
