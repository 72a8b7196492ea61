#!/usr/bin/env bash
# Long fuzzing runs, not part of the tests: bash scripts/fuzz.sh [MINUTES] [TARGET...]
# Builds the fuzz tree (host clang, libFuzzer, ASan and UBSan) and runs each target for MINUTES
# (10 by default), one after another, on a working copy of its corpus with its dictionary. New
# inputs that reach new code are merged into tests/fuzz/NAME/corpus; an input that fails is
# written to tests/fuzz/NAME/crashes (commit it with its fix: the test command replays it). At the
# end one line per target: runs, exec/s and the outcome. The exit status is 1 after any finding.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=lib/fuzz-targets.sh
. scripts/lib/fuzz-targets.sh

minutes=${1:-10}
shift $(($# > 0 ? 1 : 0))
[[ "$minutes" =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || { echo "usage: $0 [MINUTES] [TARGET...]" >&2; exit 2; }
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${fuzz_targets[@]}")

command -v clang++ >/dev/null || { echo "error: clang++ is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCORVANE_FUZZ=ON >/dev/null || exit 1
cmake --build build/fuzz -j"$(nproc)" || exit 1

findings=0
summary=()
for name in "${targets[@]}"; do
  bin="build/fuzz/bin/corvane_${name}_fuzz"
  [ -x "$bin" ] || { echo "error: no target $name" >&2; exit 2; }
  work="build/fuzz/work/$name"
  log="build/fuzz/$name.log"
  crashes="tests/fuzz/$name/crashes"
  rm -rf "$work" && mkdir -p "$work" "$crashes" "tests/fuzz/$name/corpus"
  dict=()
  [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
  printf '\n== %s: %s min\n' "$name" "$minutes"
  # New inputs go to the first folder (the working copy); the corpus is read from the second.
  "$bin" "${dict[@]}" -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "tests/fuzz/$name/corpus" >"$log" 2>&1
  rc=$?
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n 1)
  speed=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+).*/\1/p' "$log" | tail -n 1)
  if [ $rc -eq 0 ]; then
    outcome="no finding"
  else
    findings=$((findings + 1))
    artifact=$(sed -nE 's/.*Test unit written to (.*)$/\1/p' "$log" | tail -n 1)
    # The sanitizer's or libFuzzer's own report, else the line a target printed before aborting.
    reason=$(grep -m1 -E 'runtime error|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|ALARM: working on the last Unit|out-of-memory' "$log")
    [ -n "$reason" ] || reason=$(grep -m1 -B1 'ERROR: libFuzzer: deadly signal' "$log" | head -n 1)
    outcome="FINDING: ${artifact:-see $log} ($(cut -c1-120 <<<"$reason"))"
  fi
  # Keep what reached new code: only the inputs that add coverage join the corpus.
  before=$(find "tests/fuzz/$name/corpus" -type f | wc -l)
  "$bin" -merge=1 -timeout=10 -rss_limit_mb=2048 "tests/fuzz/$name/corpus" "$work" >>"$log" 2>&1 ||
    echo "note: merging the corpus of $name failed; see $log"
  after=$(find "tests/fuzz/$name/corpus" -type f | wc -l)
  line=$(printf '%-12s runs %10s  exec/s %6s  corpus +%d  %s' "$name" "${runs:-?}" "${speed:-?}" \
    $((after - before)) "$outcome")
  echo "$line"
  summary+=("$line")
done

printf '\n== Summary (%s min each)\n' "$minutes"
printf '%s\n' "${summary[@]}"
[ $findings -eq 0 ]
