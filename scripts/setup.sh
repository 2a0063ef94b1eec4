#!/usr/bin/env bash
# Installs what the build and the tests need, once. A second run finds everything
# in place and returns at once.
set -euo pipefail

need_pkgs=(
  cmake ninja-build g++ pkg-config
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 libz-mingw-w64-dev nasm dpkg-dev
  googletest libgtest-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libdeflate-dev
  xvfb x11-utils xdotool fonts-liberation fonts-wine imagemagick ghostscript poppler-utils
  clang libclang-rt-14-dev libjpeg-turbo-progs netpbm scrot
  sqlite3
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  locales
  fp-utils-3.2.2 libchm-bin fp-compiler-3.2.2 fp-units-fcl-3.2.2 fp-units-misc-3.2.2 fpc-source-3.2.2
)
# The 32-bit Xinerama and RandR libraries let Wine see more than one monitor.
need_i386=(wine wine32:i386 libxinerama1:i386 libxrandr2:i386)

missing=()
for p in "${need_pkgs[@]}" "${need_i386[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  [ "$(id -u)" = 0 ] || { echo "setup: run as root to install: ${missing[*]}" >&2; exit 1; }
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# libpng and libjpeg-turbo are built for the Windows target from Debian's own
# sources, so a deb-src entry for the main suite is needed.
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  [ "$(id -u)" = 0 ] || { echo "setup: run as root to add deb-src entries" >&2; exit 1; }
  src=/etc/apt/sources.list.d/vexa-src.sources
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    # Same mirrors, suites and keys as the machine's own entries.
    sed -n '/^Types:/,/^$/p' /etc/apt/sources.list.d/*.sources | sed 's/^Types:.*/Types: deb-src/' > "$src"
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/vexa-src.list
  fi
  apt-get update -qq
fi

# A locale whose decimal separator is a comma: Wine takes the user's regional
# settings from it, and the number-format test runs under it.
if ! locale -a 2>/dev/null | grep -qix 'fr_FR.utf-\?8'; then
  [ "$(id -u)" = 0 ] || { echo "setup: run as root to generate the fr_FR.UTF-8 locale" >&2; exit 1; }
  sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'fr_FR.UTF-8 UTF-8' /etc/locale.gen || echo 'fr_FR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
