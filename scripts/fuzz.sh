#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer (in build/fuzz) and runs it.
#
#   scripts/fuzz.sh                  each target for FUZZ_SECONDS (default 60)
#                                    seconds; prints its executions, speed and
#                                    coverage, and fails on any crash
#   scripts/fuzz.sh --seeds RESULTS  each target over its committed seeds, then
#                                    FUZZ_SECONDS (default 2) seconds; results
#                                    as test XML in the folder RESULTS
#
# Inputs a run finds go to build/fuzz/corpus/<target>/, crashing inputs to
# build/fuzz/artifacts/<target>/; the committed seeds are never written.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh || exit 1
if [[ ! -f build/fuzz/build.ninja ]]; then
  cmake -S tests/fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null || exit 1
fi
cmake --build build/fuzz >/dev/null || { cmake --build build/fuzz; exit 1; }
exec python3 scripts/run_fuzzers.py build/fuzz tests/fuzz/corpus "$@"
