#!/usr/bin/env bash
# Reads the compiled help files back: every topic number the program asks
# for is in each file's context map (#IVB), names a page the file holds, and
# has its pop-up text in the file's CSHelp.txt.
#   CheckHelp.sh TOPICS_HEADER CHM...
set -euo pipefail
header=$1
shift
# The program's topic numbers: "constexpr int Name = 1234;" in its header.
mapfile -t topics < <(sed -n 's/^constexpr int [A-Za-z]* = \([0-9]*\);.*/\1/p' "$header" | sort -un)
((${#topics[@]} >= 20)) || { echo "too few topic numbers read from $header"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "$chm: $*"; status=1; }

for chm in "$@"; do
  out=$tmp/$(basename "$chm" .chm)
  extract_chmLib "$chm" "$out" >/dev/null
  listing=$(enum_chmLib "$chm" | awk '{print $NF}')
  # #IVB: its size in bytes, then (topic number, offset of the page's name in #STRINGS) pairs.
  read -r -a ivb <<<"$(od -An -tu4 -v "$out/#IVB" | tr -s ' \n' ' ')"
  declare -A page=()
  for ((i = 1; i + 1 < ${#ivb[@]}; i += 2)); do
    page[${ivb[i]}]=$(tail -c +$((ivb[i + 1] + 1)) "$out/#STRINGS" | tr '\0' '\n' | head -n 1)
  done
  for t in "${topics[@]}"; do
    p=${page[$t]:-}
    if [ -z "$p" ]; then fail "topic $t is not in the context map"; continue; fi
    case $p in /*) fail "topic $t names '$p', not a page of the file"; continue ;; esac
    grep -qxF "/$p" <<<"$listing" || fail "topic $t names '$p', which the file does not hold"
    grep -qx "\.topic $t" <(tr -d '\r' <"$out/CSHelp.txt") || fail "topic $t has no pop-up text"
  done
  for f in index.htm keys.htm vexa.css; do
    grep -qxF "/$f" <<<"$listing" || fail "no $f"
  done
  grep -qxF '/$WWKeywordLinks/BTree' <<<"$listing" || fail "no index"
  unset page
done
exit $status
