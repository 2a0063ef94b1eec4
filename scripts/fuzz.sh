#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   usage: scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]
# Corpora are kept in build/fuzz-corpus/<target>/ and grow from run to run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
seconds=${1:-60}
shift || true
build=${VEXA_BUILD:-$root/build}/fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "${f%.cpp}")"); done
fi
for t in "${targets[@]}"; do
  corpus=$(dirname "$build")/fuzz-corpus/$t
  mkdir -p "$corpus"
  echo "== $t ($seconds s)"
  "$build/fuzz/$t" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 2>&1 |
    grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|crash-|timeout-|oom-' || true
done
