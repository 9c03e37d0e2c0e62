#!/usr/bin/env bash
# Builds everything and runs the benchmarks: the native ones, then those
# that need the platform's calls or the page engine, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh >/dev/null
for exe in build/native/*_bench; do
  echo "== $(basename "$exe")"
  "$exe"
done

source scripts/wine_env.sh
trap tk_wine_stop EXIT
trap 'exit 130' INT TERM
tk_wine_start
for exe in build/windows/*_bench.exe; do
  name=$(basename "$exe" .exe)
  echo "== $name"
  case $name in
    # They run the real program on its built portal address: one run at a time.
    startup_bench | journey_bench | endurance_bench) flock /tmp/tk-port-18080.lock wine "$exe" ;;
    *) wine "$exe" ;;
  esac
done
