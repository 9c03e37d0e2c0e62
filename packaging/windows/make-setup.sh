#!/usr/bin/env bash
# Makes the Windows setup program: make-setup.sh EXE ENGINE VERSION OUT
# EXE is the program, ENGINE the page engine it installs under Wine,
# VERSION a.b.c; the publisher is $TK_PUBLISHER (default: the program's
# name). The setup's icon is the program's own (icon 128).
set -euo pipefail
exe=$(realpath "$1") engine=$(realpath "$2") version=$3 out=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
publisher=${TK_PUBLISHER:-TavemoKelvarn}

if [[ ! $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "make-setup: version '$version' is not a.b.c" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wrestool -x -t 14 -n 128 -o "$work/app.ico" "$exe"
makensis -V2 -NOCD -DVERSION="$version" -DPUBLISHER="$publisher" -DEXE="$exe" \
  -DENGINE="$engine" -DICON="$work/app.ico" -DOUTFILE="$out" "$here/setup.nsi" >"$work/log" ||
  { cat "$work/log" >&2; exit 1; }
