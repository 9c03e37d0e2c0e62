#!/usr/bin/env bash
# Plays the program through as a player would and saves a picture of each
# step into docs/: the portal with a filled-in login, the game page, the
# page on the whole screen, the page menu, the cache message, the tray menu, the exit confirmation, and,
# after a restart in the same home, the login that was remembered.
#
# Everything runs on a private 1920x1080 display with a window manager and
# a system tray docked at the bottom right, in a throwaway Wine prefix and
# home, against the demo operator site on its usual ports. The real pointer
# and keyboard (xdotool) drive the program, and every step waits for what
# it needs on the screen rather than for a fixed time. Ctrl+C or a failure
# stops everything started here; a failure leaves the last screen in
# build/screenshots-failed.png and the demo site's requests in
# build/screenshots-failed.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh
scripts/build.sh

docs=$root/docs
player=${TK_SCREENSHOT_PLAYER:-Aldric}
# Ironwood: a realm that opens its game in place.
server_id=21
title=TavemoKelvarn
notice=提示

# Window and skin geometry of the program, in pixels.
launcher_w=1223
launcher_h=869
portal_x=557 portal_y=334 portal_w=590 portal_h=408
close_x=1143 close_y=256 close_w=44 close_h=41
band_h=27

scratch=$(mktemp -d /tmp/tk-screenshots.XXXXXX)
export WINEPREFIX=$scratch/prefix HOME=$scratch/home WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree="
export TK_DEMO_LOG=$scratch/requests.log
mkdir -p "$HOME"
: >"$TK_DEMO_LOG"

