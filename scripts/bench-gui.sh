#!/usr/bin/env bash
# Window benchmarks of Corvane under Wine (not part of the tests):
#   menu      the time from the tray icon's click message to the right menu painted and idle, for
#             a 40-item menu with a side bar and captioned separators drawn by Corvane, against the
#             same items as a plain system menu in the same run (ratio of medians); then GDI
#             objects and private bytes after 10 and 1,000 openings (RUNS, default 30);
#   settings  the time from "Options" to the settings window painted and answering messages, with
#             a local external-IP service that answers and with one that never answers; then GDI
#             objects and windows after 1 and after 20 open/close cycles (RUNS, default 10);
#   pdf       the PDF window: the time from Show to the first page painted for a 1-page and a
#             200-page document (RUNS, default 5), private bytes after paging through all 200
#             pages against after the first, and the UI thread's longest stall while a large
#             page renders;
#   update    the UI thread's longest stall while the start-up update check waits for a page
#             that answers after 10 s and while the Update page downloads 50 MB, and the verified
#             download's throughput against a plain WinHTTP loop (RUNS, default 5);
#   cert      "Create CA Cert" and "Create SSl Cert" with 4096-bit keys on the certificate page,
#             and the UI thread's longest stall while each key is made (RUNS, default 3);
#   acme      an order of two names clicked through the "Let's Encrypt" page (Register,
#             Finalize) over a session whose requests take LATENCY ms (default 100), and the UI
#             thread's longest stall meanwhile (RUNS, default 5).
# Without an argument all six run. Uses the Windows tree in CORVANE_BUILD_DIR (default build/win).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${CORVANE_BUILD_DIR:-build/win}"
which=("$@")
[ $# -gt 0 ] || which=(menu settings pdf update cert acme)

scripts/install-deps.sh
# shellcheck source=../tests/support/wine-env.sh
. tests/support/wine-env.sh
poppler_prefix=$(scripts/build-poppler.sh | tail -n 1)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCORVANE_POPPLER_PREFIX="$poppler_prefix" >/dev/null
cmake --build "$build" -j2 --target corvane-menubench corvane-settingsbench corvane-pdfbench \
  corvane-updatebench corvane-certpagebench corvane-acmepagebench >/dev/null
# shellcheck source=../tests/support/xvfb.sh
. tests/support/xvfb.sh
ensure_display
trap stop_display EXIT
tests/support/wine-prefix.sh
for bench in "${which[@]}"; do
  case "$bench" in
    menu) "$CORVANE_WINE" "$build/bin/corvane-menubench.exe" "${RUNS:-30}" ;;
    settings) "$CORVANE_WINE" "$build/bin/corvane-settingsbench.exe" "${RUNS:-10}" ;;
    pdf) "$CORVANE_WINE" "$build/bin/corvane-pdfbench.exe" "${RUNS:-5}" ;;
    update) "$CORVANE_WINE" "$build/bin/corvane-updatebench.exe" "${RUNS:-5}" ;;
    cert) "$CORVANE_WINE" "$build/bin/corvane-certpagebench.exe" "${RUNS:-3}" ;;
    acme) "$CORVANE_WINE" "$build/bin/corvane-acmepagebench.exe" "${RUNS:-5}" "${LATENCY:-100}" ;;
    *) echo "bench-gui.sh: menu, settings, pdf, update, cert or acme, not $bench" >&2; exit 2 ;;
  esac
done
