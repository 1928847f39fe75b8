#!/usr/bin/env bash
# zuv-export end to end against the floor (`wc -l`, reading the file once)
# and the dxflib program, side by side in one run, on the generated drawing
# of 1,000,000 entities (circles on WALL*): all cores, two cores, one core;
# hyperfine medians. Then the growth table (10,000 to 5,000,000 entities on
# 1, 2 and all cores: time and peak memory) and the first run after the
# machine was idle beside the warm median.
#
# usage: bench/speed/run.sh BUILD-DIR DATA-DIR [SIZES]
#   BUILD-DIR  a build with bin/zuv-export
#   DATA-DIR   where bench_N.dxf are, or are generated (git-ignored)
#   SIZES      entity counts of the growth table (default "10000 100000 1000000 5000000")
#   ZUV_BENCH_CORES="C1 C2"  the cores of the one- and two-core runs (default:
#              the first two this process may use)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
bench_args 14 "$@"
SIZES="${3:-10000 100000 1000000 5000000}"
WORK="$BUILD/bench-speed"
mkdir -p "$WORK"
command -v hyperfine >/dev/null || { echo "speed bench: hyperfine is missing" >&2; exit 2; }

if [ ! -x "$WORK/exp_dxflib" ] || [ "$SHARED/exp_dxflib.cpp" -nt "$WORK/exp_dxflib" ]; then
  g++ -O2 -o "$WORK/exp_dxflib" "$SHARED/exp_dxflib.cpp" -ldxflib
fi

