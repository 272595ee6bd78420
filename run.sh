#!/usr/bin/env bash
# Sets everything up and starts the program from its program folder.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
cd "$root/build/program"
if [ "${1:-}" = "--sample" ]; then
  shift
  ./talvira-sample
fi
exec ./talvira "$@"
