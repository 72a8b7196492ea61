#!/usr/bin/env bash
# Another user's OpenSSL configuration file must not reach corvane-cert.exe. OpenSSL names a
# configuration folder compiled into it, and on Windows a folder path without a drive letter lies
# on the current drive, where any signed-in user may create folders (a build as /root/... reads
# C:\root\...); OPENSSL_CONF names a file for the process. The planted file asks every algorithm
# for a FIPS provider that is not there: a program that reads it cannot make a key or a PKCS#12
# file at all. The cases:
#   - the folders OpenSSL names hold a character Windows refuses in every file name, so nobody
#     can create them;
#   - a configuration file in the folder OpenSSL names, as if a user had created it: the program
#     is copied with that folder's name (same length) turned into one inside the test folder,
#     which Wine reads from there whatever the drive;
#   - a configuration file named by OPENSSL_CONF.
# In the last two the CA (key and PKCS#12) and a server certificate from it must still be made.
#   openssl-config-under-wine.sh corvane-cert.exe
set -uo pipefail
exe=$(realpath "$1")
# shellcheck source=../support/wine-env.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../support/wine-env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'config test pw\n' >pw.txt
cat >hostile.cnf <<'CNF'
config_diagnostics = 1
openssl_conf = openssl_init
[openssl_init]
alg_section = algorithms
[algorithms]
default_properties = fips=yes
CNF

failed=0
result() {  # $1 = name, $2 = status
  if [ "$2" -eq 0 ]; then echo "ok - $1"; else echo "not ok - $1"; failed=1; fi
}

folder_of() { strings -a "$exe" | sed -n "s/^$1: \"\\(.*\\)\"\$/\\1/p" | head -n 1; }
openssldir=$(folder_of OPENSSLDIR)
[ -n "$openssldir" ] || { echo "not ok - the program names no OPENSSLDIR"; exit 1; }
creatable=0
for name in OPENSSLDIR ENGINESDIR MODULESDIR; do
  folder=$(folder_of "$name")
  case "$folder" in
    *'<'* | *'>'* | *'|'* | *'"'* | *'?'* | *'*'*) ;;
    *) echo "$name: \"$folder\" can be created"; creatable=1 ;;
  esac
done
result "the folders OpenSSL names cannot be created on Windows" $creatable

makes_certificates() {  # $1 = program, rest = environment assignments
  local program=$1 out="$work/out-$RANDOM"
  shift
  env "$@" "${CORVANE_WINE:-wine}" "$program" ca "Config Test CA" --out "$out" --bits 2048 \
    --password-file pw.txt >ca.log 2>&1 &&
    env "$@" "${CORVANE_WINE:-wine}" "$program" server www.config.test \
      --ca "$out/Config_Test_CA.pfx" --ca-password-file pw.txt --out "$out" >server.log 2>&1 &&
    [ -s "$out/www.config.test-certonly.pem" ] || {
    tr -d '\r' <ca.log
    [ -f server.log ] && tr -d '\r' <server.log
    return 1
  }
}

# The folder's name, wherever the program holds it, becomes a relative one of the same length,
# which Wine opens below the working folder.
planted=$(printf 'c%*s' $((${#openssldir} - 1)) '' | tr ' ' 'x')
python3 - "$exe" planted.exe "$openssldir" "$planted" <<'PY' || exit 1
import sys
data = open(sys.argv[1], "rb").read()
old, new = sys.argv[3].encode(), sys.argv[4].encode()
assert len(old) == len(new) and data.count(old) > 0
open(sys.argv[2], "wb").write(data.replace(old, new))
PY
mkdir -p "$planted" && cp hostile.cnf "$planted/openssl.cnf"
makes_certificates planted.exe -u OPENSSL_CONF
result "a configuration file in the folder OpenSSL names" $?

makes_certificates "$exe" "OPENSSL_CONF=Z:$(tr / '\\' <<<"$work")\\hostile.cnf"
result "a configuration file named by OPENSSL_CONF" $?

[ "$failed" -eq 0 ] && echo "corvane-cert.exe under Wine: no OpenSSL configuration read"
exit "$failed"
