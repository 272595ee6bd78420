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
  mariadb-server mariadb-client
  libgtest-dev libbenchmark-dev poppler-utils
  adwaita-icon-theme mate-backgrounds
  xvfb x11-utils imagemagick
  ${extra[@]+"${extra[@]}"})
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
$only_packages && exit 0
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)"
