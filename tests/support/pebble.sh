#!/usr/bin/env bash
# A local ACME server for the tests and the benchmark: Debian's pebble with pebble-challtestsrv as
# its DNS, on loopback only, with a TLS certificate made here by a throw-away test CA.
#   tests/support/pebble.sh start DIR [HTTP_PORT]   starts both, writes DIR/env (ports, pids)
#   tests/support/pebble.sh stop DIR                 ends the two processes it started
# DIR/env: PEBBLE_URL (the directory), PEBBLE_CA (the bundle that trusts its TLS certificate),
# CHALLTESTSRV (the management URL for /set-txt), PEBBLE_MANAGEMENT (its /roots/0 is the root
# of the certificates it issues), HTTP_PORT (where pebble asks for http-01).
# The environment passes through: PEBBLE_WFE_NONCEREJECT stays at pebble's default (5 %) unless set.
set -euo pipefail

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

start() {
  local dir=$1 http_port=${2:-}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ -n "$http_port" ] || http_port=$(free_port)
  local acme_port mgmt_port dns_port chall_port
  acme_port=$(free_port); mgmt_port=$(free_port); dns_port=$(free_port); chall_port=$(free_port)

  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane test ACME CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$dir/tls.key" -out "$dir/tls.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$dir/tls.ext"
  openssl x509 -req -in "$dir/tls.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/tls.ext" -out "$dir/tls.pem" 2>/dev/null

  cat >"$dir/pebble.json" <<JSON
{"pebble": {"listenAddress": "127.0.0.1:$acme_port", "managementListenAddress": "127.0.0.1:$mgmt_port",
 "certificate": "$dir/tls.pem", "privateKey": "$dir/tls.key",
 "httpPort": $http_port, "tlsPort": $(free_port), "ocspResponderURL": "",
 "externalAccountBindingRequired": false}}
JSON
  pebble-challtestsrv -defaultIPv4 127.0.0.1 -defaultIPv6 "" -dns01 "127.0.0.1:$dns_port" \
    -http01 "" -https01 "" -tlsalpn01 "" -management "127.0.0.1:$chall_port" \
    >"$dir/challtestsrv.log" 2>&1 &
  local chall_pid=$!
  PEBBLE_VA_NOSLEEP=1 pebble -config "$dir/pebble.json" -dnsserver "127.0.0.1:$dns_port" \
    >"$dir/pebble.log" 2>&1 &
  local pebble_pid=$!
  cat >"$dir/env" <<ENV
PEBBLE_URL=https://127.0.0.1:$acme_port/dir
PEBBLE_CA=$dir/ca.pem
CHALLTESTSRV=http://127.0.0.1:$chall_port
PEBBLE_MANAGEMENT=https://127.0.0.1:$mgmt_port
HTTP_PORT=$http_port
PEBBLE_PID=$pebble_pid
CHALL_PID=$chall_pid
ENV
  # Ready when the directory answers over TLS with our CA.
  for _ in $(seq 100); do
    if curl -sf --cacert "$dir/ca.pem" "https://127.0.0.1:$acme_port/dir" >/dev/null 2>&1 &&
      curl -sf -o /dev/null -X POST -d '{"host":"probe.","value":"x"}' "http://127.0.0.1:$chall_port/set-txt"; then
      return 0
    fi
    sleep 0.1
  done
  echo "pebble did not start; see $dir/pebble.log" >&2
  stop "$dir"
  return 1
}

stop() {
  local dir=$1
  [ -f "$dir/env" ] || return 0
  # shellcheck disable=SC1091
  . "$dir/env"
  kill "$PEBBLE_PID" "$CHALL_PID" 2>/dev/null || true
  wait "$PEBBLE_PID" "$CHALL_PID" 2>/dev/null || true
}

case "${1:-}" in
  start) start "$2" "${3:-}" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 start DIR [HTTP_PORT] | stop DIR" >&2; exit 2 ;;
esac
