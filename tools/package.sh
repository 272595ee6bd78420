#!/usr/bin/env bash
# Builds the Debian package build/talvira_<version>_<arch>.deb from the source tree, with Debian's
# own tools: an installation of the build's programs and files into a staging folder,
# dpkg-shlibdeps for Depends, dpkg-deb for the package, and lintian to check it (its errors fail
# the script).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
umask 022

"$root/tools/setup.sh" --packages-only dpkg-dev lintian librsvg2-bin

work="$root/build/package"
stage="$work/debian/talvira" # where dpkg-shlibdeps expects a package's files
version=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Version)
arch=$(dpkg --print-architecture)
deb="$root/build/talvira_${version}_${arch}.deb"
# Every file of the package carries the date of the changelog's last entry.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

# The programs of the ordinary build in build/ (configured and built as tools/setup.sh does when
# missing), the same the tests run, so packaging compiles nothing of its own.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$root/build" -j"$(nproc)" --target talvira talvira-sample
program_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/CMakeCache.txt")
if [ "$program_version" != "$version" ]; then
  echo "packaging/changelog names version $version, CMakeLists.txt $program_version: make them agree" >&2
  exit 1
fi

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$root/build" --prefix /usr >/dev/null
for program in talvira talvira-sample; do
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/bin/$program"
done
icons="$stage/usr/share/icons/hicolor"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x$size/apps"
  rsvg-convert -w "$size" -h "$size" "$root/packaging/talvira.svg" -o "$icons/${size}x$size/apps/talvira.png"
done
gzip -9n "$stage"/usr/share/man/man1/*.1
doc="$stage/usr/share/doc/talvira"
mkdir -p "$doc"
cp "$root/packaging/copyright" "$doc/copyright"
gzip -9n <"$root/packaging/changelog" >"$doc/changelog.gz"
chmod -R u=rwX,go=rX "$stage"
chmod 0755 "$stage"/usr/bin/*

# Depends: the libraries the programs link, found by dpkg-shlibdeps.
mkdir -p "$stage/DEBIAN"
printf 'Source: talvira\n\nPackage: talvira\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O debian/talvira/usr/bin/talvira debian/talvira/usr/bin/talvira-sample |
  sed -n 's/^shlibs:Depends=//p')

(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
cat >"$stage/DEBIAN/control" <<EOF
Package: talvira
Version: $version
Architecture: $arch
Maintainer: $(dpkg-parsechangelog -l "$root/packaging/changelog" -S Maintainer)
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Recommends: qt6-translations-l10n, adwaita-icon-theme, xdg-utils
Suggests: mate-backgrounds, libreoffice-writer
Section: graphics
Priority: optional
Description: catalogue of archival photo documents
 Тальвира is a desktop catalogue of archival photo documents for the staff
 of an archive. Each document is described by its shelf mark (fond,
 inventory, file unit, sheet), a title, a date, an annotation, author and
 place, carrier, storage place, topics and publications, and carries its
 scanned image.
 .
 The staff browse and search the catalogue, add images from files, from
 scanners (SANE) or from whole folders, view them full size or as a slide
 show, gather documents into selections, print lists and photo inventories
 and build HTML exhibitions. The catalogue is kept by an embedded MariaDB
 server in each user's home, or on a MariaDB server shared by several
 workstations. The program speaks Russian.
EOF
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$root"/build/talvira_*.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "built $deb"
lintian --fail-on error --display-info "$deb"
