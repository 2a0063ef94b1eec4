#!/usr/bin/env bash
# Runs the image-library benchmarks and, in the same run and on the same
# pictures, the reference tools (cjpeg, pnmtopng, ImageMagick), then prints
# our times against theirs. Medians of several runs; the machine is shared,
# so figures are noisy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${VEXA_BUILD:-$root/build}/bench
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXA_SANITIZE=OFF -DVEXA_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median wall time in ms of a command run 5 times.
median_ms() {
  local times=() i s e
  for i in 1 2 3 4 5; do
    s=$(date +%s%N)
    bash -c "$1" >/dev/null 2>&1
    e=$(date +%s%N)
    times+=($(( (e - s) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
}

# Hotkey to file: the real program under Wine on virtual screens of two
# sizes against scrot, in a copy of the Wine prefix whose desktop gets a
# screen-like wallpaper. Its lines are printed at the end.
hotkey_bench() {
  (
    . "$root/scripts/wine-env.sh"
    vexa_ensure_prefix
    local bench_prefix=$VEXA_BUILD/wine/prefix-bench
    if [ ! -f "$bench_prefix/.vexa-ready-2" ]; then
      wineserver -w
      rm -rf "$bench_prefix"
      cp -a "$WINEPREFIX" "$bench_prefix"
    fi
    export WINEPREFIX=$bench_prefix
    python3 "$root/bench/hotkey_bench.py" "$VEXA_BUILD/win/out" "$work/hotkey" "$work/screen2160.ppm"
  ) > "$work/hotkey.txt" || echo "hotkey benchmark failed (its errors are above)" >> "$work/hotkey.txt"
}

# The grid's core against sqlite3 on the same journal file (100,000 rows, 9
# columns): reading the file, grouping by day with count and sum; ours also
# sorts, filters and opens every group, and gives its memory (measured in a
# process of its own). Its lines are printed at the end.
grid_bench() {
  local bin=$build/bench/grid_bench db=$work/journal.db csv=$work/journal.csv
  "$bin" --dump-journal "$csv"
  local import_ms group_ms
  import_ms=$(median_ms "rm -f $db; sqlite3 $db '.mode csv' '.separator ;' '.import $csv journal'")
  rm -f "$db"
  sqlite3 "$db" '.mode csv' '.separator ;' ".import $csv journal"
  group_ms=$(median_ms "sqlite3 $db 'SELECT substr(Date,1,10), count(File), sum(Bytes) FROM journal GROUP BY substr(Date,1,10)'")
  "$bin" --benchmark_filter='grid/(load|sort|group|filter|expand)' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$work/grid.json" \
    --benchmark_out_format=json >/dev/null
  "$bin" --benchmark_filter='grid/memory' --benchmark_format=json --benchmark_out="$work/gridmem.json" \
    --benchmark_out_format=json >/dev/null
  python3 - "$work/grid.json" "$work/gridmem.json" "$import_ms" "$group_ms" <<'PY' > "$work/grid.txt"
import json, sys
ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        ours[b["run_name"].split("/real_time")[0]] = b
mem = json.load(open(sys.argv[2]))["benchmarks"][0]
imp, grp = float(sys.argv[3]), float(sys.argv[4])
print(f"{'grid benchmark':28} {'ours ms':>9}   sqlite3")
for name, b in sorted(ours.items()):
    ms = b["real_time"]
    line = f"{name:28} {ms:9.2f}"
    if name == "grid/load_100k":
        line += f"   .import {imp:.0f} ms, ours/ref {ms / imp:.2f} (goal <= 1)"
    elif name == "grid/group_by_day_100k":
        line += f"   GROUP BY {grp:.0f} ms (process included), ours/ref {ms / grp:.2f} (goal <= 1)"
    print(line)
print(f"{'grid/memory_100k':28} table {mem['table_MB']:.1f} MB, peak RSS {mem['peak_rss_MB']:.1f} MB"
      f" (host: wchar_t of 4 bytes, texts take half on Windows; goal <= 100 MB)")
PY
}

# `run.sh grid` runs that benchmark alone.
if [ "${1:-}" = grid ]; then
  grid_bench
  cat "$work/grid.txt"
  exit 0
fi

"$build/bench/imaging_bench" --dump-ppm "$work"

# `run.sh hotkey` runs that benchmark alone.
if [ "${1:-}" = hotkey ]; then
  . "$root/scripts/build.sh"
  export VEXA_BUILD=${VEXA_BUILD:-$root/build}
  vexa_build win >/dev/null
  hotkey_bench
  cat "$work/hotkey.txt"
  exit 0
fi

declare -A ref
for h in 1080 2160; do
  p=$work/screen$h.ppm
  ref[jpeg/$h]=$(median_ms "cjpeg -quality 80 -outfile $work/r.jpg $p")
  ref[png/$h]=$(median_ms "pnmtopng $p > $work/r.png")
  ref[gif/$h]=$(median_ms "/usr/bin/convert $p -colors 256 $work/r.gif")
  ref[pngsize/$h]=$(stat -c %s "$work/r.png")
  for kind in screen photo; do
    ref[pnmtopng/$kind/$h]=$(median_ms "pnmtopng $work/$kind$h.ppm > $work/r.png")
    ref[pnmtopngsize/$kind/$h]=$(stat -c %s "$work/r.png")
  done
done
ref[lanczos/1080p_to_150]=$(median_ms "/usr/bin/convert $work/screen1080.ppm -filter Lanczos -resize 150x84! $work/t.ppm")
ref[lanczos/4k_to_1080p]=$(median_ms "/usr/bin/convert $work/screen2160.ppm -filter Lanczos -resize 1920x1080! $work/t.ppm")
# The thumbnails of ten 4K captures, one file after another, against our
# strip's fill of the same files.
for ext in jpg png; do
  fmt=$([ $ext = jpg ] && echo jpeg || echo png)
  ref[thumbnails/10x4k_$fmt]=$(median_ms "for f in $work/capture*.$ext; do /usr/bin/convert \$f -thumbnail 150x150 $work/t.png; done")
done
# The magic wand against ImageMagick's flood fill from the same seeds as in
# imaging_bench.cpp, tolerance 15 of 255. -fuzz measures the root mean square
# of the channel differences, never more than our largest channel difference,
# so at the same level it takes in at least our pixels; the areas are printed
# to show they match. convert's time includes reading and writing the picture:
# a run without the fill is timed too and taken off.
declare -A area
fuzz=$(python3 -c 'print(15 / 255 * 100)')%
ref[convert_io]=$(median_ms "/usr/bin/convert $work/screen2160.ppm $work/w.ppm")
red_pixels() {
  /usr/bin/convert "$work/w.ppm" -precision 16 -fill black +opaque red -fill white -opaque red -format '%[fx:round(mean*w*h)]' info:
}
for seed in flat:1920,1082 glyph:1920,1080; do
  name=wand/4k_${seed%%:*}_connected
  ref[$name]=$(median_ms "/usr/bin/convert $work/screen2160.ppm -fuzz $fuzz -fill red -draw 'color ${seed#*:} floodfill' $work/w.ppm")
  area[$name]=$(red_pixels)
done
ref[wand/4k_flat_global]=$(median_ms "/usr/bin/convert $work/screen2160.ppm -fuzz $fuzz -fill red -opaque 'rgb(240,240,240)' $work/w.ppm")
area[wand/4k_flat_global]=$(red_pixels)

"$build/bench/imaging_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null

# The screen capture and the strip's fill, under Wine on a virtual display.
. "$root/scripts/build.sh"
export VEXA_BUILD=${VEXA_BUILD:-$root/build}
vexa_build win >/dev/null
(
  . "$root/scripts/wine-env.sh"
  vexa_ensure_display
  vexa_ensure_prefix
  wine "$VEXA_BUILD/win/bench/capture_bench.exe" 2>/dev/null
  wine "$VEXA_BUILD/win/bench/strip_bench.exe" 2>/dev/null
  wine "$VEXA_BUILD/win/bench/view_bench.exe" 2>/dev/null
  wine "$VEXA_BUILD/win/bench/undo_bench.exe" 2>/dev/null
  wine "$VEXA_BUILD/win/bench/selscreen_bench.exe" 2>/dev/null
  wine "$VEXA_BUILD/win/bench/app_bench.exe" 2>/dev/null
  wine "$VEXA_BUILD/win/bench/grid_bench.exe" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [ -n "${VEXA_XVFB_PID:-}" ] && kill "$VEXA_XVFB_PID" 2>/dev/null || true
)
hotkey_bench
grid_bench || echo "grid benchmark failed (its errors are above)" > "$work/grid.txt"

python3 - "$work/ours.json" <<PY
import json, sys
ref = {$(for k in "${!ref[@]}"; do printf '"%s": %s, ' "$k" "${ref[$k]}"; done)}
area = {$(for k in "${!area[@]}"; do printf '"%s": %s, ' "$k" "${area[$k]}"; done)}
ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        ours[b["run_name"].split("/process_time")[0]] = (b["real_time"], b.get("bytes"), b.get("pixels"))
print(f"{'benchmark':32} {'ours ms':>9} {'size KiB':>9}   reference")
for name, (ms, size, pixels) in sorted(ours.items()):
    line = f"{name:32} {ms:9.{1 if ms >= 0.1 else 3}f} {(size or 0)/1024:9.0f}"
    parts = name.split("/")
    if parts[0] == "encode" and len(parts) == 3:
        fmt, h = parts[1], parts[2]
        if f"{fmt}/{h}" in ref:
            r = ref[f"{fmt}/{h}"]
            line += f"   {r} ms, ours/ref time {ms / r:.2f}"
            if fmt == "png":
                line += f", size {size / ref[f'pngsize/{h}']:.2f}x pnmtopng"
    elif parts[0] == "wand" and name in ref:
        io = ref["convert_io"]
        net = max(ref[name] - io, 1)
        line += (f"   convert {ref[name]} ms, {net} ms without its {io} ms of reading and writing,"
                 f" ours/ref time {ms / net:.2f}; area ours {pixels:.0f} px, convert {area[name]} px")
    elif parts[0] == "png" and len(parts) == 3:
        kind, h = parts[1].split("_")[0], parts[2]
        r, rsize = ref[f"pnmtopng/{kind}/{h}"], ref[f"pnmtopngsize/{kind}/{h}"]
        line += (f"   pnmtopng {r} ms {rsize / 1024:.0f} KiB, time {ms / r:.2f}x (goal <= 0.5),"
                 f" size {size / rsize:.2f}x (goal <= 1.05)")
    elif name in ref:
        line += f"   {ref[name]} ms, ours/ref time {ms / ref[name]:.2f}"
    print(line)
PY
cat "$work/hotkey.txt"
cat "$work/grid.txt"
