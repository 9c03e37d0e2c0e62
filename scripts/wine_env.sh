# Sourced: a throwaway Wine prefix and home on a private display, so that
# nothing a program under test writes (desktop shortcut, URL cache, the page
# engine's data) touches the user's, a private sound server whose output
# the tests record, and an input method for the display. tk_wine_start
# sets it up and starts a persistent wineserver; tk_wine_stop takes it all
# down.

source "$(dirname "${BASH_SOURCE[0]}")/display.sh"
source "$(dirname "${BASH_SOURCE[0]}")/sound.sh"
source "$(dirname "${BASH_SOURCE[0]}")/input_method.sh"

tk_wine_start() {
  TK_WINE_SCRATCH=$(mktemp -d /tmp/tk-wine.XXXXXX)
  export WINEPREFIX=$TK_WINE_SCRATCH/prefix HOME=$TK_WINE_SCRATCH/home WINEDEBUG=-all
  # No runtime installers may pop up and wait for a click.
  export WINEDLLOVERRIDES="mscoree="
  mkdir -p "$HOME"
  tk_start_display || return 1
  tk_start_sound || return 1
  tk_start_desktop_input_method || return 1
  wineboot -i >/dev/null 2>&1
  wineserver -p 2>/dev/null || true
}

# The display's input method runs with a home of the desktop's, not the
# programs': they reach it as under `make run`, by the address handed over.
tk_start_desktop_input_method() {
  local desktop=$TK_WINE_SCRATCH/desktop
  mkdir -p "$desktop"
  HOME=$desktop tk_start_input_method || return 1
  HOME=$desktop tk_hand_over_input_method
}

# Moves the run to a new private display of WIDTHxHEIGHT, keeping the
# prefix. The wineserver starts again, so that Wine sees the new screen.
tk_wine_switch_display() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  tk_stop_input_method
  tk_stop_display
  unset DISPLAY
  TK_SCREEN_SIZE=$1 tk_start_display || return 1
  tk_start_desktop_input_method || return 1
  wineserver -p 2>/dev/null || true
}

tk_wine_stop() {
  wineserver -k 2>/dev/null || true
  tk_stop_sound
  tk_stop_input_method
  tk_stop_display
  [[ -n ${TK_WINE_SCRATCH:-} ]] && rm -rf "$TK_WINE_SCRATCH"
}
