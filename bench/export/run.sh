#!/usr/bin/env bash
# zuv-export end to end on the generated 1,000,000-entity drawing, side by
# side with the two comparison programs (dxflib, ezdxf): circles on WALL*.
# Checks that all three write the same coordinates (compared after sorting)
# and prints wall times, peak memory and the speed ratios.
#
# usage: bench/export/run.sh BUILD-DIR DATA-DIR [RUNS]
#   BUILD-DIR  a build with bin/zuv-export (exp_dxflib is built there)
#   DATA-DIR   where bench_1000000.dxf is, or is generated (git-ignored)
#   RUNS       runs of zuv-export and exp_dxflib, median taken (default 5)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
bench_args 10 "$@"
RUNS="${3:-5}"
PATTERN='WALL*'
DRAWING="$(bench_drawing 1000000 "$DATA")"
WORK="$BUILD/bench-export"
mkdir -p "$WORK"
if [ ! -x "$WORK/exp_dxflib" ] || [ "$SHARED/exp_dxflib.cpp" -nt "$WORK/exp_dxflib" ]; then
  echo "== building exp_dxflib"
  g++ -O2 -o "$WORK/exp_dxflib" "$SHARED/exp_dxflib.cpp" -ldxflib
fi

# Runs a command RUNS times; prints "median-seconds peak-KiB".
measure() {
  local runs="$1"; shift
  local i
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
      cat "$WORK/stderr.txt" >&2; exit 1; }
    cat "$WORK/time.txt"
  done | sort -n | awk '{ t[NR] = $1; m[NR] = $2 } END { k = int((NR + 1) / 2); print t[k], m[k] }'
}

cat "$DRAWING" >/dev/null  # into the page cache for every program alike

echo "== zuv-export"
read -r zuv_s zuv_kb < <(measure "$RUNS" "$BUILD/bin/zuv-export" "$DRAWING" --type Kreis \
  --layer "$PATTERN" --output "$WORK/zuv.txt" --force)
echo "== exp_dxflib"
read -r dxf_s dxf_kb < <(measure "$RUNS" "$WORK/exp_dxflib" "$PATTERN" "$DRAWING" "$WORK/dxflib.txt")
echo "== exp_ezdxf.py (one run)"
read -r ez_s ez_kb < <(measure 1 "$PY" "$SHARED/exp_ezdxf.py" "$PATTERN" "$DRAWING" "$WORK/ezdxf.txt")

echo "== comparing coordinates"
"$PY" - "$WORK/zuv.txt" "$WORK/dxflib.txt" "$WORK/ezdxf.txt" <<'PYEOF'
import sys

def read(path):
    rows = []
    with open(path, "rb") as f:
        for line in f:
            fields = line.split()
            rows.append((tuple(float(x) for x in fields), fields, len(line)))
    return rows

zuv = read(sys.argv[1])
bad_width = sum(1 for _, _, n in zuv if n != 64)
if bad_width:
    sys.exit(f"zuv-export: {bad_width} lines are not 62 characters and CR LF")
zuv.sort(key=lambda r: r[0])
ok = True
for other_path in sys.argv[2:]:
    other = sorted(read(other_path), key=lambda r: r[0])
    name = other_path.rsplit("/", 1)[-1]
    if len(other) != len(zuv):
        print(f"{name}: {len(other)} lines, zuv-export {len(zuv)}")
        ok = False
        continue
    form = value = 0
    for (a, fa, _), (b, fb, _) in zip(zuv, other):
        for x, y, sx, sy in zip(a, b, fa, fb):
            if sx == sy:
                continue
            if x == y or abs(x - y) <= 1e-12 * max(abs(x), abs(y)):
                form += 1          # negative zero, or fewer digits to fit 20
            else:
                value += 1
    print(f"{name}: {len(other)} lines; fields differing in form only: {form}; in value: {value}")
    ok = ok and value == 0
sys.exit(0 if ok else 1)
PYEOF

awk -v z="$zuv_s" -v d="$dxf_s" -v e="$ez_s" -v zk="$zuv_kb" -v dk="$dxf_kb" -v ek="$ez_kb" 'BEGIN {
  printf "\n| program | wall time | peak RSS | zuv-export faster by |\n|---|---|---|---|\n"
  printf "| zuv-export | %.3f s | %.0f MB | |\n", z, zk / 1024
  printf "| exp_dxflib | %.3f s | %.0f MB | %.1fx (target 20x) |\n", d, dk / 1024, d / z
  printf "| exp_ezdxf.py | %.3f s | %.0f MB | %.0fx (target 200x) |\n", e, ek / 1024, e / z
}'
