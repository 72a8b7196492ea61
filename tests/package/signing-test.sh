#!/usr/bin/env bash
# The Authenticode signing of scripts/package.sh (scripts/lib/sign.sh), on a tiny Windows program
# built here instead of a Corvane build: signatures that verify against a throw-away root, and
# keys that cannot sign (a wrong or missing password, a missing key, a time-stamping server that
# does not answer) refused with one line and the file left as it was. Whoever watches the process
# list or the output must never see the password. Prints a line per case; exits 1 on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=lib.sh
. "$root/tests/package/lib.sh" || exit 1
# shellcheck source=../../scripts/lib/sign.sh
. "$root/scripts/lib/sign.sh" || exit 1

work=$(mktemp -d)
trap 'stop_timestamp_server "$work"; rm -rf "$work"' EXIT
failed=0
ok() { echo "ok - $1"; }
bad() {
  echo "not ok - $1: $2"
  failed=1
}

printf 'int main(void) { return 0; }\n' >"$work/tiny.c"
x86_64-w64-mingw32-gcc -O2 -s -o "$work/tiny.exe" "$work/tiny.c" || {
  echo "FAIL - cannot build the tiny Windows program"
  exit 1
}
# An odd mode and an old time stamp: signing must keep both (package.sh's archives use them).
chmod 0751 "$work/tiny.exe"
touch -d @1600000000 "$work/tiny.exe"
printf 'This is not a Windows program.\n' >"$work/text.exe"
make_code_signing_pfx "$work/key" || {
  echo "FAIL - cannot make the test key"
  exit 1
}
password=$(head -n 1 "$work/key/sign.pass")
printf '%s\n' "not $password" >"$work/wrong.pass"
: >"$work/empty.pass"

# osslsigncode's command lines, as anyone on the machine sees them in the process list.
real_osslsigncode=$(command -v osslsigncode)
mkdir "$work/bin"
cat >"$work/bin/osslsigncode" <<SHIM
#!/bin/sh
printf '%s\n' "\$*" >>"$work/command-lines"
exec "$real_osslsigncode" "\$@"
SHIM
chmod +x "$work/bin/osslsigncode"
PATH="$work/bin:$PATH"

# sign CASE PFX PASSWORD_FILE TIMESTAMP_URL FILE...: sign_files with these settings ("-" leaves
# one unset); its output goes to $work/CASE.out.
sign() {
  local name=$1 pfx=$2 pass=$3 ts=$4
  shift 4
  (
    unset CORVANE_SIGN_PFX CORVANE_SIGN_PASSWORD_FILE CORVANE_SIGN_TIMESTAMP_URL SOURCE_DATE_EPOCH
    [ "$pfx" = - ] || export CORVANE_SIGN_PFX="$pfx"
    [ "$pass" = - ] || export CORVANE_SIGN_PASSWORD_FILE="$pass"
    [ "$ts" = - ] || export CORVANE_SIGN_TIMESTAMP_URL="$ts"
    [ -z "${EPOCH:-}" ] || export SOURCE_DATE_EPOCH="$EPOCH"
    sign_files "$@"
  ) >"$work/$name.out" 2>&1
}

# Nothing may stay behind beside the file: no half-written copy, no work folder.
leftovers() { find "$1" -mindepth 1 -name '.sign.*' | head -n 1; }

