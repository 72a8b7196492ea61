#!/usr/bin/env bash
# corvane-cert.exe acme, renew and revoke under Wine against a local pebble: WinHTTP's POSTs with the
# test CA given as a bundle (checked by our own chain check), the Winsock http-01 responder, a
# bundle that does not vouch for the server, and a taken http port.
set -euo pipefail
exe=$1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work=$(mktemp -d)
trap '"$here/../support/pebble.sh" stop "$work/pebble"; kill "${holder:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
"$here/../support/pebble.sh" start "$work/pebble"
# shellcheck disable=SC1091
. "$work/pebble/env"
# Wine's certificate name check knows DNS names only: ask for localhost, which the certificate names.
directory="https://localhost:${PEBBLE_URL#https://127.0.0.1:}"
cd "$work"
run() { "${CORVANE_WINE:-wine}" "$exe" "$@" 2>err.txt | tr -d '\r'; }

paths=$(run acme one.wine.test --alt two.wine.test --contact ops@wine.test --out out \
  --directory "$directory" --ca-bundle pebble/ca.pem --http-port "$HTTP_PORT") || { cat err.txt; exit 1; }
[ "$paths" = $'out\\one.wine.test.crt\nout\\one.wine.test.key' ] || { echo "paths: $paths"; exit 1; }
names=$(openssl x509 -in out/one.wine.test.crt -noout -ext subjectAltName)
grep -q 'DNS:one.wine.test' <<<"$names" && grep -q 'DNS:two.wine.test' <<<"$names" ||
  { echo "names: $names"; exit 1; }
# Renewal from the order record: a fresh certificate stays, a forced one is replaced by a chain
# that verifies, and the daily task goes into Wine's scheduler and out again.
before=$(sha256sum <out/one.wine.test.crt)
run renew out >/dev/null || { cat err.txt; exit 1; }
grep -q "one.wine.test: current until" err.txt || { cat err.txt; exit 1; }
[ "$(sha256sum <out/one.wine.test.crt)" = "$before" ] || { echo "a fresh certificate was replaced"; exit 1; }
renewed=$(run renew out --force) || { cat err.txt; exit 1; }
[ "$renewed" = $'out\\one.wine.test.crt\nout\\one.wine.test.key' ] || { echo "renewed: $renewed"; exit 1; }
[ "$(sha256sum <out/one.wine.test.crt)" != "$before" ] || { echo "--force renewed nothing"; exit 1; }
curl -sf --cacert pebble/ca.pem "$PEBBLE_MANAGEMENT/roots/0" >root.pem
openssl verify -CAfile root.pem -untrusted out/one.wine.test.crt out/one.wine.test.crt >/dev/null ||
  { echo "the renewed chain does not verify"; exit 1; }
[ "$(openssl x509 -in out/one.wine.test.crt -noout -pubkey)" = "$(openssl pkey -in out/one.wine.test.key -pubout)" ] ||
  { echo "the renewed certificate is not the new key's"; exit 1; }
# A task that restarts a service runs a copy under ProgramData that only administrators can
# change. Wine keeps no DACL with a folder and shows it as the user's own, so one made by an
# earlier run would be refused as planted: each run starts without it.
copies="${WINEPREFIX:?}/drive_c/ProgramData/Corvane"
rm -rf "$copies"
run renew out --schedule --then-restart Apache2.4 || { cat err.txt; exit 1; }
grep -q 'Registered the daily task "Corvane certificate renewal [0-9a-f]*" at [0-9][0-9]:[0-9][0-9]' err.txt ||
  { cat err.txt; exit 1; }
cmp -s "$exe" "$copies/bin/corvane-cert.exe" || { echo "no administrators' copy of corvane-cert.exe"; exit 1; }
rm -rf "$copies"
run renew out --unschedule || { cat err.txt; exit 1; }
grep -q 'Removed the daily task' err.txt || { cat err.txt; exit 1; }

run revoke out/one.wine.test.crt --directory "$directory" --ca-bundle pebble/ca.pem || { cat err.txt; exit 1; }
if run revoke out/one.wine.test.crt --directory "$directory" --ca-bundle pebble/ca.pem; then
  echo "revoked twice"; exit 1
fi
grep -q alreadyRevoked err.txt || { cat err.txt; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Other" -keyout other.key -out other.pem 2>/dev/null
if run acme three.wine.test --contact ops@wine.test --out other --directory "$directory" \
  --ca-bundle other.pem --http-port "$HTTP_PORT"; then
  echo "a server the bundle does not vouch for was trusted"; exit 1
fi
grep -q "not from a trusted root" err.txt || { cat err.txt; exit 1; }

python3 -c 'import socket,sys,time; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("0.0.0.0",int(sys.argv[1]))); s.listen(); time.sleep(120)' \
  "$HTTP_PORT" &
holder=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$HTTP_PORT") 2>/dev/null && break
  sleep 0.1
done
if run acme four.wine.test --contact ops@wine.test --out taken --directory "$directory" \
  --ca-bundle pebble/ca.pem --http-port "$HTTP_PORT"; then
  echo "listened on a taken port"; exit 1
fi
grep -q "The challenge server cannot listen on port $HTTP_PORT" err.txt || { cat err.txt; exit 1; }
echo "corvane-cert.exe under Wine: order, renewal, daily task, revocation, untrusted server and taken port OK"
