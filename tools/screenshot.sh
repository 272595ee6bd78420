#!/usr/bin/env bash
# Makes docs/main-window.png: the real program's main window on the sample archive, shot under a
# virtual X display (Xvfb), in a scratch program folder so no catalogue of yours is touched.
# Usage: tools/screenshot.sh [output.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/docs/main-window.png"}
program="$root/build/program"
[ -x "$program/talvira" ] && [ -x "$program/talvira-sample" ] || "$root/tools/setup.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/talvira-shot-XXXXXX")
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -a "$program/talvira" "$program/talvira-sample" "$program/schema" "$program/templates" "$program/help" "$work/"
"$work/talvira-sample"
# A window of a usual laptop's size, the details beside the list.
printf '[COMMON]\r\nWidth=1200\r\nHeight=700\r\nDetails=1\r\nNavWidth=190\r\n' >"$work/Vorlan.ini"

# Xvfb picks a free display number and writes it down.
Xvfb -displayfd 5 -screen 0 1280x760x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$work" && exec env QT_QPA_PLATFORM=xcb ./talvira) &
app_pid=$!
# The window is up once X knows it; the list and the picture fill right after.
window=""
for _ in $(seq 1 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"talvira" "talvira"/ && / [0-9]+x[0-9]+\+/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; exit 1; }
sleep 3
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "wrote $out"
