# Sourced by the run and test scripts and by the CTest emulator wrapper.
# Gives Wine its own prefix inside the build folder and a display to draw on.
#   VEXA_BUILD   the build root (default: <repo>/build)
#   VEXA_DPI     the screen's DPI (default 96); another value runs in a copy
#                of the prefix set to it, made once
#   VEXA_SCREEN  the screen's size (default 1280x800) for a display started
#                here and for the desktop of a DPI prefix when it is made
#   VEXA_MONITORS  2 runs on two monitors, the primary on the right (an Xorg
#                server of its own, see two-monitors.conf), in a copy of the
#                prefix without Wine's virtual desktop, made once
#   VEXA_MONITORS_DISPLAY  that server when a caller already started it

_vexa_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VEXA_BUILD=${VEXA_BUILD:-$_vexa_root/build}
export VEXA_DPI=${VEXA_DPI:-96}
export VEXA_SCREEN=${VEXA_SCREEN:-1280x800}
export VEXA_MONITORS=${VEXA_MONITORS:-1}
_vexa_base_prefix=$VEXA_BUILD/wine/prefix
export WINEPREFIX=$_vexa_base_prefix
[ "$VEXA_DPI" = 96 ] || WINEPREFIX=$WINEPREFIX-$VEXA_DPI
[ "$VEXA_MONITORS" = 1 ] || WINEPREFIX=$WINEPREFIX-mon$VEXA_MONITORS
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine's recycle bin follows the XDG trash of this folder: tests look there.
export XDG_DATA_HOME=$VEXA_BUILD/wine/xdg
export XDG_CONFIG_HOME=$VEXA_BUILD/wine/xdg-config

# Starts Xvfb when there is no display; the server lives as long as the shell
# that sourced us unless VEXA_KEEP_DISPLAY is set by a caller that reuses it.
vexa_ensure_display() {
  if [ "$VEXA_MONITORS" != 1 ]; then
    if [ -n "${VEXA_MONITORS_DISPLAY:-}" ] && DISPLAY=$VEXA_MONITORS_DISPLAY xdpyinfo >/dev/null 2>&1; then
      export DISPLAY=$VEXA_MONITORS_DISPLAY
      return 0
    fi
    vexa_start_two_monitors || return 1
    VEXA_XVFB_PID=$VEXA_MONITORS_PID
    export DISPLAY=$VEXA_MONITORS_DISPLAY
    return 0
  fi
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 91 120); do
    if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
      Xvfb :$n -screen 0 "${VEXA_SCREEN}x24" -nolisten tcp >/dev/null 2>&1 &
      VEXA_XVFB_PID=$!
      export DISPLAY=:$n
      local i
      for i in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
      done
      echo "wine-env: Xvfb did not start on :$n" >&2
      return 1
    fi
  done
  echo "wine-env: no free display number" >&2
  return 1
}

# Starts an Xorg server (dummy driver) of 2304 x 800 holding two monitors:
# 1024x768 on the left, the primary 1280x800 on its right, so Windows sees a
# virtual screen from x = -1024. Xvfb cannot place its heads apart. Sets
# VEXA_MONITORS_DISPLAY and VEXA_MONITORS_PID; DISPLAY is left alone.
vexa_start_two_monitors() {
  local n i
  mkdir -p "$VEXA_BUILD/wine"
  for n in $(seq 121 160); do
    if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
      Xorg :$n -config "$_vexa_root/scripts/two-monitors.conf" -noreset -nolisten tcp \
        -logfile "$VEXA_BUILD/wine/xorg-$n.log" >/dev/null 2>&1 &
      VEXA_MONITORS_PID=$!
      export VEXA_MONITORS_DISPLAY=:$n VEXA_MONITORS_PID
      for i in $(seq 1 100); do
        if DISPLAY=:$n xdpyinfo >/dev/null 2>&1; then
          # Asking for the monitors afterwards settles the server's own list:
          # until then Wine finds one monitor the size of the screen.
          DISPLAY=:$n xrandr --addmode DUMMY1 1024x768 &&
            DISPLAY=:$n xrandr --output DUMMY1 --mode 1024x768 --pos 0x0 \
              --output DUMMY0 --mode 1280x800 --pos 1024x0 --primary &&
            DISPLAY=:$n xrandr --listmonitors | grep -q '^Monitors: 2' && return 0
          echo "wine-env: xrandr could not set the two monitors on :$n" >&2
          kill "$VEXA_MONITORS_PID" 2>/dev/null
          return 1
        fi
        sleep 0.1
      done
      echo "wine-env: Xorg did not start on :$n (see $VEXA_BUILD/wine/xorg-$n.log)" >&2
      kill "$VEXA_MONITORS_PID" 2>/dev/null
      return 1
    fi
  done
  echo "wine-env: no free display number" >&2
  return 1
}

