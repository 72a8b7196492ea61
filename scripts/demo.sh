#!/usr/bin/env bash
# Runs Corvane on the bundled demo script (demo/demo.ini) in Wine.
#
# Installs what is missing, builds the optimised Windows tree (corvane.exe, the test service that
# stands in for the two demo services, and corvane-poke, the demo's helper inside Wine), prepares
# the Wine prefix, registers the demo services CorvaneDemoWeb and CorvaneDemoDb, and starts
# corvane.exe from build/demo/, where demo.ini is its program INI file.
#
# With a usable display Corvane simply runs until you choose Exit in its menu (or press Ctrl-C).
# Without one it runs under a private Xvfb: the script opens the right-click menu, saves a
# screenshot in build/demo-menu.png, opens the settings window, a message item and the PDF manual
# (build/demo-settings.png, demo-message.png, demo-pdf.png), then ends Corvane. Either way the
# demo services are stopped at the end.
#
# CORVANE_BUILD_DIR (default build/release, the tree scripts/package.sh builds too) chooses the
# Windows build tree; CORVANE_DEMO_SHOTS (default build) the folder of the screenshots.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${CORVANE_BUILD_DIR:-build/release}"
demo_id=CorvaneDemo
shots="$(mkdir -p "${CORVANE_DEMO_SHOTS:-build}" && cd "${CORVANE_DEMO_SHOTS:-build}" && pwd)"

step() { printf '\n== %s\n' "$*"; }

step "Packages"
scripts/install-deps.sh
# shellcheck source=../tests/support/wine-env.sh
. tests/support/wine-env.sh

step "Poppler for the Windows build"
poppler_prefix=$(scripts/build-poppler.sh | tail -n 1)
echo "$poppler_prefix"

step "Windows build ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCORVANE_POPPLER_PREFIX="$poppler_prefix" >/dev/null
cmake --build "$build" -j"$(nproc)" --target corvane corvane-testsvc corvane-poke

step "Display and Wine prefix"
headless=no
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then headless=yes; fi
# shellcheck source=../tests/support/xvfb.sh
. tests/support/xvfb.sh
ensure_display
tests/support/wine-prefix.sh

step "Menu look"
# The tray menus draw from the per-user appearance values, which the settings dialog edits; the
# demo gives its right menu's side bar a caption and colours of its own there.
appearance='HKCU\Software\corvane64\Custom'
look() { "$CORVANE_WINE" reg add "$appearance" /v "$1" /t "$2" /d "$3" /f >/dev/null; }
look RightCaptionBarText REG_SZ "Corvane demo"
look ReadRightColorBarStart REG_DWORD 8388608   # navy
look ReadRightColorBarEnd REG_DWORD 16744448    # $00FF8000, a light blue
look RightStyleBar REG_DWORD 1                  # vertical
look RightFontColor REG_DWORD 16777215          # white
look RightFontStyle REG_DWORD 1                 # bold
look RightFontSize REG_DWORD 16
echo "Software\corvane64\Custom: the right menu's bar caption and colours"

step "Demo folder build/demo"
demo="$root/build/demo"
mkdir -p "$demo"
# A running demo keeps its exe open; it was asked to quit above at the latest.
cp "$build/bin/corvane.exe" "$build/bin/corvane-testsvc.exe" "$build/bin/corvane-poke.exe" "$demo/"
cp demo/demo.ini "$demo/corvane.ini"
cp demo/demo-icons.bmp demo/demo-notes.rtf demo/demo-manual.pdf demo/demo-page.html "$demo/"
poke() { "$CORVANE_WINE" "$demo/corvane-poke.exe" "$@"; }
# Run from the demo folder: the demo's message items name their files relative to it.
corvane() { (cd "$demo" && exec "$CORVANE_WINE" ./corvane.exe "$@"); }

step "Demo services"
testsvc="$(winepath -w "$demo/corvane-testsvc.exe")"
poke install-service CorvaneDemoWeb "Demo Web Server" "$testsvc"
poke install-service CorvaneDemoDb "Demo Database" "$testsvc"
echo "CorvaneDemoWeb (Demo Web Server) and CorvaneDemoDb (Demo Database) registered"

corvane_pid=
# Ends the demo's corvane.exe: asked first, by its identity; one that cannot be asked (an error
# box open, say) is ended by its path.
end_corvane() {
  [ -n "$corvane_pid" ] || return 0
  if kill -0 "$corvane_pid" 2>/dev/null; then
    corvane -quit -id=$demo_id
    local i
    for i in $(seq 1 100); do
      kill -0 "$corvane_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$corvane_pid" 2>/dev/null && poke end-program "$(winepath -w "$demo/corvane.exe")"
  fi
  wait "$corvane_pid" 2>/dev/null
  corvane_pid=
}
finish() {
  set +e
  end_corvane
  poke stop-service CorvaneDemoWeb
  poke stop-service CorvaneDemoDb
  wineserver -w
  stop_display
}
trap finish EXIT
trap 'exit 130' INT TERM

if [ "$headless" = no ]; then
  step "Corvane runs on $DISPLAY: right-click its tray icon; Exit in the menu or Ctrl-C ends it"
  corvane &
  corvane_pid=$!
  wait "$corvane_pid" || true
  exit 0
fi

step "Corvane runs headless on $DISPLAY"
# A desktop colour behind the windows rather than Xvfb's bare black.
display -size 8x8 -window root xc:'#3a6ea5' 2>/dev/null || true
corvane &
corvane_pid=$!
# Waits for the main window and the end of start-up (a few seconds), then opens the menu.
poke open-menu "Corvane[$demo_id]" right 90000 5  # highlight "Stack page"
sleep 1  # let the menu paint before the picture is taken
import -window root "$shots/demo-menu.png"
echo "Screenshot of the open menu: $shots/demo-menu.png"
poke close-menu "Corvane[$demo_id]"
# The settings window on its Options page, while no other window of the demo is open.
poke open-menu "Corvane[$demo_id]" right 30000 10 choose
poke select-tab Corvane 5
sleep 2
import -window root "$shots/demo-settings.png"
echo "Screenshot of the settings window: $shots/demo-settings.png"
# Then a message item: the release notes (an RTF file) in the message window.
poke open-menu "Corvane[$demo_id]" right 30000 8 choose
sleep 2
import -window root "$shots/demo-message.png"
echo "Screenshot of a message item: $shots/demo-message.png"
# And the PDF manual in the viewer.
poke open-menu "Corvane[$demo_id]" right 30000 9 choose
sleep 3
import -window root "$shots/demo-pdf.png"
echo "Screenshot of the PDF viewer: $shots/demo-pdf.png"
sleep 1
end_corvane
echo "Corvane ended."
