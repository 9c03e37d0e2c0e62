# Sourced: a private sound server for a run of the tests, beside its private
# display, so that what the programs under test play neither reaches the
# user's speakers nor depends on having any, and the tests can record it.
# Its one output is a null sink, the default, whose monitor the tests
# record. tk_start_sound exports PULSE_SERVER, which the program, its page
# engine and the engine's helper processes inherit; tk_stop_sound ends it.

tk_start_sound() {
  TK_SOUND_PID=""
  # A folder only this user can enter: its socket, home and runtime folder,
  # so that nothing of the user's own sound setup is read or written.
  TK_SOUND_DIR=$(mktemp -d /tmp/tk-sound.XXXXXX) || return 1
  local socket=$TK_SOUND_DIR/native
  HOME=$TK_SOUND_DIR XDG_RUNTIME_DIR=$TK_SOUND_DIR XDG_CONFIG_HOME=$TK_SOUND_DIR/config \
    pulseaudio --daemonize=no --system=no -n --use-pid-file=no --exit-idle-time=-1 \
    --disallow-exit --disallow-module-loading --realtime=no --high-priority=no \
    --load="module-native-protocol-unix socket=$socket" \
    --load="module-null-sink sink_name=tk_null" \
    >"$TK_SOUND_DIR/log" 2>&1 &
  TK_SOUND_PID=$!
  local i
  for i in $(seq 1 100); do
    if [[ -S $socket ]] && PULSE_SERVER=unix:$socket pactl info >/dev/null 2>&1; then
      export PULSE_SERVER=unix:$socket
      return 0
    fi
    kill -0 "$TK_SOUND_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "sound: the private sound server did not start; see below" >&2
  cat "$TK_SOUND_DIR/log" >&2
  tk_stop_sound
  return 1
}

tk_stop_sound() {
  if [[ -n ${TK_SOUND_PID:-} ]]; then
    kill "$TK_SOUND_PID" 2>/dev/null || true
    wait "$TK_SOUND_PID" 2>/dev/null || true
  fi
  TK_SOUND_PID=""
  [[ -n ${TK_SOUND_DIR:-} ]] && rm -rf "$TK_SOUND_DIR"
  TK_SOUND_DIR=""
  unset PULSE_SERVER
}
