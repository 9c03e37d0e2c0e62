#!/usr/bin/env bash
# Builds everything, runs the benchmarks (the native ones, then those that
# need the platform's calls or the page engine, under Wine), and writes what
# they measured into docs/performance.md.
#
#   scripts/bench.sh            all of it
#   scripts/bench.sh NAME...    only these benchmarks (the page shows the rest
#                               as not run)
#   scripts/bench.sh --page     writes the page again from the last capture
#                               in build/bench-results, running nothing
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
capture=$root/build/bench-results
page=$root/docs/performance.md

if [[ ${1:-} == --page ]]; then
  python3 scripts/performance_page.py write "$capture" "$page" && echo "wrote $page"
  exit
fi

scripts/deps.sh --bench || exit 1
scripts/build.sh >/dev/null || exit 1
# The game engines the engine pages are built on, from the npm registry at
# the versions the committed lock file pins, into the build tree (again
# only when the lock file changed).
engines=build/engine-pages
if ! cmp -s bench/engine-pages/package-lock.json "$engines/package-lock.json" ||
  [[ ! -d $engines/node_modules ]]; then
  mkdir -p "$engines"
  cp bench/engine-pages/package.json bench/engine-pages/package-lock.json "$engines/"
  npm ci --prefix "$engines" --no-audit --no-fund --ignore-scripts >/dev/null || exit 1
fi
rm -rf "$capture"
mkdir -p "$capture"
python3 scripts/performance_page.py machine "$capture"

# Whether benchmark $1 is one of those asked for.
wanted() {
  (($# == 1)) && return 0
  local name=$1 other
  shift
  for other in "$@"; do [[ $other == "$name" ]] && return 0; done
  return 1
}

# Runs a benchmark, showing and keeping what it prints and how it ended.
capture() {
  local name=$1
  shift
  echo "== $name"
  "$@" 2>&1 | tee "$capture/$name.txt"
  echo "${PIPESTATUS[0]}" >"$capture/$name.status"
}

for exe in build/native/*_bench; do
  name=$(basename "$exe")
  # Runs below, under Wine.
  [[ $name == shell_start_bench ]] && continue
  wanted "$name" "$@" || continue
  capture "$name" "$exe" --benchmark_out="$capture/$name.json" --benchmark_out_format=json
done

source scripts/wine_env.sh
trap tk_wine_stop EXIT
trap 'exit 130' INT TERM
tk_wine_start || exit 1
for exe in build/windows/*_bench.exe; do
  name=$(basename "$exe" .exe)
  wanted "$name" "$@" || continue
  case $name in
    # They run the real program on its built portal address: one run at a time.
    startup_bench | journey_bench | endurance_bench | frame_bench | game_engine_bench)
      capture "$name" flock /tmp/tk-port-18080.lock wine "$exe" ;;
    # A short run of the fault soak; `make soak` runs the whole half hour.
    soak_bench)
      SOAK_MINUTES=${SOAK_MINUTES:-3} capture "$name" flock /tmp/tk-port-18080.lock wine "$exe" ;;
    *) capture "$name" wine "$exe" ;;
  esac
done

# Start-up from the shell, cold and warm: the start script is run from the
# build, beside the program and the engine as the bundle has it.
if wanted shell_start_bench "$@" && [[ -x build/native/shell_start_bench ]]; then
  cp scripts/dist/tavemokelvarn scripts/dist/start-engine build/windows/
  TK_SOURCE_DIR=$root capture shell_start_bench flock /tmp/tk-port-18080.lock \
    build/native/shell_start_bench "$root/build/windows" "$root/build/native"
  # The same on two CPUs: what the engine does before its first page, and
  # its warm-up beside Wine's, weigh most where the cores are few.
  if (($(nproc) > 2)); then
    TK_BENCH_CPUS=0,1 TK_SOURCE_DIR=$root capture shell_start_bench_2cpus \
      flock /tmp/tk-port-18080.lock \
      build/native/shell_start_bench "$root/build/windows" "$root/build/native"
  fi
fi

# The release's sizes, where `make dist` has made one.
if [[ -f build/release/TavemoKelvarn.exe && -d build/dist ]]; then
  exe=$(mktemp)
  x86_64-w64-mingw32-strip --strip-all -o "$exe" build/release/TavemoKelvarn.exe
  text=$(printf %d "0x$(x86_64-w64-mingw32-objdump -h "$exe" | awk '$2 == ".text" {print $3}')")
  {
    printf 'TavemoKelvarn.exe\t%s bytes\n' "$(stat -c %s "$exe")"
    printf 'its code (.text)\t%s bytes\n' "$text"
    strip --strip-all -o "$exe" build/release/webkit-host 2>/dev/null &&
      printf 'webkit-host\t%s bytes\n' "$(stat -c %s "$exe")"
    for file in build/dist/*.zip build/dist/*.tar.gz; do
      [[ -f $file ]] && printf '%s\t%s bytes\n' "$(basename "$file")" "$(stat -c %s "$file")"
    done
  } >"$capture/sizes.txt"
  rm -f "$exe"
fi

python3 scripts/performance_page.py write "$capture" "$page" && echo "wrote $page"
