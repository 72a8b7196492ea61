#!/usr/bin/env bash
# The layers of src/ (docs/architecture.md) as the includes show them: each folder may include
# only the folders listed for it, and portable files (no .win32. in their name) include no
# Win32 header. Prints every include that breaks a rule; exits 1 when there is one.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../src"

# The table is the one the build uses: the corvane_layer(NAME USES ...) lines of src/CMakeLists.txt.
# The build already fails on an include of a layer above; this also refuses a direct include of a
# layer that is reachable only through another one. app, the programs, may include every layer.
# A layer's FOLDERS are built into it: a file in a folder below a layer that is not one of its
# FOLDERS would belong to no library (${platform_folder} stands for both trees' seam folders).
declare -A allowed=()
declare -A built=()
all_layers=""
while IFS='|' read -r name uses folders; do
  allowed[$name]="$name $uses"
  all_layers+=" $name"
  built[$name]=1
  for folder in ${folders//\$\{platform_folder\}/platform/win32 platform/host}; do
    built[$folder]=1
  done
done < <(sed -nE 's/^corvane_layer\(([a-z]+)( USES ([a-z ]+))?( FOLDERS ([^)]*))?\).*/\1|\3|\5/p' CMakeLists.txt)
if [ ${#allowed[@]} -lt 2 ]; then
  echo "no layer table found in src/CMakeLists.txt"
  exit 1
fi
allowed[app]="app$all_layers"
broken=0
while IFS=: read -r file _ text; do
  layer=${file%%/*}
  target=$(sed -E 's/^[[:space:]]*#include "([^"]+)".*/\1/' <<<"$text")
  folder=${target%%/*}
  [ "$folder" = "$target" ] && continue  # a file beside it
  if [ -z "${allowed[$layer]+x}" ]; then
    echo "$file: the folder $layer has no place in the layers"
    broken=1
  elif [[ " ${allowed[$layer]} " != *" $folder "* ]]; then
    echo "$file includes $target: $layer may include only ${allowed[$layer]}"
    broken=1
  fi
  if [[ "$file" != *.win32.* && "$target" == *.win32.h ]]; then
    echo "$file includes $target: portable code includes no Win32 header"
    broken=1
  fi
done < <(grep -rnE '^[[:space:]]*#include "' --include='*.h' --include='*.cpp' .  | sed 's|^\./||')

while IFS=: read -r file _ _; do
  [[ "$file" == *.win32.* || "$file" == platform/win32/* ]] && continue
  echo "$file includes <windows.h>: portable code includes no Win32 header"
  broken=1
done < <(grep -rnE '^[[:space:]]*#include <windows\.h>' --include='*.h' --include='*.cpp' . | sed 's|^\./||')

while read -r folder; do
  layer=${folder%%/*}
  [ "$layer" = app ] && continue  # the programs are built from their own list
  if [ -n "${allowed[$layer]+x}" ] && [ -z "${built[$folder]+x}" ]; then
    echo "$folder: its files are in no layer (add it to the FOLDERS of $layer)"
    broken=1
  fi
done < <(find . -mindepth 2 -name '*.cpp' -printf '%h\n' | sed 's|^\./||' | sort -u)

[ $broken -eq 0 ] && echo "layers: every include keeps to its layer"
exit $broken