# Creates the prefix once: a 32-bit Windows with every program inside a
# 1280x800 virtual desktop, so title bars, focus and the foreground behave
# like a real Windows desktop.
vexa_ensure_prefix() {
  local marker=$WINEPREFIX/.vexa-ready-2
  if [ -f "$marker" ]; then
    _vexa_prefix_fonts
    return 0
  fi
  if [ "$WINEPREFIX" != "$_vexa_base_prefix" ]; then
    _vexa_make_variant_prefix
    return
  fi
  mkdir -p "$WINEPREFIX" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  local reg=$VEXA_BUILD/wine/vexa.reg
  cat > "$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="vexa"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"vexa"="1280x800"

[HKEY_LOCAL_MACHINE\Software\Wine\Drives]
"r:"="floppy"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="Y"
"Managed"="N"
REG
  # R: is a removable drive for the tests of local-folder rules.
  mkdir -p "$VEXA_BUILD/wine/removable"
  ln -sfn "$VEXA_BUILD/wine/removable" "$WINEPREFIX/dosdevices/r:"
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
  wineserver -w
  _vexa_prefix_fonts
  touch "$marker"
}

# Title-bar buttons are drawn with Marlett, which a new prefix lacks: without
# it they show as "0 1 r".
_vexa_prefix_fonts() {
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  [ -f "$fonts/marlett.ttf" ] && return 0
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/marlett.ttf "$fonts/" 2>/dev/null || true
}

# A copy of the base prefix whose screen has VEXA_DPI dots per inch, as the
# display settings of Windows would set it, and with VEXA_MONITORS=2 no Wine
# virtual desktop, so Wine sees the X server's monitors. Made under a lock:
# tests in that prefix may start side by side.
_vexa_make_variant_prefix() {
  local target=$WINEPREFIX
  local name=${target##*/}
  (
    flock 8
    [ -f "$target/.vexa-ready-2" ] && exit 0
    WINEPREFIX=$_vexa_base_prefix vexa_ensure_prefix
    rm -rf "$target.tmp"
    cp -a "$_vexa_base_prefix" "$target.tmp"
    rm -f "$target.tmp/.vexa-ready-2"
    mv "$target.tmp" "$target"
    local reg=$VEXA_BUILD/wine/$name.reg
    printf 'REGEDIT4\n' > "$reg"
    if [ "$VEXA_DPI" != 96 ]; then
      local hex
      hex=$(printf '%08x' "$VEXA_DPI")
      cat >> "$reg" <<REG

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:$hex

[HKEY_CURRENT_USER\Software\Wine\Fonts]
"LogPixels"=dword:$hex

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]
"LogPixels"=dword:$hex

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"vexa"="$VEXA_SCREEN"
REG
    fi
    if [ "$VEXA_MONITORS" != 1 ]; then
      cat >> "$reg" <<'REG'

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"=-
REG
    fi
    WINEPREFIX=$target wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
    WINEPREFIX=$target wineserver -w
    touch "$target/.vexa-ready-2"
  ) 8>"$VEXA_BUILD/wine/.$name.lock"
}