source scripts/display.sh
source scripts/wine_fonts.sh
site_pid="" tray_pid="" app_pid="" wine_up=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [[ $status -ne 0 && -n ${DISPLAY:-} && ${#TK_DISPLAY_PIDS[@]} -gt 0 ]]; then
    import -window root "$root/build/screenshots-failed.png" 2>/dev/null &&
      echo "the last screen is in build/screenshots-failed.png" >&2
    cp "$TK_DEMO_LOG" "$root/build/screenshots-failed.log" 2>/dev/null &&
      echo "the demo site's requests are in build/screenshots-failed.log" >&2
  fi
  [[ -n $wine_up ]] && { wineserver -k 2>/dev/null || true; }
  [[ -n $app_pid ]] && { wait "$app_pid" 2>/dev/null || true; }
  local pid
  for pid in $tray_pid $site_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  tk_stop_display
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
set -E
trap 'echo "screenshots: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

say() { echo "screenshots: $*"; }
fail() {
  echo "screenshots: $*" >&2
  exit 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null; do
    ((SECONDS < deadline)) || fail "gave up waiting for $what"
    sleep 0.1
  done
}

# grab FILE X Y W H: a picture of that part of the screen.
grab() {
  import -window root -crop "$4x$5+$2+$3" +repage "$1"
}

# pixel X Y: the colour there as RRGGBB.
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -1
}

# is_light RRGGBB: a light grey or white, as menus and message boxes are.
is_light() {
  local c=$1
  (((16#${c:0:2}) > 180 && (16#${c:2:2}) > 180 && (16#${c:4:2}) > 180))
}

# settled X Y W H: the area looks the same twice, a moment apart.
settled() {
  grab "$scratch/a.miff" "$@"
  sleep 0.3
  grab "$scratch/b.miff" "$@"
  [[ $(compare -metric AE "$scratch/a.miff" "$scratch/b.miff" null: 2>&1 || true) == 0 ]]
}

# colourful X Y W H MIN: the area holds at least MIN different colours, as a
# drawn page does and an empty view does not.
colourful() {
  local n
  n=$(import -window root -crop "$3x$4+$1+$2" +repage -format %k info: 2>/dev/null || echo 0)
  ((n >= $5))
}

# changed_box BEFORE X Y W H: prints "X Y W H" of the screen part that now
# differs from BEFORE (a picture of that area), in screen coordinates.
changed_box() {
  local before=$1 x=$2 y=$3 w=$4 h=$5
  grab "$scratch/after.miff" "$x" "$y" "$w" "$h"
  local box
  box=$(compare "$before" "$scratch/after.miff" -compose src -highlight-color white \
    -lowlight-color black miff:- 2>/dev/null | convert - -fuzz 0 -trim -format '%w %h %X %Y' info: ||
    true)
  read -r bw bh bx by <<<"$box"
  [[ -n ${by:-} && $bw -gt 8 && $bh -gt 8 ]] || return 1
  echo "$((x + ${bx#+})) $((y + ${by#+})) $bw $bh"
}

# window_with SIZE_TEST: the visible window titled like the program whose
# geometry passes SIZE_TEST (given W and H); prints "ID X Y W H".
window_where() {
  local test=$1 id X Y WIDTH HEIGHT
  for id in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    if W=$WIDTH H=$HEIGHT eval "$test"; then
      echo "$id $X $Y $WIDTH $HEIGHT"
      return 0
    fi
  done
  return 1
}
launcher_test='[[ $W -eq $launcher_w && $H -eq $launcher_h ]]'
# The game window once it has its own size: three quarters of the work
# area's width, and 0.65 of that as its height.
game_test='[[ $W -eq $game_w && $H -eq $game_h ]]'
no_window() { ! window_where "$1" >/dev/null; }

# notice_box: "X Y W H" of the program's message box.
notice_box() {
  local id X Y WIDTH HEIGHT
  id=$(xdotool search --onlyvisible --name "^$notice\$" 2>/dev/null | head -1 || true)
  [[ -n $id ]] || return 1
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  # With the window manager's frame, which carries the caption.
  local l=0 r=0 t=0 b=0
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',') || true
  echo "$((X - ${l:-0})) $((Y - ${t:-0})) $((WIDTH + ${l:-0} + ${r:-0})) $((HEIGHT + ${t:-0} + ${b:-0}))"
}
no_notice() { [[ -z $(xdotool search --onlyvisible --name "^$notice\$" 2>/dev/null || true) ]]; }

# click X Y [BUTTON]: the real pointer goes there and clicks.
click() {
  xdotool mousemove "$1" "$2" sleep 0.2 mousedown "${3:-1}" sleep 0.1 mouseup "${3:-1}"
}

logged() { grep -q "$1" "$TK_DEMO_LOG"; }

# save NAME FILE: the picture goes into docs/ as a small PNG.
save() {
  convert "$2" -strip -define png:compression-level=9 "$docs/$1.png"
  say "saved docs/$1.png"
}

# shoot NAME X Y W H [MARGIN]: saves that part of the screen, widened by
# MARGIN on every side and clipped to the screen.
shoot() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 m=${6:-0}
  x=$((x - m)) y=$((y - m)) w=$((w + 2 * m)) h=$((h + 2 * m))
  ((x < 0)) && { w=$((w + x)); x=0; }
  ((y < 0)) && { h=$((h + y)); y=0; }
  ((x + w > 1920)) && w=$((1920 - x))
  ((y + h > 1080)) && h=$((1080 - y))
  grab "$scratch/shot.png" "$x" "$y" "$w" "$h"
  save "$name" "$scratch/shot.png"
}

ports_free() { ! ss -Hltn 2>/dev/null | grep -qE '127\.0\.0\.1:1808[0-4]\b'; }

start_site() {
  local attempt
  for attempt in $(seq 1 60); do
    if ! ports_free; then
      ((attempt == 1)) && say "the demo site's ports are busy; waiting for them"
      sleep 10
      continue
    fi
    rm -f "$scratch/site.ready"
    python3 tools/demo-site/server.py --ready-file "$scratch/site.ready" 2>>"$scratch/site.err" &
    site_pid=$!
    local i
    for i in $(seq 1 100); do
      [[ -s $scratch/site.ready ]] && return 0
      kill -0 "$site_pid" 2>/dev/null || break
      sleep 0.05
    done
    wait "$site_pid" 2>/dev/null || true
    site_pid=""
    sleep 5
  done
  fail "the demo site could not start on its ports 18080-18084"
}

start_app() {
  wine build/windows/TavemoKelvarn.exe >/dev/null 2>&1 &
  app_pid=$!
}

# Waits for the launcher with its portal page drawn; sets lx ly.
launcher_ready() {
  wait_for 60 "the launcher window" window_where "$launcher_test"
  read -r _ lx ly _ _ < <(window_where "$launcher_test")
  wait_for 60 "the portal page" colourful $((lx + portal_x)) $((ly + portal_y)) $portal_w $portal_h 200
  wait_for 30 "the portal page to settle" settled $((lx + portal_x)) $((ly + portal_y)) $portal_w $portal_h
}

# The top of each Enter button on the server list, one line each: gold
# runs as tall as a button, so that gold text does not count.
server_rows() {
  local x=$((lx + portal_x + portal_w - 50))
  import -window root -crop "20x${portal_h}+$x+$((ly + portal_y))" +repage -depth 8 txt:- |
    sed -n 's/^[0-9]*,\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk '$2 > 180 && $3 > 120 && $4 < 140 && $2 > $4 + 60 { gold[$1] = 1 }
      END {
        for (y = 0; y < '"$portal_h"'; y++) {
          if (gold[y] && !run) top = y
          run = gold[y] ? run + 1 : 0
          if (run == 10) print top
        }
      }'
}

# Picks the realm on the portal; sets gx gy gw gh once the game page is drawn.
enter_game() {
  local rows row
  rows=$(server_rows)
  [[ $(wc -l <<<"$rows") -ge 2 ]] || fail "no server list on the portal"
  row=$(sed -n 2p <<<"$rows") # the second realm: Ironwood
  xdotool mousemove $((lx + portal_x + portal_w / 2)) $((ly + portal_y + row + 8)) sleep 0.4
  click $((lx + portal_x + portal_w / 2)) $((ly + portal_y + row + 8))
  wait_for 60 "the game window" window_where "$game_test"
  read -r _ gx gy gw gh < <(window_where "$game_test")
  wait_for 60 "the game page" colourful "$gx" $((gy + band_h)) "$gw" $((gh - band_h)) 1000
  wait_for 30 "the game page to settle" settled "$gx" "$gy" "$gw" "$gh"
}

# Presses the game window's exit button and answers the question with yes;
# waits for the launcher to come back.
leave_game() {
  local shot=${1:-}
  click $((gx + gw - 14)) $((gy + 11))
  wait_for 20 "the exit confirmation" notice_box
  local box
  box=$(notice_box)
  # shellcheck disable=SC2086
  wait_for 10 "the exit confirmation to be drawn" settled $box
  # shellcheck disable=SC2086
  [[ -n $shot ]] && shoot "$shot" $box 24
  xdotool key Return
  wait_for 20 "the exit confirmation to close" no_notice
  wait_for 20 "the game window to close" no_window "$game_test"
  launcher_ready
}

close_launcher() {
  click $((lx + close_x + close_w / 2)) $((ly + close_y + close_h / 2))
  local i
  for i in $(seq 1 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after its close button"
  wait "$app_pid" || fail "the program ended with a failure"
  app_pid=""
}

# The page engine's processes of this run (their home is the throwaway one).
engine_running() {
  local p
  for p in /proc/[0-9]*; do
    { tr '\0' '\n' <"$p/environ" | grep -qx "HOME=$HOME" && grep -q webkit "$p/cmdline"; } \
      2>/dev/null && return 0
  done
  return 1
}

# The system tray, docked at the bottom right: Wine puts the game window's
# tray icon into it. Started once the program runs: an icon docked into a
# tray that was there before Wine's desktop process stays blank and deaf to
# clicks, and so does one in a tray that changes its width to fit its
# icons. Its strut takes its height off the work area, which sizes the game
# window; sets panel, game_w and game_h.
start_tray() {
  trayer --edge bottom --align right --widthtype pixel --width 96 --SetDockType true \
    --SetPartialStrut true --transparent false >/dev/null 2>&1 &
  tray_pid=$!
  wait_for 20 "the system tray" tray_panel
  panel=$(tray_panel)
  wait_for 10 "the tray's room on the screen" eval '[[ $(xprop -root _NET_WORKAREA) != *", 1080"* ]]'
  local work_w
  read -r _ _ work_w _ < <(xprop -root _NET_WORKAREA | tr -d ',' | cut -d= -f2)
  game_w=$((3 * work_w / 4))
  game_h=$(awk -v w="$game_w" 'BEGIN { printf "%d", w * 0.65 }')
}
tray_panel() { xdotool search --onlyvisible --name '^panel$' 2>/dev/null | head -1; }

# ---------------------------------------------------------------- run --

unset DISPLAY
TK_SCREEN_SIZE=1920x1080 tk_start_display
say "private display $DISPLAY"
wine_up=1
wineboot -i >/dev/null 2>&1
tk_wine_link_cjk_font
start_site
say "demo site up; starting the program"

# First run: log in and remember the player, play, and leave.
start_app
launcher_ready
start_tray
click $((lx + portal_x + 100)) $((ly + portal_y + 29))
xdotool sleep 0.3 type --delay 90 "$player"
xdotool sleep 0.2 key Tab sleep 0.2 key space sleep 0.3
wait_for 10 "the filled-in login" settled $((lx + portal_x)) $((ly + portal_y)) $portal_w $portal_h
shoot portal "$lx" "$ly" $launcher_w $launcher_h
xdotool key Return
wait_for 20 "the login to reach the site" logged "^portal GET /login?name=$player&remember=1"
wait_for 20 "the portal after the login" logged "^portal GET /orvikwd?.* player=$player$"
wait_for 30 "the portal to settle" settled $((lx + portal_x)) $((ly + portal_y)) $portal_w $portal_h

enter_game
logged "^portal GET /game?server_id=$server_id player=$player$" ||
  fail "the game page was not served to the logged-in player"
shoot game "$gx" "$gy" "$gw" "$gh"

# The game's own full-screen button (at the right of the page's top bar,
# inside its 6-pixel border): the page alone on the whole screen, then
# Escape puts the window back where it was.
click $((gx + gw - 6 - 16 - 44)) $((gy + band_h + 6 + 20))
wait_for 20 "the page on the whole screen" window_where '[[ $W -eq 1920 && $H -eq 1080 ]]'
wait_for 30 "the full-screen page to settle" settled 0 0 1920 1080
grab "$scratch/shot.png" 0 0 1920 1080
convert "$scratch/shot.png" -resize 50% "$scratch/half.png"
save fullscreen "$scratch/half.png"
xdotool key Escape
wait_for 20 "the game window back from the whole screen" window_where "$game_test"
read -r _ fx fy _ _ < <(window_where "$game_test")
[[ $fx == "$gx" && $fy == "$gy" ]] || fail "the game window came back at $fx,$fy, not at $gx,$gy"
wait_for 30 "the game window to settle" settled "$gx" "$gy" "$gw" "$gh"

# The page menu drops down from its button.
menu_x=$((gx + gw - 168))
grab "$scratch/before.miff" $((menu_x - 20)) $((gy + band_h)) 300 200
click $((menu_x + 19)) $((gy + 13))
wait_for 10 "the page menu" changed_box "$scratch/before.miff" $((menu_x - 20)) $((gy + band_h)) 300 200
wait_for 10 "the page menu to settle" settled $((menu_x - 20)) $((gy + band_h)) 300 200
read -r mx my mw mh < <(changed_box "$scratch/before.miff" $((menu_x - 20)) $((gy + band_h)) 300 200)
shoot page-menu $((gx + gw - 420)) "$gy" 420 $((my + mh - gy + 40))

# The last item, under the separator, empties the cache.
click $((mx + mw / 2)) $((my + mh - 12))
wait_for 30 "the cache message" notice_box
box=$(notice_box)
# shellcheck disable=SC2086
wait_for 10 "the cache message to be drawn" settled $box
# shellcheck disable=SC2086
shoot cache-message $box 24
xdotool key Return
wait_for 10 "the cache message to close" no_notice

# To the tray, and the tray icon's menu.
click $((gx + gw - 98)) $((gy + 11))
wait_for 10 "the game window to hide" no_window "$game_test"
tray_icon() {
  local line
  line=$(xwininfo -id "$panel" -tree 2>/dev/null | grep '"explorer.exe"' | head -1 || true)
  [[ $line =~ ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+\ +\+([0-9]+)\+([0-9]+) ]] || return 1
  echo "$((BASH_REMATCH[3] + BASH_REMATCH[1] / 2)) $((BASH_REMATCH[4] + BASH_REMATCH[2] / 2))"
}
wait_for 20 "the tray icon" tray_icon
read -r tx ty < <(tray_icon)
wait_for 20 "the tray icon to be drawn" colourful $((tx - 8)) $((ty - 8)) 16 16 8
grab "$scratch/before.miff" 1520 780 400 300
click "$tx" "$ty" 3
wait_for 10 "the tray menu" changed_box "$scratch/before.miff" 1520 780 400 300
wait_for 10 "the tray menu to settle" settled 1520 780 400 300
read -r mx my mw mh < <(changed_box "$scratch/before.miff" 1520 780 400 300)
shoot tray-menu $((mx - 40)) $((my - 30)) $((1920 - mx + 40)) $((1080 - my + 30))

# "还原", the first item, brings the game back.
click $((mx + mw / 2)) $((my + 12))
wait_for 20 "the game window back from the tray" window_where "$game_test"
read -r _ gx gy gw gh < <(window_where "$game_test")
wait_for 20 "the game window to settle" settled "$gx" "$gy" "$gw" "$gh"
wait_for 10 "the tray icon to go after the restore" eval "! tray_icon"

leave_game exit-confirmation
say "back on the launcher after the exit; closing it"
close_launcher

# Second run in the same home: the remembered login greets the player.
wait_for 30 "the page engine to end with the program" eval '! engine_running'
say "starting the program again"
start_app
launcher_ready
: >"$TK_DEMO_LOG"
enter_game
logged "^portal GET /game?server_id=$server_id player=$player$" ||
  fail "the restarted program was not logged in as $player"
shoot remembered-login "$gx" "$gy" "$gw" 260
leave_game
close_launcher
say "done"
