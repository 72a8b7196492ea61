#!/usr/bin/env bash
# Creates the private Wine prefix once; later calls reuse it. Either way the Windows core fonts
# that PDF documents name without embedding them (Arial, Times New Roman, Courier New) are put
# into C:\windows\Fonts when missing, as metric-compatible Liberation fonts: a fresh prefix has
# none, and the PDF viewer would draw such text with nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  echo "Creating the Wine prefix in $WINEPREFIX ..."
  "$CORVANE_WINE" wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "Wine prefix creation failed" >&2; exit 1; }
fi

liberation=/usr/share/fonts/truetype/liberation
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for pair in arial:LiberationSans times:LiberationSerif cour:LiberationMono; do
  windows=${pair%%:*}
  family=${pair#*:}
  for style in ":Regular" "bd:Bold" "i:Italic" "bi:BoldItalic"; do
    target="$fonts/$windows${style%%:*}.ttf"
    source="$liberation/$family-${style#*:}.ttf"
    if [ ! -f "$target" ] && [ -f "$source" ]; then cp "$source" "$target"; fi
  done
done
