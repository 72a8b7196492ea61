#!/usr/bin/env bash
# ACME benchmark on the host (not part of the tests): a full order against a local pebble
# (new account, an order for two names, http-01, finalize, download) with corvane-cert against
# Debian's certbot doing the same order against the same pebble in the same run, alternating,
# RUNS times each (default 5); prints the medians and the ratio. Each run starts from an empty
# folder, so each makes its account and keys afresh (RSA 2048 for both programs).
# Uses a Release tree without sanitizers in CORVANE_BUILD_DIR (default build/bench).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${CORVANE_BUILD_DIR:-build/bench}"
runs="${RUNS:-5}"
scripts/install-deps.sh
# The program we compare with is installed here only, never for the tests.
if ! command -v certbot >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq certbot >/dev/null
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCORVANE_SANITIZE=OFF -DCORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target corvane-cert >/dev/null

work=$(mktemp -d)
trap 'tests/support/pebble.sh stop "$work/pebble"; rm -rf "$work"' EXIT
# Pebble's nonce rejection is left at its default (5 %): both clients retry alike.
tests/support/pebble.sh start "$work/pebble"
# shellcheck disable=SC1091
. "$work/pebble/env"

now_ms() { date +%s%3N; }
corvane_times=()
certbot_times=()
for i in $(seq "$runs"); do
  out="$work/corvane-$i"
  start=$(now_ms)
  "$build/bin/corvane-cert" acme shop.bench.test --alt www.bench.test --contact ops@bench.test \
    --out "$out" --directory "$PEBBLE_URL" --ca-bundle "$PEBBLE_CA" --http-port "$HTTP_PORT" >/dev/null
  corvane_times+=($(($(now_ms) - start)))

  dir="$work/certbot-$i"
  start=$(now_ms)
  REQUESTS_CA_BUNDLE="$PEBBLE_CA" certbot certonly --standalone --non-interactive --agree-tos \
    -m ops@bench.test --server "$PEBBLE_URL" --http-01-port "$HTTP_PORT" \
    --key-type rsa --rsa-key-size 2048 -d shop.bench.test -d www.bench.test \
    --config-dir "$dir/config" --work-dir "$dir/work" --logs-dir "$dir/logs" -q
  certbot_times+=($(($(now_ms) - start)))
  [ -s "$dir/config/live/shop.bench.test/fullchain.pem" ] || { echo "certbot made no certificate" >&2; exit 1; }
  [ -s "$out/shop.bench.test.crt" ] || { echo "corvane-cert made no certificate" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
c=$(median "${corvane_times[@]}")
b=$(median "${certbot_times[@]}")
echo "runs: $runs (order for 2 names, http-01, against pebble on loopback)"
echo "corvane-cert ms: ${corvane_times[*]}  median $c"
echo "certbot      ms: ${certbot_times[*]}  median $b"
awk -v c="$c" -v b="$b" 'BEGIN {printf "ratio certbot/corvane-cert: %.2f\n", b / c}'
