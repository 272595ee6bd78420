#!/usr/bin/env bash
# Tries build/talvira_*.deb on this machine (Debian 12, as root) as an archive's IT staff and a user
# would: apt-get installs it, a throwaway user with a fresh home fills a sample catalogue and starts
# the program under a private Xvfb, the catalogue appears in that user's folders with owner-only
# modes, and removing and purging the package leave it there. At the end the package, the packages
# its installation brought along and the user are gone again. Not part of the tests: it changes
# the machine while it runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$root"/build/talvira_*.deb | tail -1)
user=talvira-check-$$
home=/tmp/$user
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
if dpkg-query -W -f='${Status}' talvira 2>/dev/null | grep -q "install ok installed"; then
  echo "talvira is installed already; remove it first" >&2
  exit 1
fi

scratch=$(mktemp -d)
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | sed -n 's/^ii *//p' | sort; }
installed >"$scratch/before"
cleanup() {
  dpkg --purge talvira >/dev/null 2>&1 || true
  installed >"$scratch/after"
  local added
  added=$(comm -13 "$scratch/before" "$scratch/after")
  [ -z "$added" ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $added >/dev/null
  userdel "$user" 2>/dev/null || true
  rm -rf "$home" "/tmp/runtime-$user" "$scratch"
}
trap cleanup EXIT
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }
as_user=(setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8)
as_user() { "${as_user[@]}" "$@"; }
mode() { stat -c %a "$1"; }

DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb"
useradd -M -d "$home" -s /bin/bash "$user"
mkdir -m 0755 "$home" && chown "$user:" "$home"

for file in /usr/bin/talvira /usr/bin/talvira-sample /usr/share/talvira/schema/install_db.sql \
  /usr/share/talvira/help /usr/share/talvira/templates /usr/share/applications/talvira.desktop \
  /usr/share/icons/hicolor/scalable/apps/talvira.svg /usr/share/icons/hicolor/48x48/apps/talvira.png \
  /usr/share/man/man1/talvira.1.gz /usr/share/doc/talvira/copyright /usr/share/doc/talvira/changelog.gz; do
  check "installed: $file" "[ -e $file ]"
done
check "talvira --version answers without a display" 'as_user talvira --version | grep -q "^talvira [0-9]"'
check "talvira --help names the user's folders" \
  'as_user talvira --help | grep -q "$home/.local/share/talvira/data"'
check "nothing made by answering" '[ -z "$(ls -A "$home")" ]'
as_user talvira-sample

# The program in a window of its own, on a private X server; ended as a logout ends it, which
# saves its window layout.
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 30); do [ -s "$scratch/display" ] && break; sleep 1; done
display=$(cat "$scratch/display")
# Not through the function: setpriv and env exec, so $! is the program's own process.
"${as_user[@]}" DISPLAY=":$display" talvira >"$scratch/talvira.out" 2>&1 &
program=$!
for _ in $(seq 90); do
  DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q "Тальвира" && break
  sleep 1
done
check "the main window opens" 'DISPLAY=":$display" xwininfo -root -tree | grep -q "Тальвира"'
kill -TERM "$program"
for _ in $(seq 60); do kill -0 "$program" 2>/dev/null || break; sleep 1; done
check "the program ends on a logout's signal" '! kill -0 "$program" 2>/dev/null'
kill "$xvfb"
cat "$scratch/talvira.out"

data=$home/.local/share/talvira
config=$home/.config/talvira
check "the catalogue in ~/.local/share/talvira/data" '[ -d "$data/data/rirovozazav" ]'
check "~/.local/share/talvira and its data are 700" '[ "$(mode "$data")$(mode "$data/data")" = 700700 ]'
check "~/.config/talvira is 700, Vorlan.ini 600" '[ "$(mode "$config")$(mode "$config/Vorlan.ini")" = 700600 ]'
check "the window layout was saved" 'grep -q "^Width=" "$config/Vorlan.ini"'
check "nothing written beside the program" '[ -z "$(ls -A /usr/share/talvira | grep -v -x -e schema -e templates -e help)" ] && [ ! -e /usr/bin/data ] && [ ! -e /usr/bin/Vorlan.ini ]'
before=$(cd "$home" && find .local/share/talvira .config/talvira -type f -exec md5sum {} + | sort)
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q talvira
dpkg --purge talvira
check "the package is gone" '[ ! -e /usr/bin/talvira ] && [ ! -e /usr/share/talvira ]'
check "the catalogue stays, unchanged" \
  '[ "$before" = "$(cd "$home" && find .local/share/talvira .config/talvira -type f -exec md5sum {} + | sort)" ]'
exit $failed
