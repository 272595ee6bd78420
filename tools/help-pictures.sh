#!/usr/bin/env bash
# Shoots the pictures of the help pages (help/img/*.png) from the real windows over the sample
# archive, on Qt's offscreen platform: run it after a window changes, so the help shows it as it is.
# Usage: tools/help-pictures.sh [folder]   (default: help/img of the source tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests="$root/build/tests/test_app"
[ -x "$tests" ] || cmake --build "$root/build" --target test_app
[ $# -gt 0 ] && export TALVIRA_HELP_PICTURES="$(cd "$1" && pwd)"
QT_QPA_PLATFORM=offscreen "$tests" --gtest_also_run_disabled_tests --gtest_filter='HelpPictures.*'
echo "wrote the pictures to ${TALVIRA_HELP_PICTURES:-$root/help/img}"
