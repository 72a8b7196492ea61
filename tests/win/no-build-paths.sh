#!/usr/bin/env bash
# A program given to users names no folder of the machine that built it: the source and build
# trees (through __FILE__) and the cache where the libraries were built (their compiled-in data
# and configuration folders). On Windows such a path has no drive letter and lies on the current
# drive, where any signed-in user may create it and fill it for every other user.
# The programs' code and data are checked as they ship: their debug information (kept apart in
# the package) is stripped from a copy first. ASCII and UTF-16 strings both count.
#   no-build-paths.sh SOURCE_TREE BUILD_TREE PROGRAM.exe...
set -uo pipefail
source_tree=$(realpath -m "$1")
build_tree=$(realpath -m "$2")
shift 2
cache="${XDG_CACHE_HOME:-$HOME/.cache}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for exe in "$@"; do
  name=$(basename "$exe")
  x86_64-w64-mingw32-objcopy --strip-debug "$exe" "$work/$name" || { echo "not ok - $name (cannot read it)"; failed=1; continue; }
  { strings -a "$work/$name"; strings -a -el "$work/$name"; } >"$work/$name.strings"
  found=$(grep -F -e "$source_tree" -e "$build_tree" -e "$cache" -e "$HOME/" "$work/$name.strings" | sort -u)
  if [ -z "$found" ]; then
    echo "ok - $name names no folder of the build machine"
  else
    echo "not ok - $name names folders of the build machine:"
    sed 's/^/    /' <<<"$found" | head -n 20
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "no build paths in the programs"
exit "$failed"
