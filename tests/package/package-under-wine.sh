#!/usr/bin/env bash
# The packages as a Windows user meets them. Runs scripts/package.sh for an older build (0.0.1)
# and for this one, then, in a Wine prefix of its own made for the run:
#   - the same commit packs to the same bytes (this build packed again after the older one, which
#     relinked its programs), and a signed package verifies (a throw-away code-signing key);
#   - the shipped programs name no folder of this machine (tests/win/no-build-paths.sh);
#   - a silent install of the older build: files, Start-menu shortcut, installed-apps entry;
#   - the update loop: the installed older build, its update page address pointing at an https
#     server (trusted through the CaBundle setting) that serves this build's dist/, finds it,
#     downloads the installer and verifies its SHA-256 (the e2e test InstalledRelease.*);
#   - an upgrade over the running older build: it is ended, the files replaced, the user's script
#     kept, Corvane back in the tray;
#   - uninstall keeping the user's script and settings, and with /REMOVESETTINGS removing them;
#   - the portable zip from a folder with spaces and non-ASCII letters in its path.
# Prints "ok - <case>" or "not ok - <case>" per case and "package: N passed, M failed" at the end;
# exits 1 when a case failed. Needs the Windows test tree (build/win: corvane-poke and the e2e
# tests) and an X display (tests/support/xvfb.sh).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
# shellcheck source=lib.sh
. tests/package/lib.sh
# shellcheck source=../../scripts/lib/debian-source.sh
. scripts/lib/debian-source.sh
ensure_packages unzip procps || exit 1

work="$root/build/package"
tests_bin="$root/${CORVANE_TEST_TREE:-build/win}/bin"
rm -rf "$work"
mkdir -p "$work"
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
finish() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}
# Whether two dist folders hold the same files with the same bytes.
same_dist() {
  (cd "$1" && sha256sum -- * | LC_ALL=C sort) >"$work/a.sums"
  (cd "$2" && sha256sum -- * | LC_ALL=C sort) >"$work/b.sums"
  diff "$work/a.sums" "$work/b.sums"
}

echo "== Packages: this build, an older one, this one again"
package() {  # $1 = dist folder, rest = environment assignments
  local dist=$1
  shift
  env DIST="$dist" "$@" bash scripts/package.sh >"$dist.log" 2>&1 || {
    tail -n 30 "$dist.log"
    return 1
  }
}
package "$work/new" || { case_result "package this build" 1; finish; }
package "$work/old" CORVANE_VERSION=0.0.1 || { case_result "package an older build" 1; finish; }
package "$work/again" || { case_result "package this build again" 1; finish; }
same_dist "$work/new" "$work/again"
case_result "the same commit packs to the same bytes" $?

