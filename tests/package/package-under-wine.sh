#!/usr/bin/env bash
# The packages as a Windows user meets them. Runs scripts/package.sh for an older build (0.0.1)
# and for this one, then, in a Wine prefix of its own made for the run:
#   - the same commit packs to the same bytes (this build packed again after the older one, which
#     relinked its programs), and a signed package verifies (a throw-away code-signing key);
#   - the shipped programs name no folder of this machine (tests/win/no-build-paths.sh);
#   - a silent install of the older build: files, Start-menu shortcut, installed-apps entry;
#   - another program's window titled like Corvane's is neither taken for Corvane nor closed;
#   - the update loop: the installed older build, its update page address pointing at an https
#     server (trusted through the CaBundle setting) that serves this build's dist/, finds it,
#     downloads the installer and verifies its SHA-256 (the e2e test InstalledRelease.*);
#   - an upgrade over the running older build whose ID has blanks and quotes: it is ended, the files
#     replaced, the user's script kept, Corvane back in the tray; one that will not end stops
#     the set-up and keeps its files;
#   - uninstall keeping the user's script and settings, and with /REMOVESETTINGS removing them;
#     a portable copy's auto-start task stays;
#   - an install into a folder of the user's: uninstalling, with or without /REMOVESETTINGS,
#     deletes what the installer and Corvane put there and nothing else;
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
uninstalled() { [ ! -e "${1:-$instdir}/uninstall.exe" ] && [ -z "$(reg_value "$uninstall_key" DisplayName)" ]; }
# The uninstaller copies itself to the temp folder and returns at once: wait for its work.
uninstall() {  # [/REMOVESETTINGS]: from the default folder
  uninstall_from "$instdir" "$@"
}
uninstall_from() {  # folder [/REMOVESETTINGS]
  local folder=$1
  shift
  wine_run "$folder/uninstall.exe" /S "$@" &&
    wait_for 60 uninstalled "$folder"
}
in_tray() {  # [title]
  wine_run "$poke" open-menu "${1:-$title}" right 40000 >/dev/null &&
    wine_run "$poke" close-menu "${1:-$title}" >/dev/null
}
# stand_in CLASS TITLE: a window of that class and title that will not close, for 60 s at most;
# its process id in $stand_in_pid. end_stand_in ends it.
stand_in() {
  rm -f "$work/stand-in.out"
  # Not through a function: $! is then the program's own process.
  "$CORVANE_WINE" "$poke" stand-in-window "$1" "$2" 60 >"$work/stand-in.out" 2>&1 &
  stand_in_pid=$!
  wait_for 20 grep -qs shown "$work/stand-in.out"
}
end_stand_in() {
  kill "$stand_in_pid" 2>/dev/null
  wait "$stand_in_pid" 2>/dev/null
  return 0
}
# The files the portable zip holds, which the installer puts in its folder too.
zip_files() { unzip -Z1 "$new_zip" | sed -n 's|^Corvane/||p' | grep -v '/$' | LC_ALL=C sort; }
# make_task NAME PROGRAM: a task of that name starting PROGRAM (Windows path). Wine's scheduler
# keeps no logon trigger, so a time trigger; it keeps no action either (see task_program_kept).
make_task() {
  cat >"$work/task.xml" <<XML
<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Triggers><TimeTrigger><StartBoundary>2030-01-01T09:00:00</StartBoundary></TimeTrigger></Triggers>
  <Actions><Exec><Command>$2</Command></Exec></Actions>
</Task>
XML
  wine_run schtasks /Create /TN "$1" /XML "$(winepath -w "$work/task.xml" 2>/dev/null)" /F >/dev/null 2>&1
}
tasks_folder="$(unix_of 'C:\windows\system32\Tasks')"
# Whether the scheduler kept the program the task starts: Wine's does not, and then which copy a
# task belongs to cannot be read here (the choice is shown over a fake scheduler by OwnTasksTest).
task_program_kept() { grep -aq '<Command>' "$tasks_folder/$1" 2>/dev/null; }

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

