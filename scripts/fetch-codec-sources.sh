#!/usr/bin/env bash
# Fetches and unpacks Debian's libjpeg-turbo, libpng1.6 and libdeflate
# sources, with Debian's patches applied, for the Windows build of the codecs.
#   usage: fetch-codec-sources.sh DIR
# Leaves DIR/libjpeg-turbo, DIR/libpng1.6 and DIR/libdeflate, each with a .vexa-version file
# naming the Debian version unpacked. A second run finds them and returns.
set -euo pipefail

die() { echo "fetch-codec-sources: $*" >&2; exit 1; }

[ $# -eq 1 ] || die "usage: $0 DIR"
mkdir -p "$1" || die "cannot create $1"
dir=$(cd "$1" && pwd)
packages=(libjpeg-turbo libpng1.6 libdeflate)

all_present() {
  local p
  for p in "${packages[@]}"; do
    [ -s "$dir/$p/.vexa-version" ] || return 1
  done
}
all_present && exit 0

command -v apt-get >/dev/null || die "apt-get not found: a Debian system is needed"
command -v dpkg-source >/dev/null || die "dpkg-source not found: install dpkg-dev (scripts/setup.sh does)"

# Two builds sharing DIR must not unpack over each other.
exec 9>"$dir/.fetch.lock"
flock 9
all_present && exit 0

apt_opts=(-qq)
# As root, apt drops to _apt for downloads, which cannot write into DIR.
[ "$(id -u)" = 0 ] && apt_opts+=(-o APT::Sandbox::User=root)

# Source versions known to apt, newest first.
versions_of() {
  { apt-cache showsrc "$1" 2>/dev/null || true; } \
    | awk -v p="$1" '/^Package:/ {ok = ($2 == p)} ok && /^Version:/ {print $2}' \
    | sort -u -r -V
}

dl="$dir/downloads"
mkdir -p "$dl"

fetch_one() {
  local pkg=$1 versions v got=
  versions=$(versions_of "$pkg")
  if [ -z "$versions" ] && [ "$(id -u)" = 0 ]; then
    # Lists may be missing or older than the deb-src entries.
    apt-get update -qq >/dev/null 2>&1 || true
    versions=$(versions_of "$pkg")
  fi
  [ -n "$versions" ] || die "apt knows no source package '$pkg': add deb-src entries (scripts/setup.sh does) and run apt-get update"

  for v in $versions; do
    # apt skips files already downloaded with the right checksum.
    if (cd "$dl" && apt-get "${apt_opts[@]}" source --download-only --only-source "$pkg=$v" >&2); then
      got=$v
      break
    fi
    echo "fetch-codec-sources: warning: $pkg $v could not be downloaded" >&2
  done
  [ -n "$got" ] || die "no version of '$pkg' could be downloaded (tried: ${versions//$'\n'/ })"
  [ "$got" = "$(echo "$versions" | head -n1)" ] \
    || echo "fetch-codec-sources: warning: using $pkg $got, not the newest known version" >&2

  # Unpack beside the downloads (so dpkg-source copies no tarball into DIR),
  # then move into place: an interrupted run never looks finished.
  local tmp="$dl/.unpack-$pkg"
  local dsc="$dl/${pkg}_${got#*:}.dsc" log
  rm -rf "$tmp" "${dir:?}/$pkg"
  # Its chatter (unverifiable signature, patch list) only matters on failure.
  log=$(dpkg-source -x "$dsc" "$tmp" 2>&1) \
    || { echo "$log" >&2; die "dpkg-source could not unpack $dsc"; }
  echo "$got" > "$tmp/.vexa-version"
  mv "$tmp" "$dir/$pkg"
  echo "fetch-codec-sources: $pkg $got unpacked in $dir/$pkg" >&2
}

for p in "${packages[@]}"; do
  [ -s "$dir/$p/.vexa-version" ] || fetch_one "$p"
done
