#!/usr/bin/env bash
# Configures (once) and builds the native and the Windows trees.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in native windows; do
  if [[ ! -f build/$preset/build.ninja ]]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset"
done
ln -sfn build/windows/compile_commands.json compile_commands.json