echo "== Another program's window titled like Corvane"
# Corvane does not run; a window of another class bears its title. Installing again must not
# wait for it to close, nor start Corvane as if it had ended it, and the quit switch leaves it be.
ok=0
stand_in OtherProgramWindow "$title" || { echo "the stand-in window did not show"; ok=1; }
wine_run "$instdir/corvane.exe" -quit -id=Corvane
quit_rc=$?
[ $quit_rc -eq 0 ] || { echo "the quit switch said $quit_rc with no Corvane running"; ok=1; }
start=$SECONDS
wine_run "$old_setup" /S || { echo "the install failed"; ok=1; }
took=$((SECONDS - start))
echo "installed again in $took s"
[ $took -lt 20 ] || { echo "the installer waited for the other program's window"; ok=1; }
sleep 2
[ -z "$(corvane_pids)" ] || { echo "the installer started Corvane, which had not been running"; ok=1; }
kill -0 "$stand_in_pid" 2>/dev/null || { echo "the other program ended"; ok=1; }
end_stand_in
if [ -n "$(corvane_pids)" ]; then
  in_tray
  wine_run "$instdir/corvane.exe" -quit -id=Corvane
  wait_for 30 test -z "$(corvane_pids)"
fi
case_result "another program's window titled like Corvane is neither waited for nor taken for it" $ok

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
# An ID with blanks and quotes, which the quit switch must get whole as one argument.
stack_id='My "Big" Stack'
stack_title="Corvane[$stack_id]"
awk -v id="$stack_id" 'NR == 1 { print; print "! kept by the upgrade\r"; next } /^ID=/ { print "ID=" id; next } 1' \
  "$instdir/corvane.ini" >"$work/ini" &&
  cp "$work/ini" "$instdir/corvane.ini"
wine_run "$instdir/corvane.exe" &
ok=0
in_tray "$stack_title" || { echo "the older build did not come up in the tray"; ok=1; }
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
in_tray "$stack_title" || { echo "Corvane did not come back in the tray"; ok=1; }
case_result "an upgrade over a running older build" $ok

echo "== An install over a Corvane that will not end"
# Its window answers the quit switch's request and stays: the switch says 1, and the set-up
# stops before it replaces a file under it.
ok=0
wine_run "$instdir/corvane.exe" -quit "-id=$stack_id" || { echo "Corvane did not quit when asked"; ok=1; }
wait_for 30 test -z "$(corvane_pids)" || { echo "Corvane still runs after the quit switch"; ok=1; }
printf 'changed while running\r\n' >>"$instdir/changelog.txt"
cp "$instdir/changelog.txt" "$work/changelog.running"
stand_in CorvaneMainWindow "$stack_title" || { echo "the stand-in window did not show"; ok=1; }
wine_run "$instdir/corvane.exe" -quit "-id=$stack_id"
quit_rc=$?
[ $quit_rc -eq 1 ] || { echo "the quit switch said $quit_rc for an instance that stayed"; ok=1; }
wine_run "$new_setup" /S && { echo "the install went on"; ok=1; }
cmp -s "$work/changelog.running" "$instdir/changelog.txt" ||
  { echo "the files of the running Corvane were replaced"; ok=1; }
end_stand_in
wine_run "$instdir/corvane.exe" &
in_tray "$stack_title" || { echo "Corvane did not start again"; ok=1; }
case_result "an install over a Corvane that will not end stops and keeps its files" $ok

echo "== Uninstall, keeping the user's settings"
wine_run reg add 'HKCU\Software\corvane64\Custom' /v Marker /d kept /f >/dev/null
# A note of the user's in the docs folder the installer filled.
printf 'mine\r\n' >"$instdir/docs/my-notes.txt"
# The auto-start task as a portable copy's settings window makes it: the same name, another
# program. It is not this copy's to remove.
task_file="$tasks_folder/AutoStartZeffoSQ"
make_task AutoStartZeffoSQ 'D:\Tools\Corvane\corvane.exe'
task_made=0
[ -f "$task_file" ] && task_made=1
[ $task_made -eq 1 ] || echo "(no auto-start task could be made here: that it stays is not checked)"
start=$SECONDS
uninstall
ok=$?
echo "uninstalled in $((SECONDS - start)) s"
[ -z "$(corvane_pids)" ] || { echo "Corvane still runs"; ok=1; }
for file in $(zip_files | grep -vx corvane.ini) uninstall.exe; do
  [ ! -e "$instdir/$file" ] || { echo "left behind: $file"; ok=1; }
done
[ "$(ls -A "$instdir/docs" 2>/dev/null)" = my-notes.txt ] ||
  { echo "the docs folder holds '$(ls -A "$instdir/docs" 2>/dev/null | tr '\n' ' ')', not the user's note alone"; ok=1; }
