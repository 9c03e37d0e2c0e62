# Sourced: starts a private X display with a window manager when none is
# given. Wine needs one with a window manager: without it, Wine's own move
# loop would hold a dragged window to the pointer forever.
# Sets DISPLAY and TK_DISPLAY_PIDS (to be killed by the caller's cleanup).
# TK_SCREEN_SIZE (WIDTHxHEIGHT, default 1920x1080) sizes a private display.

tk_start_display() {
  TK_DISPLAY_PIDS=()
  if [[ -n ${DISPLAY:-} ]]; then
    return 0
  fi
  local n
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 "${TK_SCREEN_SIZE:-1920x1080}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    TK_DISPLAY_PIDS+=($!)
    local i
    for i in $(seq 1 100); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      sleep 0.05
    done
    if ! kill -0 "${TK_DISPLAY_PIDS[0]}" 2>/dev/null; then
      TK_DISPLAY_PIDS=()
      continue
    fi
    export DISPLAY=":$n"
    openbox >/dev/null 2>&1 &
    TK_DISPLAY_PIDS+=($!)
    for i in $(seq 1 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.05
    done
    return 0
  done
  echo "display: no free X display number" >&2
  return 1
}

tk_stop_display() {
  local pid
  for pid in "${TK_DISPLAY_PIDS[@]:-}"; do
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  done
  for pid in "${TK_DISPLAY_PIDS[@]:-}"; do
    [[ -n $pid ]] && wait "$pid" 2>/dev/null || true
  done
}
