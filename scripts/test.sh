#!/usr/bin/env bash
# Builds everything and runs every test: the native tests, the tools' own
# tests, and each Windows test executable once under Wine on a real X
# display. Prints one summary line "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh || exit 1
if ! scripts/build.sh; then
  echo "build failed"
  echo "0 passed, 1 failed"
  exit 1
fi

results=$root/build/test-results
rm -rf "$results"
mkdir -p "$results"

# Native tests.
build/native/native_tests --gtest_output="xml:$results/native_tests.xml" \
  >"$results/native_tests.log" 2>&1
# The fuzzers: their committed seeds, then a moment of fuzzing each.
FUZZ_SECONDS=${FUZZ_TEST_SECONDS:-2} scripts/fuzz.sh --seeds "$results" >"$results/fuzzers.log" 2>&1
python3 scripts/run_pytests.py "$results" tools/demo-site/test_server.py \
  tools/demo-site/test_sound_pages.py tools/gen-art/test_gen_art.py \
  tests/binary/test_executable.py tests/start_script/test_start_script.py \
  tests/packaging/test_packages.py \
  scripts/test_check_includes.py scripts/test_performance_page.py scripts/test_run_pytests.py \
  2>"$results/tools.stderr"
# The program's includes point down its layers; a wrong one is a failed test.
python3 scripts/check_includes.py --junit "$results/include_layers.xml" >"$results/include_layers.log" 2>&1

# Windows tests, in a throwaway prefix and home on a private display.
source scripts/wine_env.sh
trap tk_wine_stop EXIT
trap 'exit 130' INT TERM
tk_wine_start || exit 1

# Runs one Windows test executable; its results are named $2.
run_win_tests() {
  local exe=$1 name=$2
  local xml=$results/$name.xml
  local winxml="Z:${xml//\//\\}"
  timeout 600 wine "$exe" --gtest_output="xml:$winxml" >"$results/$name.log" 2>&1
  local status=$?
  if [[ ! -s $xml ]]; then
    echo "$name: ended with status $status and no results; see $results/$name.log"
    tail -n 20 "$results/$name.log"
  fi
}

for exe in build/windows/*_tests.exe; do
  run_win_tests "$exe" "$(basename "$exe" .exe)"
done

# The launcher is dragged on a small screen as well, where it is taller
# than the screen.
if tk_wine_switch_display 1366x768; then
  run_win_tests build/windows/drag_tests.exe drag_tests_1366x768
else
  echo "drag_tests_1366x768: no display" >"$results/drag_tests_1366x768.log"
fi

python3 scripts/summarize.py "$results"
