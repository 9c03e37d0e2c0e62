#!/usr/bin/env bash
# Builds, starts the demo operator site on loopback and runs the launcher
# under Wine in a prefix of the project's own. On $DISPLAY when set,
# otherwise on a private X display whose name is printed. Ctrl+C, or the
# launcher closing, stops everything that was started here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh
# Only what the run needs: the program, whose build brings the page engine
# and the art. The demo site is run from its sources.
scripts/build.sh TavemoKelvarn

rundir=$root/build/run
mkdir -p "$rundir/home"
# The game's sound goes to the user's own sound server, found as ever by its
# runtime folder or PULSE_SERVER; its key stays where the user keeps it,
# outside the run's home.
if [[ -z ${PULSE_COOKIE:-} && -f ${XDG_CONFIG_HOME:-$HOME/.config}/pulse/cookie ]]; then
  export PULSE_COOKIE=${XDG_CONFIG_HOME:-$HOME/.config}/pulse/cookie
fi
# So does the user's input method.
source scripts/input_method.sh
tk_hand_over_input_method
export WINEPREFIX=$rundir/prefix HOME=$rundir/home WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree="

source scripts/display.sh
site_pid=""
cleanup() {
  trap - EXIT INT TERM
  [[ -n $site_pid ]] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  tk_stop_display
  rm -f "$rundir/display"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tk_start_display
echo "$DISPLAY" >"$rundir/display"
[[ ${#TK_DISPLAY_PIDS[@]} -gt 0 ]] && echo "launcher runs on private display $DISPLAY (make screenshot saves it)"

rm -f "$rundir/site.ready"
# The demo site plays the operator on the hosts this build was configured
# with, so that the program's links and portal reach it.
site_hosts=()
for setting in portal:TK_PORTAL_HOST home:TK_HOME_HOST pay:TK_PAY_HOST \
  forum:TK_FORUM_HOST service:TK_SERVICE_HOST; do
  value=$(sed -n "s/^${setting#*:}:STRING=//p" build/windows/CMakeCache.txt)
  [[ -n $value ]] && site_hosts+=("--${setting%%:*}" "$value")
done
python3 tools/demo-site/server.py "${site_hosts[@]}" --ready-file "$rundir/site.ready" &
site_pid=$!
for _ in $(seq 1 100); do
  [[ -s $rundir/site.ready ]] && break
  kill -0 "$site_pid" 2>/dev/null || { echo "the demo site did not start" >&2; exit 1; }
  sleep 0.05
done

[[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1
# The message boxes and menus show Chinese texts: the prefix needs a font
# that has them, linked behind its own (once per prefix).
source scripts/wine_fonts.sh
if [[ ! -f $WINEPREFIX/tk-cjk-font-linked ]]; then
  tk_wine_link_cjk_font && touch "$WINEPREFIX/tk-cjk-font-linked"
fi
# The page engine starts beside Wine, as the player's start script starts
# it: the program takes it over once it runs (webkit-host --waiting).
TK_ENGINE_WAITING=$(scripts/dist/start-engine build/windows/webkit-host)
export TK_ENGINE_WAITING
# In the background, so that a signal reaches the cleanup at once.
wine build/windows/TavemoKelvarn.exe &
wait $!
