# Sourced: gives the Windows programs an X display. With a display already set it is used;
# otherwise a private Xvfb is started (CORVANE_XVFB_SCREEN: its size and depth, 1280x1024x24
# unless said) and stopped again by stop_display.
CORVANE_XVFB_PID=
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n pid
  for n in $(seq 93 199); do
    # A display is taken while the server named in its lock file lives. A server that was
    # killed leaves its lock and socket behind; Xvfb takes such a display over itself, so a
    # machine whose earlier runs died does not run out of displays.
    if [ -e "/tmp/.X$n-lock" ]; then
      pid=$(tr -dc '0-9' <"/tmp/.X$n-lock" 2>/dev/null)
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && continue
    fi
    Xvfb ":$n" -screen 0 "${CORVANE_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp >/dev/null 2>&1 &
    CORVANE_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 100); do
      xdpyinfo >/dev/null 2>&1 && return 0
      kill -0 "$CORVANE_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$CORVANE_XVFB_PID" 2>/dev/null
    CORVANE_XVFB_PID=
  done
  return 1
}
stop_display() {
  if [ -n "$CORVANE_XVFB_PID" ]; then
    kill "$CORVANE_XVFB_PID" 2>/dev/null
    wait "$CORVANE_XVFB_PID" 2>/dev/null
    CORVANE_XVFB_PID=
  fi
}
