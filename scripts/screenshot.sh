#!/usr/bin/env bash
# Saves a PNG of the display the launcher runs on (make run's private one,
# or $DISPLAY).
set -euo pipefail
cd "$(dirname "$0")/.."
display=${DISPLAY:-}
[[ -f build/run/display ]] && display=$(cat build/run/display)
if [[ -z $display ]]; then
  echo "no display: start the launcher with make run first" >&2
  exit 1
fi
out=${1:-build/screenshot.png}
import -display "$display" -window root "$out"
echo "saved $out"
