#!/usr/bin/env bash
# The fault soak: the program under Wine against the demo site, a player
# playing while seeded faults come every 20 to 60 s, for SOAK_MINUTES
# minutes (30 by default; SOAK_SEED picks the schedule). Its exit status
# says whether the goal was met; what it printed goes beside the last
# `make bench` capture (build/bench-results) and, with it, into
# docs/performance.md.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
capture=$root/build/bench-results
export SOAK_MINUTES=${SOAK_MINUTES:-30}

# A build of its own, with the portal on a port of its own: half an hour
# on the tests' portal address would hold up every test and run beside it.
tree=$root/build/soak
scripts/deps.sh || exit 1
if [[ ! -f $tree/build.ninja ]]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK_PORTAL_HOST=127.0.0.1:18090 >/dev/null || exit 1
fi
cmake --build "$tree" --target soak_bench >/dev/null || exit 1
mkdir -p "$capture"
[[ -f $capture/machine.json ]] || python3 scripts/performance_page.py machine "$capture"

source scripts/wine_env.sh
trap tk_wine_stop EXIT
trap 'exit 130' INT TERM
tk_wine_start || exit 1
flock /tmp/tk-port-18090.lock wine "$tree/soak_bench.exe" 2>&1 |
  grep --line-buffered -v -e 'libsoup-WARNING' -e '^$' | tee "$capture/soak_bench.txt"
rc=${PIPESTATUS[0]}
echo "$rc" >"$capture/soak_bench.status"
# The page shows every benchmark: it is written again only beside a capture
# of the others, never from the soak alone.
if compgen -G "$capture/*_bench.status" | grep -qv soak_bench; then
  python3 scripts/performance_page.py write "$capture" docs/performance.md >/dev/null &&
    echo "wrote docs/performance.md"
else
  echo "no capture of the other benchmarks: docs/performance.md left as it is"
fi
exit "$rc"
