#!/usr/bin/env bash
# Renewal benchmark on the host (not part of the tests), against a local pebble:
#  1. `corvane-cert renew DIR` over 20 recorded certificates that are all current, against one
#     `openssl x509 -checkend` per certificate file (the usual cron check) over the same files;
#  2. a forced renewal of one certificate for two names (`renew DIR --force`), against certbot's
#     `renew --force-renewal` of its own lineage for the same names on the same pebble.
# Each pair runs alternately, RUNS times (default 5); prints the medians and the ratios.
# Uses a Release tree without sanitizers in CORVANE_BUILD_DIR (default build/bench).
# shellcheck source=lib/bench-acme-setup.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/bench-acme-setup.sh"
cert="$root/$build/bin/corvane-cert"

order() {
  "$cert" acme "$1" ${2:+--alt "$2"} --contact ops@bench.test --out "$3" --directory "$PEBBLE_URL" \
    --ca-bundle "$PEBBLE_CA" --http-port "$HTTP_PORT" >/dev/null
}


# 1. Twenty current certificates, one account.
current="$work/current"
for i in $(seq 20); do order "site$i.bench.test" "" "$current"; done
renew_times=()
checkend_times=()
for _ in $(seq "$runs"); do
  start=$(now_ms)
  "$cert" renew "$current" 2>/dev/null
  renew_times+=($(($(now_ms) - start)))
  start=$(now_ms)
  for crt in "$current"/*.crt; do openssl x509 -checkend 2592000 -noout -in "$crt" >/dev/null; done
  checkend_times+=($(($(now_ms) - start)))
done

# 2. One forced renewal each, for two names.
forced="$work/forced"
order shop.bench.test www.bench.test "$forced"
certbot_dir="$work/certbot"
REQUESTS_CA_BUNDLE="$PEBBLE_CA" certbot certonly --standalone --non-interactive --agree-tos \
  -m ops@bench.test --server "$PEBBLE_URL" --http-01-port "$HTTP_PORT" \
  --key-type rsa --rsa-key-size 2048 -d shop.bench.test -d www.bench.test \
  --config-dir "$certbot_dir/config" --work-dir "$certbot_dir/work" --logs-dir "$certbot_dir/logs" -q
force_times=()
certbot_times=()
# certbot sleeps up to eight minutes at random before a renewal it was not asked for at a
# terminal (to spread the load on the CA); both programs are timed without such a wait.
for _ in $(seq "$runs"); do
  start=$(now_ms)
  "$cert" renew "$forced" --force >/dev/null 2>&1
  force_times+=($(($(now_ms) - start)))
  start=$(now_ms)
  REQUESTS_CA_BUNDLE="$PEBBLE_CA" certbot renew --force-renewal --non-interactive --no-random-sleep-on-renew \
    --config-dir "$certbot_dir/config" --work-dir "$certbot_dir/work" --logs-dir "$certbot_dir/logs" -q
  certbot_times+=($(($(now_ms) - start)))
done

r=$(median "${renew_times[@]}")
k=$(median "${checkend_times[@]}")
f=$(median "${force_times[@]}")
b=$(median "${certbot_times[@]}")
echo "runs: $runs"
echo "renew, 20 current      ms: ${renew_times[*]}  median $r"
echo "openssl -checkend x 20 ms: ${checkend_times[*]}  median $k"
awk -v r="$r" -v k="$k" 'BEGIN {printf "ratio corvane-cert renew / checkend loop: %.2f\n", r / k}'
echo "renew --force          ms: ${force_times[*]}  median $f"
echo "certbot --force-renewal ms: ${certbot_times[*]}  median $b"
awk -v f="$f" -v b="$b" 'BEGIN {printf "ratio corvane-cert renew --force / certbot renew --force-renewal: %.2f\n", f / b}'
