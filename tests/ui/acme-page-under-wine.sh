#!/usr/bin/env bash
# The Let's Encrypt page against a local pebble under Wine: starts pebble (Debian's, loopback),
# hands its addresses to the in-process test through the environment and runs that one test.
set -euo pipefail
exe=$1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work=$(mktemp -d)
trap '"$here/../support/pebble.sh" stop "$work/pebble"; rm -rf "$work"' EXIT
"$here/../support/pebble.sh" start "$work/pebble"
# shellcheck disable=SC1091
. "$work/pebble/env"
# Wine's certificate name check knows DNS names only: localhost, which the certificate names.
export CORVANE_PEBBLE_DIRECTORY="https://localhost:${PEBBLE_URL#https://127.0.0.1:}"
export CORVANE_PEBBLE_CA="Z:${PEBBLE_CA//\//\\}"
export CORVANE_PEBBLE_CHALLTESTSRV="$CHALLTESTSRV"
export CORVANE_PEBBLE_HTTP_PORT="$HTTP_PORT"
"${CORVANE_WINE:-wine}" "$exe" --gtest_filter='AcmePageTest.OrdersFromPebbleThroughTheSystemBackend'
