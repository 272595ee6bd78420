#!/usr/bin/env bash
# Installs the Debian packages the build needs (once), then configures and builds into build/.
# With --packages-only [more packages...]: installs those packages and the build's, and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
only_packages=false
extra=()
if [ "${1:-}" = "--packages-only" ]; then
  only_packages=true
  shift
  extra=("$@")
fi
packages=(cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libmariadbd-dev libmariadb-dev libmariadb3
  libjpeg-dev libopenjp2-7-dev libtiff-dev libpng-dev
  libsane-dev sane-utils libsane1
  libsodium-dev
  mariadb-server mariadb-client galera-4 rsync
  libgtest-dev libbenchmark-dev poppler-utils
  adwaita-icon-theme mate-backgrounds
  xvfb x11-utils imagemagick
  ${extra[@]+"${extra[@]}"})
"$root/tools/install-packages.sh" "${packages[@]}"
$only_packages && exit 0
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)"
