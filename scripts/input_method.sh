# Sourced: the desktop's input method handed to programs run with a home
# of their own (tk_hand_over_input_method, for `make run` and the tests);
# and a real one for the tests' private display, as a player who types
# Chinese has one: a session bus, and the input method's daemon on it with
# the pinyin engine installed. That one starts on a plain English layout,
# so that what the tests type arrives as typed; a test that writes Chinese
# switches to pinyin (`ibus engine libpinyin`) and back.
# tk_start_input_method needs DISPLAY and HOME set (its clients find it
# through a file in HOME); tk_stop_input_method ends it.

TK_INPUT_ENGLISH=xkb:us::eng

tk_start_input_method() {
  TK_IM_DBUS_PID=""
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || {
    echo "input method: no session bus" >&2
    return 1
  }
  export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
  TK_IM_DBUS_PID=${bus##*$'\n'}
  # Its settings in memory: no settings daemon, nothing of the user's.
  export GSETTINGS_BACKEND=memory GTK_IM_MODULE=ibus
  ibus-daemon --daemonize --replace >/dev/null 2>&1
  # The daemon and its engines come up in their own time, long on a loaded
  # machine; setting the engine may exit 1 when it has set it. It has
  # started once the engine reads back.
  local i
  for i in $(seq 1 600); do
    ibus engine "$TK_INPUT_ENGLISH" >/dev/null 2>&1 || true
    [[ $(ibus engine 2>/dev/null) == "$TK_INPUT_ENGLISH" ]] && return 0
    sleep 0.1
  done
  echo "input method: the daemon did not start" >&2
  tk_stop_input_method
  return 1
}

# To be called before HOME changes. The input method's clients find its
# daemon through a file under the home, which a home of the run's own
# hides: its address is handed over instead. GTK_IM_MODULE and XMODIFIERS,
# as the user has them, pass as they are.
tk_hand_over_input_method() {
  [[ -n ${DISPLAY:-} && -z ${IBUS_ADDRESS:-} ]] && command -v ibus >/dev/null || return 0
  local address
  address=$(ibus address 2>/dev/null || true)
  # "(null)" when no daemon serves this display.
  [[ $address == *=* ]] && export IBUS_ADDRESS=$address
  return 0
}

tk_stop_input_method() {
  ibus exit >/dev/null 2>&1 || true
  if [[ -n ${TK_IM_DBUS_PID:-} ]]; then
    kill "$TK_IM_DBUS_PID" 2>/dev/null || true
  fi
  TK_IM_DBUS_PID=""
  unset DBUS_SESSION_BUS_ADDRESS GTK_IM_MODULE IBUS_ADDRESS
}
