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
python3 scripts/run_pytests.py "$results" tools/demo-site/test_server.py tools/gen-art/test_gen_art.py \
  tests/binary/test_executable.py 2>"$results/tools.stderr"

# Windows tests, in a throwaway prefix and home on a private display.
source scripts/wine_env.sh
trap tk_wine_stop EXIT
trap 'exit 130' INT TERM
tk_wine_start || exit 1

for exe in build/windows/*_tests.exe; do
  name=$(basename "$exe" .exe)
  xml=$results/$name.xml
  winxml="Z:${xml//\//\\}"
  timeout 600 wine "$exe" --gtest_output="xml:$winxml" >"$results/$name.log" 2>&1
  status=$?
  if [[ ! -s $xml ]]; then
    echo "$name: ended with status $status and no results; see $results/$name.log"
    tail -n 20 "$results/$name.log"
  fi
done

python3 scripts/summarize.py "$results"
