#!/usr/bin/env bash
# Start-up and idle benchmark of corvane.exe under Wine (not part of the tests):
#   (a) launch until the main window carries its title, right after the tray icon is added
#       (median of RUNS starts), against a bare process start as the baseline;
#   (b) one status pass over the services against a bare loop of status queries on the same
#       services in the same run (ratio);
#   (c) private bytes of corvane.exe after start-up;
#   (d) CPU time of corvane.exe over IDLE seconds of idling (its status timer ticking), and its
#       anonymous memory after start-up and again at the end of the idle time, against Wine's own
#       Notepad idling in the same prefix as the baseline.
# Uses the Windows tree in CORVANE_BUILD_DIR (default build/win; build/release for the optimised
# program), builds what is missing.
# Environment: RUNS (3), IDLE (60), SERVICES (8).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${CORVANE_BUILD_DIR:-build/win}"
runs="${RUNS:-3}"
idle="${IDLE:-60}"
services="${SERVICES:-8}"
bench_id=CorvaneBench

scripts/install-deps.sh
# shellcheck source=../tests/support/wine-env.sh
. tests/support/wine-env.sh
# A tree that exists keeps its configuration (build/release measures the optimised program).
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$build" -j2 --target corvane corvane-testsvc corvane-poke corvane-startprobe \
  corvane-statusbench >/dev/null
# shellcheck source=../tests/support/xvfb.sh
. tests/support/xvfb.sh
ensure_display
tests/support/wine-prefix.sh

folder="$root/build/bench-startup"
rm -rf "$folder"
mkdir -p "$folder"
cp "$build"/bin/{corvane.exe,corvane-testsvc.exe,corvane-poke.exe,corvane-startprobe.exe,corvane-statusbench.exe} "$folder/"
poke() { "$CORVANE_WINE" "$folder/corvane-poke.exe" "$@"; }

# Two stopped services, a timer every 2 s and a right menu with a submenu per service.
testsvc="$(winepath -w "$folder/corvane-testsvc.exe")"
names=(CorvaneBenchSvc1 CorvaneBenchSvc2)
cleanup() {
  set +e
  poke end-program "$(winepath -w "$folder/corvane.exe")" 2>/dev/null
  for n in "${names[@]}"; do poke stop-service "$n"; done
  wineserver -w
  stop_display
}
trap cleanup EXIT
{
  printf '[Services]\r\n'
  for n in "${names[@]}"; do
    poke install-service "$n" "Bench service $n" "$testsvc"
    printf 'Name: %s\r\n' "$n"
  done
  printf '[Config]\r\nID=%s\r\nServiceCheckInterval=2\r\n' "$bench_id"
  printf 'TrayIconAllRunning=0\r\nTrayIconSomeRunning=1\r\nTrayIconNoneRunning=2\r\n'
  printf '[Menu.Right]\r\n'
  for n in "${names[@]}"; do
    printf 'Type: servicesubmenu; Service: %s; SubMenu: %s.Menu\r\n' "$n" "$n"
  done
  printf 'Type: separator\r\nType: item; Caption: Exit; Action: exit\r\n'
  for n in "${names[@]}"; do
    printf '[%s.Menu]\r\n' "$n"
    printf 'Type: item; Caption: Start; Action: service; Service: %s; ServiceAction: startresume\r\n' "$n"
    printf 'Type: item; Caption: Stop; Action: service; Service: %s; ServiceAction: stop\r\n' "$n"
  done
} >"$folder/corvane.ini"

echo "== (a) start-up, (c) memory, (d) idle CPU: $runs starts, $idle s idle"
# The baseline: the same exe started with the quit switch, which reads its INI file and ends.
exe_w="$(winepath -w "$folder/corvane.exe")"
"$CORVANE_WINE" "$folder/corvane-startprobe.exe" "$exe_w" "$bench_id" "$runs" "$idle" \
  "\"$exe_w\" -quit" >"$folder/probe.log" 2>&1 &
probe=$!
# Under Wine the private bytes of another process are not reported, and its CPU times only in
# clock ticks: look at corvane.exe's Linux process too while it idles (its command line is the
# exe alone; the probe's names the exe as an argument followed by others).
rss=
rss_idle=
cpu=
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
for i in $(seq 1 1200); do
  if grep -q '^idling' "$folder/probe.log"; then
    pid=$(pgrep -f 'bench-startup.corvane\.exe$' | head -n 1 || true)
    if [ -n "$pid" ]; then
      rss=$(awk '/^RssAnon|^VmRSS/ {printf "%s %s %s; ", $1, $2, $3}' "/proc/$pid/status")
      before=$(ticks "$pid")
      sleep $((idle - 1))
      after=$(ticks "$pid")
      rss_idle=$(awk '/^RssAnon|^VmRSS/ {printf "%s %s %s; ", $1, $2, $3}' "/proc/$pid/status")
      [ -n "$before" ] && [ -n "$after" ] &&
        cpu="$(( (after - before) * 1000 / $(getconf CLK_TCK) )) ms over $((idle - 1)) s"
    fi
    break
  fi
  kill -0 "$probe" 2>/dev/null || break
  sleep 0.1
done
wait "$probe" || true
grep -v '^idling' "$folder/probe.log"
[ -n "$rss" ] && echo "corvane.exe's Linux process after start-up: $rss"
[ -n "$rss_idle" ] && echo "corvane.exe's Linux process after $((idle - 1)) s idle: $rss_idle"
[ -n "$cpu" ] && echo "corvane.exe's Linux process CPU time while idle: $cpu"

# The baseline for memory: Wine's Notepad, idle for 10 s in the same prefix.
"$CORVANE_WINE" notepad.exe >/dev/null 2>&1 &
for i in $(seq 1 300); do
  npid=$(pgrep -f 'notepad\.exe$' | head -n 1 || true)
  [ -n "$npid" ] && break
  sleep 0.1
done
if [ -n "${npid:-}" ]; then
  sleep 10
  echo "Wine's Notepad after 10 s idle: $(awk '/^RssAnon|^VmRSS/ {printf "%s %s %s; ", $1, $2, $3}' "/proc/$npid/status")"
  kill "$npid" 2>/dev/null || true
fi

echo
echo "== (b) status pass against bare status queries, $services services"
"$CORVANE_WINE" "$folder/corvane-statusbench.exe" "$services" 500 5
