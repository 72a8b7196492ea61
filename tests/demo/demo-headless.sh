#!/usr/bin/env bash
# The README's first command as a fresh clone meets it: scripts/demo.sh without a display (its
# headless tour under a private Xvfb, whatever DISPLAY the caller has), in a Wine prefix made
# for the run (build/demo-test/wineprefix). Then:
#   - the demo runs to its end and exits 0;
#   - each of its screenshots is there, 1280x1024 (the Xvfb screen), and not blank: windows
#     cover part of the desktop colour, in more than a handful of colours;
#   - the settings screenshot shows the Options page (that page's background colour over a
#     good part of the screen, not only on its tab's icon);
#   - nothing of the demo runs on in its prefix: Corvane, the two demo services, Wine itself.
# Prints "ok - <case>" or "not ok - <case>" per case and "demo: N passed, M failed" at the end;
# exits 1 when a case failed. CORVANE_BUILD_DIR (default build/release, the packages' tree) is
# the Windows tree the demo builds and runs from.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root" || exit 1

work="$root/build/demo-test"
shots="$work/shots"
prefix="$work/wineprefix"
rm -rf "$work"
mkdir -p "$shots"
passed=0
failed=0
case_result() {  # $1 = name, $2 = status
  if [ "$2" -eq 0 ]; then
    echo "ok - $1"
    passed=$((passed + 1))
  else
    echo "not ok - $1"
    failed=$((failed + 1))
  fi
}

# The colour demo.sh paints the desktop with, and the Options page's background (its
# kPageInfo colour 0x4BB4C8, a COLORREF, as RGB).
desktop='#3a6ea5'
options_page='#C8B44B'

echo "== scripts/demo.sh without a display"
start=$SECONDS
timeout 900 env -u DISPLAY CORVANE_WINEPREFIX="$prefix" CORVANE_DEMO_SHOTS="$shots" \
  CORVANE_BUILD_DIR="${CORVANE_BUILD_DIR:-build/release}" bash scripts/demo.sh >"$work/demo.log" 2>&1
rc=$?
echo "demo.sh exited $rc after $((SECONDS - start)) s; its output is in $work/demo.log"
[ $rc -eq 0 ] || tail -n 30 "$work/demo.log"
case_result "the demo runs headless to its end" $rc

# The share of the picture in exactly that colour, 0 to 1.
share_of() { convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

for shot in demo-menu demo-settings demo-message demo-pdf; do
  file="$shots/$shot.png"
  ok=0
  if [ ! -f "$file" ]; then
    echo "$shot: no screenshot"
    ok=1
  else
    size=$(identify -format '%wx%h' "$file" 2>/dev/null)
    colours=$(identify -format '%k' "$file" 2>/dev/null)
    covered=$(awk -v d="$(share_of "$file" "$desktop")" 'BEGIN { print 1 - d }')
    echo "$shot: $size, $colours colours, ${covered} of the screen not desktop"
    [ "$size" = 1280x1024 ] || { echo "$shot: not the screen's size"; ok=1; }
    above "${colours:-0}" 32 || { echo "$shot: too few colours for a window"; ok=1; }
    # Wine's stand-in for the notification area alone covers about 0.3 %.
    above "$covered" 0.02 || { echo "$shot: hardly anything on the desktop"; ok=1; }
  fi
  case_result "$shot.png is a 1280x1024 screenshot that is not blank" $ok
done

ok=1
if [ -f "$shots/demo-settings.png" ]; then
  page=$(share_of "$shots/demo-settings.png" "$options_page")
  echo "demo-settings: ${page} of the screen in the Options page's colour"
  # The page's background fills about 5 % of the screen; its tab's icon alone, 0.02 %.
  above "$page" 0.02 && ok=0
fi
case_result "the settings screenshot shows the Options page" $ok

# Every process of a Wine prefix carries it in its environment: the wineserver, services.exe,
# the demo services' processes, Corvane and explorer.
left=()
for environ in /proc/[0-9]*/environ; do
  if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "WINEPREFIX=$prefix"; then
    pid=${environ#/proc/}
    pid=${pid%/environ}
    left+=("$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)")
  fi
done
ok=0
if [ ${#left[@]} -gt 0 ]; then
  printf 'still running: %s\n' "${left[@]}"
  ok=1
  # What the demo should have ended is ended here, so the next run starts clean.
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null
fi
grep -q '^Corvane ended\.$' "$work/demo.log" || { echo "the demo did not end Corvane itself"; ok=1; }
case_result "the demo stops Corvane, its services and Wine at its end" $ok

echo "demo: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
