#!/usr/bin/env bash
# Starts Vexa Capture: installs what is missing, builds, and runs the program
# under Wine in a 1280x800 Wine desktop. With a display the desktop opens
# there and the script waits for the program; without one the program runs on
# a virtual display, a screenshot is taken once its window is up, and the
# script tells where it is and how to stop the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

export VEXA_BUILD=${VEXA_BUILD:-$root/build}
. "$root/scripts/build.sh"
vexa_build win

. "$root/scripts/wine-env.sh"
had_display=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then had_display=1; fi
vexa_ensure_display
vexa_ensure_prefix

out=$VEXA_BUILD/win/out
if [ "$had_display" = 1 ]; then
  exec wine "$out/VexaCap.exe"
fi

wine "$out/VexaCap.exe" >/dev/null 2>&1 &
# The tests' driver waits for the main window to be shown.
if ! wine "$VEXA_BUILD/win/tests/e2e_tests.exe" --wait-main-window >/dev/null 2>&1; then
  echo "run: the main window did not appear" >&2
  exit 1
fi
sleep 2  # let the first paint finish
mkdir -p "$VEXA_BUILD/screenshots"
shot=$VEXA_BUILD/screenshots/vexacap-$(date +%Y%m%d-%H%M%S).png
import -window root "$shot"
echo "Vexa Capture runs on the virtual display $DISPLAY."
echo "Screenshot: $shot"
echo "To stop it: WINEPREFIX=$WINEPREFIX wineserver -k; kill $VEXA_XVFB_PID"