# The cores this process may use, and the first one or two of them (or the
# two that ZUV_BENCH_CORES names, "C1 C2": on a shared machine, idle ones).
CORES="$(taskset -pc $$ | sed 's/.*: //')"
read -r C1 C2 < <("$PY" -c '
import os; c = sorted(os.sched_getaffinity(0)); print(c[0], c[1] if len(c) > 1 else c[0])')
if [ -n "${ZUV_BENCH_CORES:-}" ]; then read -r C1 C2 <<<"$ZUV_BENCH_CORES"; C2="${C2:-$C1}"; fi
ALL="$(nproc)"
ONE=(taskset -c "$C1")
TWO=(taskset -c "$C1,$C2")
echo "cores: $ALL ($CORES); one core: $C1; two cores: $C1,$C2; load: $(cut -d' ' -f1-3 /proc/loadavg)"

D1M="$(bench_drawing 1000000 "$DATA")"
OUT="$WORK/out.txt"
zuv_on() {  # zuv_on DRAWING [PIN...]
  local d="$1"; shift
  printf '%q ' "$@" "$EXPORT" "$d" --type Kreis --layer 'WALL*' --output "$OUT" --force
}
# The drawing in the page cache as a stored drawing comes in, for every
# program alike; beside it a copy just written in 4 KiB writes (as the
# generator writes), which the cache holds in 4 KiB pages: the all-core and
# one-core runs on both, because the kernel's part depends on it.
JUST="$WORK/just-written.dxf"
trap 'rm -f "$JUST"' EXIT
dd if="$D1M" of="$JUST" bs=4096 status=none
cache_as_read "$D1M"
"$PY" "$ROOT/bench/speed/page-cache.py" "$D1M" "$JUST"

echo "== side by side on $D1M ($(($(stat -c %s "$D1M") / 1000000)) MB)"
hyperfine -N --style basic -w 3 -r 21 --export-json "$WORK/side.json" \
  -n "wc -l" "wc -l $D1M" \
  -n "zuv-export, all cores" "$(zuv_on "$D1M")" \
  -n "zuv-export, two cores" "$(zuv_on "$D1M" "${TWO[@]}")" \
  -n "zuv-export, one core" "$(zuv_on "$D1M" "${ONE[@]}")" \
  -n "wc -l, just written" "wc -l $JUST" \
  -n "zuv-export, all cores, just written" "$(zuv_on "$JUST")" \
  -n "zuv-export, one core, just written" "$(zuv_on "$JUST" "${ONE[@]}")" >/dev/null
hyperfine -N --style basic -w 1 -r 3 --export-json "$WORK/dxflib.json" \
  -n "exp_dxflib (one core)" "$WORK/exp_dxflib WALL* $D1M $WORK/dxflib.txt" >/dev/null
# Peak memory: median of five runs each.
peak() {
  local i
  for ((i = 0; i < 5; i++)); do /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1; done |
    sort -n | sed -n 3p
}
PEAK_ALL="$(peak "$EXPORT" "$D1M" --type Kreis --layer 'WALL*' --output "$OUT" --force)"
PEAK_ONE="$(peak "${ONE[@]}" "$EXPORT" "$D1M" --type Kreis --layer 'WALL*' --output "$OUT" --force)"
"$PY" - "$WORK/side.json" "$WORK/dxflib.json" "$(stat -c %s "$D1M")" "$PEAK_ALL" "$PEAK_ONE" <<'PYEOF'
import json, sys
res = json.load(open(sys.argv[1]))["results"] + json.load(open(sys.argv[2]))["results"]
size, peak_all, peak_one = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
t = {r["command"]: r for r in res}
wc = t["wc -l"]["median"]
dx = t["exp_dxflib (one core)"]["median"]
print("\n| program | median | user | system | kernel share | against dxflib | against wc -l |")
print("|---|---|---|---|---|---|---|")
for r in res:
    m, u, s = r["median"], r["user"], r["system"]
    floor = t["wc -l, just written"]["median"] if "just written" in r["command"] else wc
    print(f"| {r['command']} | {m*1000:.1f} ms | {u*1000:.0f} ms | {s*1000:.0f} ms | "
          f"{100*s/(u+s):.0f} % | {dx/m:.1f}x | {m/floor:.2f}x |")
def share(name): return 100 * t[name]["system"] / (t[name]["user"] + t[name]["system"])
jw = t["wc -l, just written"]["median"]
print(f"\ntargets: all cores >= 80x dxflib ({dx/t['zuv-export, all cores']['median']:.0f}x) and "
      f"<= 2x wc -l ({t['zuv-export, all cores']['median']/wc:.2f}x; the copy just written "
      f"{t['zuv-export, all cores, just written']['median']/jw:.2f}x); one core >= 25x dxflib "
      f"({dx/t['zuv-export, one core']['median']:.1f}x), kernel share < 15 % "
      f"({share('zuv-export, one core'):.0f} %; the copy just written "
      f"{share('zuv-export, one core, just written'):.0f} %)")
print(f"peak RSS: all cores {peak_all/1024:.1f} MB, one core {peak_one/1024:.1f} MB; "
      f"a quarter of the file is {size/4/1e6:.1f} MB")
PYEOF

# On a shared machine the load moves between hyperfine's blocks of runs:
# the ratio to wc -l again from runs taken in turn, median of the pairs.
"$PY" - "$EXPORT" "$D1M" "$JUST" "$OUT" <<'PYEOF'
import statistics, subprocess, sys, time
export, drawings, out = sys.argv[1], sys.argv[2:4], sys.argv[4]
def run(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t
for d, name in zip(drawings, ("the drawing", "the copy just written")):
    ratios = [run([export, d, "--type", "Kreis", "--layer", "WALL*", "--output", out, "--force"]) /
              run(["wc", "-l", d]) for _ in range(30)]
    print(f"all cores against wc -l, taken in turn on {name}: median {statistics.median(ratios):.2f}x "
          f"(quartiles {statistics.quantiles(ratios)[0]:.2f}x to {statistics.quantiles(ratios)[2]:.2f}x)")
PYEOF

echo
echo "== growth: circles on WALL*, median of hyperfine runs, peak RSS median of five"
printf '| entities | file | 1 core | 2 cores | %s cores | peak RSS 1 / 2 / %s cores |\n|---|---|---|---|---|---|\n' "$ALL" "$ALL"
for n in $SIZES; do
  d="$(bench_drawing "$n" "$DATA")"
  cache_as_read "$d"
  runs=11; [ "$n" -ge 5000000 ] && runs=5
  hyperfine -N --style basic -w 2 -r "$runs" --export-json "$WORK/growth.json" \
    "$(zuv_on "$d" "${ONE[@]}")" "$(zuv_on "$d" "${TWO[@]}")" "$(zuv_on "$d")" >/dev/null
  p1="$(peak "${ONE[@]}" "$EXPORT" "$d" --type Kreis --layer 'WALL*' --output "$OUT" --force)"
  p2="$(peak "${TWO[@]}" "$EXPORT" "$d" --type Kreis --layer 'WALL*' --output "$OUT" --force)"
  pa="$(peak "$EXPORT" "$d" --type Kreis --layer 'WALL*' --output "$OUT" --force)"
  "$PY" - "$WORK/growth.json" "$n" "$(stat -c %s "$d")" "$p1" "$p2" "$pa" <<'PYEOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
n, size = int(sys.argv[2]), int(sys.argv[3])
p = [int(x) / 1024 for x in sys.argv[4:7]]
def ms(x): return f"{x*1000:.1f} ms" if x < 1 else f"{x:.2f} s"
print(f"| {n:,} | {size/1e6:.1f} MB | " + " | ".join(ms(x["median"]) for x in r) +
      f" | {p[0]:.1f} / {p[1]:.1f} / {p[2]:.1f} MB |")
PYEOF
done

echo
echo "== the first run after idle seconds (all cores), beside the warm median"
"$PY" - "$WORK/side.json" "$EXPORT" "$D1M" "$OUT" <<'PYEOF'
import json, statistics, subprocess, sys, time
warm = [r for r in json.load(open(sys.argv[1]))["results"] if r["command"] == "zuv-export, all cores"][0]
cmd = [sys.argv[2], sys.argv[3], "--type", "Kreis", "--layer", "WALL*", "--output", sys.argv[4], "--force"]
firsts = []
for _ in range(5):
    time.sleep(4)
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    firsts.append(time.perf_counter() - t)
print(f"first run after 4 s idle: median {statistics.median(firsts)*1000:.1f} ms "
      f"(runs: {', '.join(f'{x*1000:.0f}' for x in firsts)} ms); warm median {warm['median']*1000:.1f} ms")
PYEOF
