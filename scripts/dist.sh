#!/usr/bin/env bash
# Builds what an operator ships, with the operator's hosts, in a release
# tree of its own (build/release, the test build stays as it is), and puts
# into build/dist/:
#   TavemoKelvarn-windows.zip  the program for Windows players
#   TavemoKelvarn-linux.tar.gz the program, its page engine and a start
#                              script for Linux players with Wine
#   TavemoKelvarn-setup.exe    the Windows setup program
#   tavemokelvarn_VERSION_amd64.deb  the Debian package of the Linux bundle
# The hosts come from the environment (make dist TK_PORTAL_HOST=... passes
# them); a host not given takes its default, whatever an earlier run gave.
# So do the publisher the setup names (TK_PUBLISHER) and the package's
# maintainer (TK_MAINTAINER). TK_DIST_TREE (default build) holds the
# release tree and the output: the tests make theirs apart from an
# operator's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh

hosts=(TK_PORTAL_HOST TK_HOME_HOST TK_PAY_HOST TK_FORUM_HOST TK_SERVICE_HOST)
settings=()
for host in "${hosts[@]}"; do
  if [[ -n ${!host:-} ]]; then
    settings+=("-D$host=${!host}")
  else
    settings+=("-U$host")
  fi
done
tree=$(realpath -m "${TK_DIST_TREE:-$root/build}")
release=$tree/release
dist=$tree/dist
version=$(cat packaging/version)
cmake --preset release -B "$release" "${settings[@]}" >/dev/null
cmake --build "$release" --target TavemoKelvarn
rm -rf "$dist"
mkdir -p "$dist"
stage=$(mktemp -d "$dist/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# The executable is linked without symbols already; strip again all the
# same, in case a build type without that was configured by hand.
x86_64-w64-mingw32-strip --strip-all -o "$stage/TavemoKelvarn.exe" "$release/TavemoKelvarn.exe"

# Windows players get what every Windows has: the program must import
# nothing but the system's own DLLs (the C++ runtime is linked in).
imports=$(x86_64-w64-mingw32-objdump -p "$stage/TavemoKelvarn.exe" | awk '/DLL Name:/ {print tolower($3)}')
system_dlls=" kernel32.dll user32.dll gdi32.dll comctl32.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll wininet.dll ws2_32.dll bcrypt.dll msvcrt.dll advapi32.dll "
for dll in $imports; do
  if [[ $system_dlls != *" $dll "* ]]; then
    echo "dist: TavemoKelvarn.exe needs $dll, which Windows does not ship" >&2
    exit 1
  fi
done

hosts_line=$(for host in "${hosts[@]}"; do
  sed -n "s/^$host:STRING=//p" "$release/CMakeCache.txt" | sed "s/^/${host#TK_}=/"
done | tr '\n' ' ')

# Windows: the executable alone.
mkdir -p "$stage/windows"
cp "$stage/TavemoKelvarn.exe" "$stage/windows/"
(cd "$stage/windows" && TZ=UTC zip -q -X -9 "$dist/TavemoKelvarn-windows.zip" TavemoKelvarn.exe)

# Linux: the same executable, the page engine beside it, the start script.
bundle=$stage/linux/TavemoKelvarn
mkdir -p "$bundle"
cp "$stage/TavemoKelvarn.exe" "$bundle/"
strip --strip-all -o "$bundle/webkit-host" "$release/webkit-host"
install -m 755 scripts/dist/tavemokelvarn "$bundle/tavemokelvarn"
# The script's second name, by which the program's desktop shortcut starts it.
ln -s tavemokelvarn "$bundle/tavemokelvarn.sh"
install -m 755 scripts/dist/start-engine "$bundle/start-engine"
install -m 644 scripts/dist/README.txt "$bundle/README.txt"
source scripts/wine_fonts.sh
tk_write_cjk_font_reg "$bundle/cjk-fonts.reg"
tar -C "$stage/linux" --owner=0 --group=0 --numeric-owner -czf "$dist/TavemoKelvarn-linux.tar.gz" \
  TavemoKelvarn

# Windows: the setup program, which installs the same executable.
packaging/windows/make-setup.sh "$stage/TavemoKelvarn.exe" "$bundle/webkit-host" "$version" \
  "$dist/TavemoKelvarn-setup.exe"
# Debian and Ubuntu: the bundle as a package.
deb=$(packaging/debian/make-deb.sh "$bundle" "$version" "$dist")

size() { stat -c %s "$1"; }
text=$(printf %d "0x$(x86_64-w64-mingw32-objdump -h "$stage/TavemoKelvarn.exe" | awk '$2 == ".text" {print $3}')")
echo "built for: $hosts_line"
echo "TavemoKelvarn.exe: $(size "$stage/TavemoKelvarn.exe") bytes, .text $text bytes, imports:" $imports
echo "$dist/TavemoKelvarn-windows.zip: $(size "$dist/TavemoKelvarn-windows.zip") bytes"
echo "$dist/TavemoKelvarn-linux.tar.gz: $(size "$dist/TavemoKelvarn-linux.tar.gz") bytes"
echo "$dist/TavemoKelvarn-setup.exe: $(size "$dist/TavemoKelvarn-setup.exe") bytes"
echo "$deb: $(size "$deb") bytes"
