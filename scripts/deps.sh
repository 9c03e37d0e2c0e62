#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run need, when
# any is missing. Quiet when everything is already there. With --bench, also
# what only the benchmarks need (a browser to measure the engine against).
set -euo pipefail

packages=(
  cmake ninja-build g++ python3
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  xvfb openbox x11-utils xdotool imagemagick fonts-wqy-zenhei trayer
  zip unzip iproute2
  googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev llvm-14
  pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev libegl-dev
  # The engine's hashes, which the native tests and the fuzzers build too.
  libglib2.0-dev
  # The page engine's sound: its media framework's elements and the
  # sound server's output, and the tests' private sound server.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio pulseaudio-utils
  # Its AAC and H.264 decoders (faad, openh264), which leave mp3 to the
  # good set's decoder; and the encoders the demo site makes its music and
  # videos with.
  gstreamer1.0-plugins-bad ffmpeg
  # The tests' input method: a session bus, the daemon with its pinyin
  # engine, and its module for the page engine's GTK.
  dbus-daemon ibus ibus-libpinyin ibus-gtk3
  # What `make dist` makes the setup program and the Debian package with,
  # and what the tests check the package with.
  nsis icoutils dpkg-dev fakeroot lintian desktop-file-utils
)
if [[ ${1:-} == --bench ]]; then
  packages+=(chromium)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null || true
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
