# Sourced by the scripts that run Windows programs: one private Wine prefix, quiet,
# without the Mono/Gecko install prompts that would block a headless run.
export WINEPREFIX="${CORVANE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if command -v wine64 >/dev/null 2>&1 && ! command -v wine >/dev/null 2>&1; then
  CORVANE_WINE=wine64
else
  CORVANE_WINE=wine
fi
export CORVANE_WINE
