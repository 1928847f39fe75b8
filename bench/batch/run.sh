#!/usr/bin/env bash
# zuv-export on a folder of drawings against a shell loop over the
# one-drawing command: 100 drawings of 20,000 entities each, circles on
# WALL*, on all the cores the process may use and on two (taskset -c 0,1).
# Checks that both write the same files and prints wall times and ratios.
#
# usage: bench/batch/run.sh BUILD-DIR DATA-DIR [RUNS]
#   BUILD-DIR  a build with bin/zuv-export
#   DATA-DIR   where batch-100x20000/ is, or is generated (git-ignored)
#   RUNS       runs of each command, median taken (default 5)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
bench_args 10 "$@"
RUNS="${3:-5}"
DRAWINGS="$DATA/batch-100x20000"
WORK="$BUILD/bench-batch"

if [ "$(ls "$DRAWINGS"/*.dxf 2>/dev/null | wc -l)" -ne 100 ]; then
  echo "== generating 100 drawings of 20,000 entities in $DRAWINGS (three at a time)"
  mkdir -p "$DRAWINGS"
  seq -w 1 100 | xargs -P 3 -I{} "$PY" "$SHARED/gen_dxf.py" 20000 "$DRAWINGS/plan{}.dxf" --seed {} >/dev/null 2>&1
  rm -f "$DRAWINGS"/*.stats.json
fi
mkdir -p "$WORK"
cat "$DRAWINGS"/*.dxf >/dev/null  # into the page cache for both alike
MB=$(du -cm "$DRAWINGS"/*.dxf | tail -1 | cut -f1)

loop() {
  local out="$WORK/loop" f
  mkdir -p "$out"
  for f in "$DRAWINGS"/*.dxf; do
    "$EXPORT" "$f" --type Kreis --layer 'WALL*' --output "$out/$(basename "$f" .dxf).txt" --force 2>/dev/null
  done
}
batch() {
  "$EXPORT" "$DRAWINGS"/*.dxf --type Kreis --layer 'WALL*' --output-dir "$WORK/batch" --force --quiet
}

# Median wall time in seconds of RUNS runs of a function, under an optional
# CPU list.
measure() {
  local cpus="$1" fn="$2" i start end
  for ((i = 0; i < RUNS; i++)); do
    start=$(date +%s.%N)
    if [ -n "$cpus" ]; then taskset -c "$cpus" bash -c "$(declare -f "$fn"); EXPORT='$EXPORT' DRAWINGS='$DRAWINGS' WORK='$WORK' $fn"
    else "$fn"; fi
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

echo "== $(ls "$DRAWINGS"/*.dxf | wc -l) drawings, $MB MB; cores usable: $(nproc); runs: $RUNS"
all_loop=$(measure "" loop)
all_batch=$(measure "" batch)
two_loop=$(measure 0,1 loop)
two_batch=$(measure 0,1 batch)

echo "== comparing the files"
diff -r "$WORK/loop" "$WORK/batch" >/dev/null && echo "the batch and the loop wrote the same $(ls "$WORK/batch" | wc -l) files"

printf '%-34s %9s %9s\n' "" "all cores" "2 cores"
printf '%-34s %8.3fs %8.3fs\n' "shell loop over zuv-export" "$all_loop" "$two_loop"
printf '%-34s %8.3fs %8.3fs\n' "zuv-export DRAWING... --output-dir" "$all_batch" "$two_batch"
printf '%-34s %8.1fx %8.1fx\n' "batch faster by" "$(echo "$all_loop / $all_batch" | bc -l)" \
  "$(echo "$two_loop / $two_batch" | bc -l)"
printf '%-34s %6.0f MB/s %4.0f MB/s\n' "batch throughput" "$(echo "$MB / $all_batch" | bc -l)" \
  "$(echo "$MB / $two_batch" | bc -l)"
