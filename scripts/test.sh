#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the host libraries with
# sanitizers and the Windows program with its tests, then runs both suites
# through one CTest run (the Windows ones under Wine on a virtual display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

export VEXA_BUILD=${VEXA_BUILD:-$root/build}
. "$root/scripts/build.sh"
vexa_build host
vexa_build win

. "$root/scripts/wine-env.sh"
vexa_ensure_display
vexa_ensure_prefix
# The layout tests also run at 120, 144 and 192 DPI, each in a prefix of its
# own; 192 on a larger screen of its own display, started by its test.
dpi_prefix() { (VEXA_DPI=$1 VEXA_SCREEN=$2; . "$root/scripts/wine-env.sh"; vexa_ensure_prefix; echo "$WINEPREFIX"); }
dpi_prefixes=("$WINEPREFIX" "$(dpi_prefix 120 1280x800)" "$(dpi_prefix 144 1280x800)")
own_display_prefixes=("$(dpi_prefix 192 2560x1600)")
# The monitor tests run on an X server of two monitors, in a prefix without
# Wine's virtual desktop.
cleanup() {
  local p
  for p in "${dpi_prefixes[@]}" "${own_display_prefixes[@]}" "${mon_prefix:-}"; do
    [ -n "$p" ] && WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true
  done
  [ -n "${VEXA_XVFB_PID:-}" ] && kill "$VEXA_XVFB_PID" >/dev/null 2>&1 || true
  if [ -n "${VEXA_MONITORS_PID:-}" ]; then
    kill "$VEXA_MONITORS_PID" >/dev/null 2>&1 || true
    wait "$VEXA_MONITORS_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT
vexa_start_two_monitors || echo "test: no two-monitor display; its tests will fail" >&2
mon_prefix=$(export VEXA_MONITORS=2 DISPLAY=$VEXA_MONITORS_DISPLAY; . "$root/scripts/wine-env.sh"
             vexa_ensure_prefix; echo "$WINEPREFIX")
# One server for all test programs, and Wine's own services started here,
# so they do not hold CTest's output pipe open after the first test.
for p in "${dpi_prefixes[@]}"; do
  WINEPREFIX=$p wineserver -p >/dev/null 2>&1 || true
  WINEPREFIX=$p wine cmd /c exit >/dev/null 2>&1 || true
done
WINEPREFIX=$mon_prefix wineserver -p >/dev/null 2>&1 || true
[ -n "${VEXA_MONITORS_DISPLAY:-}" ] && DISPLAY=$VEXA_MONITORS_DISPLAY WINEPREFIX=$mon_prefix wine cmd /c exit >/dev/null 2>&1 || true

# One CTest run over both build trees, so the summary covers everything.
cat > "$VEXA_BUILD/CTestTestfile.cmake" <<CTEST
subdirs("host" "win")
CTEST
cd "$VEXA_BUILD"
# A test program that fails is run once more and fails the run only if it
# fails again: the e2e object pick, driven through real input under Wine,
# still picks the wrong window now and then, and one flaky GUI
# test must not hide the rest. Its failures stay in the output.
ctest --output-on-failure --timeout 900 --repeat until-pass:2 "$@"
