#!/usr/bin/env bash
# The layers of src/ (docs/architecture.md) as the includes show them: each folder may include
# only the folders listed for it, and portable files (no .win32. in their name) include no
# Win32 header. Prints every include that breaks a rule; exits 1 when there is one.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../src"

declare -A allowed=(
  [core]="core"
  [platform]="platform core"
  [ui]="ui core platform"
  [actions]="actions core platform"
  [script]="script actions core platform"
  [update]="update core platform"
  [autostart]="autostart core platform"
  [scheduler]="scheduler core platform ui"
  [certificates]="certificates core platform"
  [presentation]="presentation actions core platform script ui"
  [settings]="settings autostart certificates core platform presentation scheduler ui update"
  [shell]="shell actions autostart certificates core platform presentation script settings ui update"
  [app]="app actions autostart certificates core platform presentation script settings shell ui update"
)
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

[ $broken -eq 0 ] && echo "layers: every include keeps to its layer"
exit $broken