key="$work/key/sign.pfx"
pass="$work/key/sign.pass"
ca="$work/key/root.pem"
# case | key | password file | time-stamping server | file | outcome: signed, or the refusal's words
cases=(
  "signs|$key|$pass|-|tiny.exe|signed"
  "wrong password|$key|$work/wrong.pass|-|tiny.exe|Wrong password"
  "empty password file|$key|$work/empty.pass|-|tiny.exe|password"
  "no password file given|$key|-|-|tiny.exe|CORVANE_SIGN_PASSWORD_FILE is not"
  "password file missing|$key|$work/missing.pass|-|tiny.exe|cannot read the password file"
  "key missing|$work/missing.pfx|$pass|-|tiny.exe|cannot read the PKCS#12 file"
  "key is a folder|$work/key|$pass|-|tiny.exe|cannot read the PKCS#12 file"
  "not a Windows program|$key|$pass|-|text.exe|unsupported input file"
  "time-stamping server does not answer|$key|$pass|http://127.0.0.1:1/|tiny.exe|http://127.0.0.1:1/"
)
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name pfx pw ts input outcome <<<"$row"
  n=$((n + 1))
  dir="$work/case$n"
  mkdir "$dir"
  cp -p "$work/$input" "$dir/$input"
  file="$dir/$input"
  sign "case$n" "$pfx" "$pw" "$ts" "$file"
  rc=$?
  out="$work/case$n.out"
  left=$(leftovers "$dir")
  if [ "$outcome" = signed ]; then
    if [ $rc -ne 0 ]; then
      bad "$name" "exit $rc: $(cat "$out")"
    elif ! verify_signed "$file" "$ca" 2>"$work/verify.err"; then
      bad "$name" "the signature does not verify: $(cat "$work/verify.err")"
    elif [ "$(stat -c '%a %Y' "$file")" != "$(stat -c '%a %Y' "$work/$input")" ]; then
      bad "$name" "mode and time stamp changed: $(stat -c '%a %Y' "$file")"
    elif [ -n "$left" ]; then
      bad "$name" "left $left behind"
    else
      ok "$name"
    fi
  else
    if [ $rc -eq 0 ]; then
      bad "$name" "signing succeeded"
    elif [ "$(wc -l <"$out")" -ne 1 ] || ! grep -q "^${0##*/}: .*$outcome" "$out"; then
      bad "$name" "not one line saying \"$outcome\": $(cat "$out")"
    elif ! cmp -s "$file" "$work/$input" ||
      [ "$(stat -c '%a %Y' "$file")" != "$(stat -c '%a %Y' "$work/$input")" ]; then
      bad "$name" "the file changed"
    elif [ -n "$left" ]; then
      bad "$name" "left $left behind"
    else
      ok "$name ($(cat "$out"))"
    fi
  fi
done

# An RFC 3161 time stamp from the server named.
dir="$work/stamped"
mkdir "$dir"
cp -p "$work/tiny.exe" "$dir/tiny.exe"
if ! tsa_url=$(start_timestamp_server "$work"); then
  bad "time stamp" "no time-stamping server"
elif ! sign stamped "$key" "$pass" "$tsa_url" "$dir/tiny.exe"; then
  bad "time stamp" "$(cat "$work/stamped.out")"
elif ! verify_signed "$dir/tiny.exe" "$ca" "$work/tsa-root.pem" 2>"$work/verify.err"; then
  bad "time stamp" "$(cat "$work/verify.err")"
else
  ok "time stamp"
fi
stop_timestamp_server "$work"

# package.sh signs its three programs in one call.
dir="$work/three"
mkdir "$dir"
for exe in corvane corvane-cert corvane-check; do cp -p "$work/tiny.exe" "$dir/$exe.exe"; done
if ! sign three "$key" "$pass" - "$dir/corvane.exe" "$dir/corvane-cert.exe" "$dir/corvane-check.exe"; then
  bad "three programs in one call" "$(cat "$work/three.out")"
else
  unsigned=""
  for exe in corvane corvane-cert corvane-check; do
    verify_signed "$dir/$exe.exe" "$ca" 2>/dev/null || unsigned+=" $exe.exe"
  done
  if [ -n "$unsigned" ]; then bad "three programs in one call" "not signed:$unsigned"; else ok "three programs in one call"; fi
fi

# With the commit's time as the signing time two runs give the same bytes.
dir="$work/again"
mkdir "$dir"
cp -p "$work/tiny.exe" "$dir/a.exe"
cp -p "$work/tiny.exe" "$dir/b.exe"
EPOCH=1700000000 sign again-a "$key" "$pass" - "$dir/a.exe"
EPOCH=1700000000 sign again-b "$key" "$pass" - "$dir/b.exe"
signing_time=$(osslsigncode verify -CAfile "$ca" -in "$dir/a.exe" 2>/dev/null |
  sed -n 's/^[[:space:]]*Signing time: //p')
if [ "$signing_time" != "$(LC_ALL=C date -u -d @1700000000 '+%b %e %H:%M:%S %Y GMT')" ]; then
  bad "signing time is SOURCE_DATE_EPOCH" "signing time: $signing_time"
elif ! cmp -s "$dir/a.exe" "$dir/b.exe"; then
  bad "signing time is SOURCE_DATE_EPOCH" "two signings differ"
else
  ok "signing time is SOURCE_DATE_EPOCH, two signings alike"
fi

# The password is never on a command line nor in anything printed.
if grep -rqF -- "$password" "$work/command-lines" "$work"/*.out; then
  bad "password kept secret" "it appears in: $(grep -rlF -- "$password" "$work/command-lines" "$work"/*.out | tr '\n' ' ')"
elif grep '^sign ' "$work/command-lines" | grep -qv -- ' -readpass '; then
  bad "password kept secret" "a signing without -readpass: $(grep '^sign ' "$work/command-lines" | grep -v -- ' -readpass ')"
else
  ok "password kept secret ($(grep -c '^sign ' "$work/command-lines") signings)"
fi

exit $failed
