#!/usr/bin/env bash
# Tries build/talvira_*.deb as an archive's IT staff and a user would, in a fresh Debian 12 made
# by debootstrap (as root, with Debian's mirror reachable; not part of the tests):
# apt-get installs it, an ordinary user with a fresh home fills a sample catalogue and starts the
# program under Xvfb, the catalogue appears in that user's folders with owner-only modes, and
# removing and purging the package leave it there.
#   tools/check-package.sh [ROOT]   ROOT: a debootstrapped Debian 12 to use (made when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$root"/build/talvira_*.deb | tail -1)
target=${1:-$root/build/package/debian12}
user=archivist

command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
[ -x "$target/usr/bin/apt-get" ] || debootstrap bookworm "$target"

mounted=()
cleanup() { for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done; }
trap cleanup EXIT
for fs in proc dev dev/pts; do
  if [ "$fs" = proc ]; then mount -t proc proc "$target/proc"; else mount --bind "/$fs" "$target/$fs"; fi
  mounted+=("$target/$fs")
done
cp /etc/resolv.conf "$target/etc/resolv.conf"
cp "$deb" "$target/tmp/"
in_root() { chroot "$target" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
as_user() { chroot "$target" runuser -l "$user" -c "$1"; }
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }

in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q xvfb xauth x11-utils
in_root userdel -r "$user" 2>/dev/null || true
in_root useradd -m -s /bin/bash "$user"
home="$target/home/$user"

as_user 'talvira --version'
as_user 'talvira --help'
as_user 'talvira-sample'
# The program in a window of its own; ended as a logout ends it, which saves its layout.
as_user 'Xvfb :57 -screen 0 1280x1024x24 >/dev/null 2>&1 & x=$!; sleep 2
  DISPLAY=:57 talvira >/tmp/talvira.out 2>&1 & p=$!
  for i in $(seq 60); do DISPLAY=:57 xwininfo -root -tree | grep -q "Тальвира" && break; sleep 1; done
  DISPLAY=:57 xwininfo -root -tree | grep "Тальвира" | head -1
  kill -TERM $p; wait $p; echo "talvira ended: $?"; kill $x'
mode() { stat -c %a "$1"; }
check "the catalogue in ~/.local/share/talvira/data" '[ -d "$home/.local/share/talvira/data/rirovozazav" ]'
check "~/.local/share/talvira is 700" '[ "$(mode "$home/.local/share/talvira")" = 700 ]'
check "its data folder is 700" '[ "$(mode "$home/.local/share/talvira/data")" = 700 ]'
check "Vorlan.ini in ~/.config/talvira, 600" '[ "$(mode "$home/.config/talvira/Vorlan.ini")" = 600 ]'
check "~/.config/talvira is 700" '[ "$(mode "$home/.config/talvira")" = 700 ]'
check "the window layout was saved" 'grep -q "^Width=" "$home/.config/talvira/Vorlan.ini"'
check "nothing written beside the program" '[ ! -e "$target/usr/bin/data" ] && [ ! -e "$target/usr/bin/Vorlan.ini" ]'
before=$(cd "$home" && find .local/share/talvira .config/talvira -type f -exec md5sum {} + | sort)
in_root apt-get remove -y -q talvira
in_root apt-get purge -y -q talvira
check "the package is gone" '[ ! -e "$target/usr/bin/talvira" ] && [ ! -e "$target/usr/share/talvira" ]'
check "the catalogue stays, unchanged" '[ "$before" = "$(cd "$home" && find .local/share/talvira .config/talvira -type f -exec md5sum {} + | sort)" ]'
exit $failed
