#!/usr/bin/env bash
# CTest's emulator: runs a Windows program under the project's Wine prefix.
set -u
. "$(dirname "$0")/wine-env.sh"
unset VEXA_XVFB_PID
vexa_ensure_display || exit 1
vexa_ensure_prefix
if [ -z "${VEXA_XVFB_PID:-}" ]; then
  exec wine "$@"
fi
# A display started for this one program goes with it, and so does the Wine
# desktop that lives on it.
wine "$@"
rc=$?
wineserver -k 2>/dev/null
kill "$VEXA_XVFB_PID" 2>/dev/null
wait "$VEXA_XVFB_PID" 2>/dev/null
exit $rc
