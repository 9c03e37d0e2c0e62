#!/usr/bin/env bash
# Configures (once) and builds the native and the Windows trees. Given
# targets, builds only those of the Windows tree (and what they need), as
# `make run` does: the program, with the page engine and the art it needs.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=(native windows)
targets=()
if [[ $# -gt 0 ]]; then
  presets=(windows)
  for target in "$@"; do targets+=(--target "$target"); done
fi
for preset in "${presets[@]}"; do
  if [[ ! -f build/$preset/build.ninja ]]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset" "${targets[@]}"
done
ln -sfn build/windows/compile_commands.json compile_commands.json
