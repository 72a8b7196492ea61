#!/usr/bin/env bash
# Emulator wrapper for ctest and the scripts: runs one Windows program in the project's prefix.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$here/wine-prefix.sh" >&2 || exit 1
fi
exec "$CORVANE_WINE" "$@"
