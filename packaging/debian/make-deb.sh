#!/usr/bin/env bash
# Makes the Debian package from the Linux bundle's folder:
# make-deb.sh BUNDLE VERSION OUTDIR; prints the package's path.
# The maintainer is $TK_MAINTAINER ("Name <address>"), the publisher
# $TK_PUBLISHER. Everything goes under /usr; nothing runs at install or
# removal, so nothing of a player's home is ever touched.
set -euo pipefail
bundle=$(realpath "$1") version=$2 outdir=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
publisher=${TK_PUBLISHER:-TavemoKelvarn}
maintainer=${TK_MAINTAINER:-TavemoKelvarn <packages@tavemokelvarn.example.org>}
name=tavemokelvarn

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
lib=$root/usr/lib/$name
doc=$root/usr/share/doc/$name
mkdir -p "$lib" "$root/usr/bin" "$doc" "$root/usr/share/applications" "$root/usr/share/man/man6" \
  "$root/DEBIAN"

# The program is read by Wine, not run by the system: no mode bits of its own.
install -m 644 "$bundle/TavemoKelvarn.exe" "$lib/"
install -m 755 "$bundle/webkit-host" "$bundle/tavemokelvarn" "$bundle/start-engine" "$lib/"
install -m 644 "$bundle/cjk-fonts.reg" "$lib/"
cp -P "$bundle/tavemokelvarn.sh" "$lib/"
ln -s "../lib/$name/tavemokelvarn" "$root/usr/bin/$name"
install -m 644 "$here/$name.desktop" "$root/usr/share/applications/"

# The hicolor icons, in its usual sizes, from the executable's own icon.
wrestool -x -t 14 -n 128 -o "$work/app.ico" "$bundle/TavemoKelvarn.exe"
icotool -x -o "$work/app.png" "$work/app.ico" 2>/dev/null
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$root/usr/share/icons/hicolor/${size}x$size/apps"
  convert "$work/app.png" -filter Lanczos -resize "${size}x$size" -strip \
    "PNG32:$root/usr/share/icons/hicolor/${size}x$size/apps/$name.png"
done

# Dates from the last commit, so that one source makes one package.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)}
sed "s/@VERSION@/$version/" "$here/$name.6" | gzip -9n >"$root/usr/share/man/man6/$name.6.gz"
sed -e "s/@PUBLISHER@/$publisher/" -e "s/@YEAR@/$(date -u -d "@$epoch" +%Y)/" "$here/copyright" >"$doc/copyright"
gzip -9n -c "$bundle/README.txt" >"$doc/README.gz"
{
  echo "$name ($version) stable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n >"$doc/changelog.gz"

# What the page engine links, as the system's packages name it.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$name" "$name" >"$work/src/debian/control"
shlibs=$(cd "$work/src" && dpkg-shlibdeps -O "$lib/webkit-host" | sed -n 's/^shlibs:Depends=//p')

size=$(du -sk --apparent-size "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@MAINTAINER@/$maintainer/" -e "s/@SIZE@/$size/" \
  -e "s/@SHLIBS@/$shlibs/" "$here/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
find "$root" -exec touch -h -d "@$epoch" {} +
out=$outdir/${name}_${version}_amd64.deb
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
echo "$out"