[ ! -e "$shortcut" ] || { echo "the shortcut is left"; ok=1; }
[ $task_made -eq 0 ] || [ -f "$task_file" ] || { echo "the portable copy's auto-start task was removed"; ok=1; }
grep -q '^! kept by the upgrade' "$instdir/corvane.ini" 2>/dev/null || { echo "the user's script is gone"; ok=1; }
[ "$(reg_value 'HKCU\Software\corvane64\Custom' Marker)" = kept ] || { echo "the settings are gone"; ok=1; }
case_result "uninstall keeps the user's script and settings" $ok

echo "== Install again, uninstall removing the settings"
rm -f "$instdir/docs/my-notes.txt"
wine_run "$new_setup" /S
ok=$?
grep -q '^! kept by the upgrade' "$instdir/corvane.ini" || { echo "a new install replaced the kept script"; ok=1; }
# Every file of the package is installed (the uninstaller deletes them by name).
[ "$(cd "$instdir" && find . -type f ! -name uninstall.exe -printf '%P\n' | LC_ALL=C sort)" = "$(zip_files)" ] ||
  { echo "the installed files are not the package's"; ok=1; }
# This copy's auto-start task goes with it, where the scheduler keeps what a task starts.
make_task AutoStartZeffoSQ "$(winepath -w "$instdir/corvane.exe" 2>/dev/null)"
own_task_readable=1
task_program_kept AutoStartZeffoSQ || own_task_readable=0
uninstall /REMOVESETTINGS || ok=1
[ ! -e "$instdir" ] || { echo "left behind: $(ls -A "$instdir" | tr '\n' ' ')"; ok=1; }
[ -z "$(reg_value 'HKCU\Software\corvane64\Custom' Marker)" ] || { echo "the settings are left"; ok=1; }
if [ $own_task_readable -eq 1 ]; then
  [ ! -e "$task_file" ] || { echo "this copy's auto-start task is left"; ok=1; }
else
  echo "(this scheduler keeps no task's program: that this copy's auto-start task goes is shown over a fake)"
fi
wine_run schtasks /Delete /TN AutoStartZeffoSQ /F >/dev/null 2>&1
case_result "uninstall with Remove my settings removes them" $ok

echo "== An install into a folder of the user's"
# The user's own stack folder with a docs folder and a certificate folder of its own; Corvane's
# settings page then writes its certificates beside the user's.
stack="$(unix_of 'C:\')/stack"
rm -rf "$stack"
mkdir -p "$stack/docs" "$stack/bin/certificats"
printf 'mine\r\n' >"$stack/docs/my-notes.txt"
printf 'mine\r\n' >"$stack/bin/certificats/my-server.crt"
printf 'mine\r\n' >"$stack/bin/readme.txt"
users_files() { (cd "$stack" && find . -type f -printf '%P\n' | LC_ALL=C sort); }
before=$(users_files)
corvane_made="Dev_CA.pfx Dev_CA.serial site.test-certonly.pem site.test-privatekey.pem site.test-inters.pem"
ok=0
wine_run "$new_setup" /S '/D=C:\stack' || { echo "the install into C:\stack failed"; ok=1; }
[ -f "$stack/corvane.exe" ] || { echo "nothing was installed into C:\stack"; ok=1; }
for file in $corvane_made; do printf 'x' >"$stack/bin/certificats/$file"; done
uninstall_from "$stack" || { echo "the uninstall from C:\stack did not finish"; ok=1; }
after=$(users_files)
for file in $before corvane.ini; do
  grep -qx "$file" <<<"$after" || { echo "the plain uninstall deleted $file"; ok=1; }
done
for file in $(zip_files | grep -vx corvane.ini) uninstall.exe; do
  [ ! -e "$stack/$file" ] || { echo "left behind: $file"; ok=1; }
done
for file in $corvane_made; do
  [ -e "$stack/bin/certificats/$file" ] || { echo "the plain uninstall deleted Corvane's $file"; ok=1; }
done
wine_run "$new_setup" /S '/D=C:\stack' || { echo "the second install into C:\stack failed"; ok=1; }
uninstall_from "$stack" /REMOVESETTINGS || { echo "the uninstall from C:\stack did not finish"; ok=1; }
[ "$(users_files)" = "$before" ] ||
  { echo "C:\stack holds '$(users_files | tr '\n' ' ')', not the user's files alone"; ok=1; }
rm -rf "$stack"
case_result "uninstalling from a folder of the user's deletes only what was put there" $ok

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
