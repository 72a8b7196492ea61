#!/usr/bin/env bash
# ACME benchmark on the host (not part of the tests): a full order against a local pebble
# (new account, an order for two names, http-01, finalize, download) with corvane-cert against
# Debian's certbot doing the same order against the same pebble in the same run, alternating,
# RUNS times each (default 5); prints the medians and the ratio. Each run starts from an empty
# folder, so each makes its account and keys afresh (RSA 2048 for both programs).
# Uses a Release tree without sanitizers in CORVANE_BUILD_DIR (default build/bench).
# shellcheck source=lib/bench-acme-setup.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/bench-acme-setup.sh"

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

c=$(median "${corvane_times[@]}")
b=$(median "${certbot_times[@]}")
echo "runs: $runs (order for 2 names, http-01, against pebble on loopback)"
echo "corvane-cert ms: ${corvane_times[*]}  median $c"
echo "certbot      ms: ${certbot_times[*]}  median $b"
awk -v c="$c" -v b="$b" 'BEGIN {printf "ratio certbot/corvane-cert: %.2f\n", b / c}'
