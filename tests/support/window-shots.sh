#!/usr/bin/env bash
# Pictures of every window, page and editor the window tests open, to compare two builds by eye
# and by count of differing pixels.
#
#   window-shots.sh BUILD_DIR OUT_DIR      runs BUILD_DIR's corvane_ui_tests.exe under Wine on a
#                                          private Xvfb at 96 and at 144 DPI; the tests' Shoot
#                                          calls leave OUT_DIR/96/NAME.png and OUT_DIR/144/NAME.png
#   window-shots.sh --compare DIR_A DIR_B  prints, for every picture in either folder (sub-folders
#                                          too), ImageMagick's `compare -metric AE` count
#
# The names come from the tests' steps, so a picture is of the same window at the same moment in
# both runs. Each DPI runs in a new Wine prefix of its own, made as the tests make theirs: what
# earlier runs left in a prefix's registry (a window's stored size, say) would change the
# pictures. Extra arguments after OUT_DIR go to the test program (a --gtest_filter, say). Test
# failures do not stop the run: at 144 DPI the tests that measure in 96-DPI pixels fail, and
# their pictures are still wanted.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() {
  sed -n '4,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

compare_dirs() {
  local a=$1 b=$2 name metric size_a size_b differing=0 total=0
  [ -d "$a" ] && [ -d "$b" ] || usage
  while IFS= read -r name; do
    total=$((total + 1))
    if [ ! -f "$a/$name" ]; then
      printf '%s\tonly in %s\n' "$name" "$b"
      differing=$((differing + 1))
    elif [ ! -f "$b/$name" ]; then
      printf '%s\tonly in %s\n' "$name" "$a"
      differing=$((differing + 1))
    else
      # AE: the number of pixels that differ. Pictures of different sizes are not compared
      # pixel by pixel: their sizes are printed instead.
      size_a=$(identify -format '%wx%h' "$a/$name")
      size_b=$(identify -format '%wx%h' "$b/$name")
      if [ "$size_a" = "$size_b" ]; then
        metric=$(compare -metric AE "$a/$name" "$b/$name" null: 2>&1)
      else
        metric="sizes $size_a $size_b"
      fi
      printf '%s\t%s\n' "$name" "$metric"
      [ "${metric%% *}" = "0" ] || differing=$((differing + 1))
    fi
  done < <({
    (cd "$a" && find . -name '*.png')
    (cd "$b" && find . -name '*.png')
  } | sed 's|^\./||' | sort -u)
  printf '%d of %d pictures differ\n' "$differing" "$total"
}

if [ "${1:-}" = "--compare" ]; then
  [ $# -eq 3 ] || usage
  compare_dirs "$2" "$3"
  exit 0
fi
[ $# -ge 2 ] || usage
build=$(cd "$1" && pwd) || usage
mkdir -p "$2" && out=$(cd "$2" && pwd) || usage
shift 2
exe="$build/bin/corvane_ui_tests.exe"
[ -f "$exe" ] || { echo "no $exe: build the Windows tree first" >&2; exit 1; }

# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
# A screen large enough for the settings window at 144 DPI; the same for every run.
# shellcheck source=xvfb.sh
. "$here/xvfb.sh"
unset DISPLAY
CORVANE_XVFB_SCREEN=${CORVANE_SHOTS_SCREEN:-2560x1600x24} ensure_display ||
  { echo "no X display" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvane-shots.XXXXXX")
export WINEPREFIX=
finish() {
  [ -z "$WINEPREFIX" ] || wineserver -k 2>/dev/null
  rm -rf "$scratch"
  stop_display
}
trap finish EXIT

set_dpi() {
  local key
  for key in 'HKCU\Control Panel\Desktop' \
    'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    "$CORVANE_WINE" reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  done
  # Programs read it as they start; the next one starts with a fresh server.
  wineserver -w
}

status=0
for dpi in 96 144; do
  echo "== $dpi DPI"
  export WINEPREFIX="$scratch/prefix-$dpi"
  CORVANE_WINEPREFIX=$WINEPREFIX "$here/wine-prefix.sh" >/dev/null || exit 1
  set_dpi "$dpi"
  bmp="$out/$dpi.bmp"
  rm -rf "$bmp" "${out:?}/$dpi"
  mkdir -p "$bmp" "$out/$dpi"
  (cd "$build/tests/ui" &&
    CORVANE_SHOT_DIR="Z:${bmp//\//\\}" "$CORVANE_WINE" "$exe" "$@") >"$out/$dpi.log" 2>&1 ||
    status=1
  wineserver -w
  rm -rf "$WINEPREFIX"
  WINEPREFIX=
  tr -d '\r' <"$out/$dpi.log" | grep -E '^\[  (PASSED|FAILED)  \] ' | sed 's/ ([0-9]* ms)$//' | sort -u
  for picture in "$bmp"/*.bmp; do
    [ -f "$picture" ] || continue
    name=$(basename "$picture" .bmp)
    convert "$picture" "$out/$dpi/$name.png"
  done
  rm -rf "$bmp"
  echo "$(find "$out/$dpi" -name '*.png' | wc -l) pictures in $out/$dpi (log: $out/$dpi.log)"
done
[ $status -eq 0 ] || echo "some tests failed (see the logs); the pictures are kept" >&2
exit 0
