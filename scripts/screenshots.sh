#!/usr/bin/env bash
# Makes the README's pictures again from the demo's headless run (scripts/demo.sh under a private
# Xvfb): docs/images/tray-menu.png, the right-click menu, and docs/images/settings.png, the
# settings window on its Options page, each cropped to the window with a little desktop around it.
#   bash scripts/screenshots.sh
# CORVANE_WINEPREFIX and CORVANE_BUILD_DIR are passed on to the demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT

# Without a display the demo runs its scripted tour and leaves its screenshots in $shots.
env -u DISPLAY CORVANE_DEMO_SHOTS="$shots" bash scripts/demo.sh

# Wine shows its stand-in for the notification area at the top left of a screen without one: the
# top rows go, then the plain desktop around the one window left, and a margin of it comes back.
# An 8-bit palette is plenty for flat window colours and keeps the files small.
crop() {
  convert "$shots/$1" -crop +0+60 +repage -trim +repage \
    -bordercolor '#3a6ea5' -border 12 -strip -colors 256 PNG8:"$2"
  echo "$2: $(identify -format '%wx%h' "$2"), $(stat -c %s "$2") bytes"
}
mkdir -p docs/images
crop demo-menu.png docs/images/tray-menu.png
crop demo-settings.png docs/images/settings.png