# The programs as they ship name no folder of this machine (a user on Windows could create it).
release_tree=${CORVANE_RELEASE_DIR:-build/release}
[[ "$release_tree" = /* ]] || release_tree="$root/$release_tree"
mkdir -p "$work/shipped"
(cd "$work/shipped" && unzip -q "$work"/new/*-win64.zip) &&
  bash tests/win/no-build-paths.sh "$root" "$release_tree" "$work"/shipped/Corvane/*.exe
case_result "the shipped programs name no folder of the build machine" $?

make_code_signing_pfx "$work/key" &&
  package "$work/signed" CORVANE_SIGN_PFX="$work/key/sign.pfx" \
    CORVANE_SIGN_PASSWORD_FILE="$work/key/sign.pass"
signed=$?
if [ $signed -eq 0 ]; then
  mkdir -p "$work/signed-zip"
  (cd "$work/signed-zip" && unzip -q "$work"/signed/*-win64.zip) || signed=1
  for file in "$work"/signed/*-setup.exe "$work"/signed-zip/Corvane/*.exe; do
    verify_signed "$file" "$work/key/root.pem" || {
      echo "not signed as it should be: $file"
      signed=1
    }
  done
  # The page and the checksums describe the signed installer.
  setup=$(basename "$work"/signed/*-setup.exe)
  (cd "$work/signed" && grep " $setup\$" SHA256SUMS | sha256sum -c --quiet -) || signed=1
  grep -q "CONTENT=\"$(sha256sum "$work/signed/$setup" | cut -d' ' -f1)\"" "$work/signed/update.html" ||
    signed=1
fi
case_result "a signed package verifies" $signed

old_setup=$(ls "$work"/old/*-setup.exe)
new_setup=$(ls "$work"/new/*-setup.exe)
new_zip=$(ls "$work"/new/*-win64.zip)
new_version=$(sed -nE 's/.*NAME="qlVersion" CONTENT="([^"]*)".*/\1/p' "$work/new/update.html")

echo "== A fresh Wine prefix"
export CORVANE_WINEPREFIX="$work/wineprefix"
# shellcheck source=../support/wine-env.sh
. tests/support/wine-env.sh
tests/support/wine-prefix.sh >/dev/null || { case_result "a fresh Wine prefix" 1; finish; }
# Wine links the profile's Desktop, Downloads and the like to the Linux home folder: made real
# folders, what the tests write (a download, an unzipped copy) stays inside the prefix.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
done
wine_run() { "$CORVANE_WINE" "$@"; }
profile=$(wine_run cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
unix_of() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
local_appdata=$(unix_of "$(wine_run cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
appdata=$(unix_of "$(wine_run cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
instdir="$local_appdata/Programs/Corvane"
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Corvane.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane'
poke="$tests_bin/corvane-poke.exe"
title='Corvane[Corvane]'

reg_value() {  # key, name: the value's data, or nothing
  wine_run reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -nE "s/^ +$2 +REG_[A-Z_]+ +(.*)$/\1/p"
}
corvane_pids() {  # the processes of this prefix running a corvane.exe
  local pid
  for pid in $(pgrep -f 'corvane\.exe' 2>/dev/null); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
wait_for() {  # seconds, command...: polls until the command succeeds
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
no_file() { [ ! -e "$1" ]; }
uninstalled() { [ ! -e "$instdir/uninstall.exe" ] && [ -z "$(reg_value "$uninstall_key" DisplayName)" ]; }
# The uninstaller copies itself to the temp folder and returns at once: wait for its work.
uninstall() {
  wine_run "$instdir/uninstall.exe" /S "$@" &&
    wait_for 60 uninstalled
}
in_tray() { wine_run "$poke" open-menu "$title" right 40000 >/dev/null && wine_run "$poke" close-menu "$title" >/dev/null; }

echo "== Install the older build silently"
start=$SECONDS
wine_run "$old_setup" /S
install_rc=$?
echo "installed in $((SECONDS - start)) s"
ok=$install_rc
for file in corvane.exe corvane-cert.exe corvane-check.exe corvane.ini corvane-icons.bmp \
  uninstall.exe LICENSE.txt THIRD-PARTY-NOTICES.md docs/menu-script.md; do
  [ -f "$instdir/$file" ] || { echo "missing: $instdir/$file"; ok=1; }
done
[ -f "$shortcut" ] || { echo "no Start-menu shortcut"; ok=1; }
for name in DisplayName DisplayVersion Publisher DisplayIcon UninstallString EstimatedSize; do
  [ -n "$(reg_value "$uninstall_key" "$name")" ] || { echo "the Apps entry has no $name"; ok=1; }
done
[[ "$(reg_value "$uninstall_key" DisplayVersion)" == 0.0.1* ]] || { echo "the Apps entry is not 0.0.1"; ok=1; }
case_result "a silent install into a fresh prefix" $ok

echo "== The update loop"
make_tls_server_cert "$work/tls" localhost &&
  make_tls_server_cert "$work/other" localhost &&
  port=$(start_https_server "$work/tls" "$work/new")
if [ -n "${port:-}" ]; then
  CORVANE_INSTALLED_EXE="$(winepath -w "$instdir/corvane.exe" 2>/dev/null)" \
    CORVANE_UPDATE_PAGE="https://localhost:$port/update.html" \
    CORVANE_UPDATE_ROOTS="$(winepath -w "$work/tls/root.pem" 2>/dev/null)" \
    CORVANE_UPDATE_VERSION="$new_version" \
    CORVANE_UPDATE_SHA256="$(sha256sum "$new_setup" | cut -d' ' -f1)" \
    CORVANE_OTHER_ROOTS="$(winepath -w "$work/other/root.pem" 2>/dev/null)" \
    wine_run "$tests_bin/corvane_e2e_tests.exe" --gtest_filter='InstalledRelease.*' >"$work/update-loop.log" 2>&1
  rc=$?
  grep -q '\[  PASSED  \] 2 tests' "$work/update-loop.log" || rc=1
  [ $rc -eq 0 ] || tail -n 40 "$work/update-loop.log"
  stop_https_server "$work/tls"
else
  rc=1
fi
case_result "the installed build finds, downloads and verifies the newer one over https, and believes no other server" $rc

echo "== Upgrade over the running older build"
# A comment of the user's in the user's own part of the script ([Options] is the program's and
# is written anew at every load).
awk 'NR == 1 { print; print "! kept by the upgrade\r"; next } 1' "$instdir/corvane.ini" >"$work/ini" &&
  cp "$work/ini" "$instdir/corvane.ini"
wine_run "$instdir/corvane.exe" &
ok=0
in_tray || { echo "the older build did not come up in the tray"; ok=1; }
old_pids=$(corvane_pids)
start=$SECONDS
wine_run "$new_setup" /S || ok=1
echo "upgraded in $((SECONDS - start)) s"
for pid in $old_pids; do
  ! kill -0 "$pid" 2>/dev/null || { echo "the older build still runs (pid $pid)"; ok=1; }
done
unzip -p "$new_zip" Corvane/corvane.exe | cmp -s - "$instdir/corvane.exe" ||
  { echo "corvane.exe was not replaced"; ok=1; }
grep -q '^! kept by the upgrade' "$instdir/corvane.ini" || { echo "the user's script was replaced"; ok=1; }
[[ "$(reg_value "$uninstall_key" DisplayVersion)" == "${new_version%.0}"* ]] ||
  { echo "the Apps entry still names the older version"; ok=1; }
in_tray || { echo "Corvane did not come back in the tray"; ok=1; }
case_result "an upgrade over a running older build" $ok

echo "== Uninstall, keeping the user's settings"
wine_run reg add 'HKCU\Software\corvane64\Custom' /v Marker /d kept /f >/dev/null
# The auto-start task as the settings window makes it (Wine's scheduler keeps no logon trigger,
# so the same task with a time trigger).
cat >"$work/autostart.xml" <<XML
<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Triggers><TimeTrigger><StartBoundary>2030-01-01T09:00:00</StartBoundary></TimeTrigger></Triggers>
  <Actions><Exec><Command>$(winepath -w "$instdir/corvane.exe" 2>/dev/null)</Command></Exec></Actions>
</Task>
XML
task_file="$(unix_of 'C:\windows\system32\Tasks')/AutoStartZeffoSQ"
wine_run schtasks /Create /TN AutoStartZeffoSQ /XML "$(winepath -w "$work/autostart.xml" 2>/dev/null)" /F >/dev/null 2>&1
[ -f "$task_file" ] || echo "(no auto-start task could be made here: its removal is not checked)"
start=$SECONDS
uninstall
ok=$?
echo "uninstalled in $((SECONDS - start)) s"
[ -z "$(corvane_pids)" ] || { echo "Corvane still runs"; ok=1; }
for file in corvane.exe corvane-cert.exe corvane-check.exe uninstall.exe docs; do
  [ ! -e "$instdir/$file" ] || { echo "left behind: $file"; ok=1; }
done
[ ! -e "$shortcut" ] || { echo "the shortcut is left"; ok=1; }
[ ! -e "$task_file" ] || { echo "the auto-start task is left"; ok=1; }
grep -q '^! kept by the upgrade' "$instdir/corvane.ini" 2>/dev/null || { echo "the user's script is gone"; ok=1; }
[ "$(reg_value 'HKCU\Software\corvane64\Custom' Marker)" = kept ] || { echo "the settings are gone"; ok=1; }
case_result "uninstall keeps the user's script and settings" $ok

echo "== Install again, uninstall removing the settings"
wine_run "$new_setup" /S
ok=$?
grep -q '^! kept by the upgrade' "$instdir/corvane.ini" || { echo "a new install replaced the kept script"; ok=1; }
uninstall /REMOVESETTINGS || ok=1
[ ! -e "$instdir" ] || { echo "left behind: $(ls -A "$instdir" | tr '\n' ' ')"; ok=1; }
[ -z "$(reg_value 'HKCU\Software\corvane64\Custom' Marker)" ] || { echo "the settings are left"; ok=1; }
case_result "uninstall with Remove my settings removes them" $ok

echo "== The portable zip from an awkward path"
portable="$(unix_of "$profile")/Desktop/Tools and More Ünïcode 工具"
rm -rf "$portable"
mkdir -p "$portable"
(cd "$portable" && unzip -q "$new_zip")
wine_run "$portable/Corvane/corvane.exe" &
ok=0
in_tray || { echo "the unzipped corvane.exe did not come up in the tray"; ok=1; }
wine_run "$portable/Corvane/corvane.exe" -quit -id=Corvane
wait_for 30 test -z "$(corvane_pids)" || { echo "it did not quit"; ok=1; }
[ -f "$portable/Corvane/corvane.ini" ] || ok=1
case_result "the portable zip runs from a path with spaces and non-ASCII letters" $ok

timeout 60 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null
finish
