#!/usr/bin/env bash
# Runs the DXF reader benchmark on the generated drawing of N model-space
# entities (default 1000000), generating it first when it is missing.
#
#   bench/reader/run.sh DRAWING-DIR BUILD-DIR [N] [RUNS]
#
# Also runs the drawing of many layers (ZUV_BENCH_LAYERS=0 leaves it out).
# The generator is ../shared/bench/gen_dxf.py next to the repository (or the
# file named by ZUV_GEN_DXF); it needs /usr/bin/python3 with python3-ezdxf.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 DRAWING-DIR BUILD-DIR [N] [RUNS]" >&2
  exit 2
fi
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
DRAWINGS="$1"
BUILD="$2"
N="${3:-1000000}"
RUNS="${4:-5}"

source "$ROOT/bench/common.sh"
DRAWING="$(bench_drawing "$N" "$DRAWINGS")"

BIN="$BUILD/bin/zuv-bench-reader"
if [ ! -x "$BIN" ]; then
  cmake --build "$BUILD" --target zuv-bench-reader >&2
fi

# One core, as the targets are stated for one core; then the parallel read
# of the ENTITIES section on four cores (which also checks that it gives the
# one-thread drawing).
PIN1=()
PIN4=()
if command -v taskset >/dev/null 2>&1; then PIN1=(taskset -c 0); PIN4=(taskset -c 0-3); fi
echo "== DXF reader, one thread on one core: $DRAWING"
"${PIN1[@]}" "$BIN" "$DRAWING" "$RUNS" --threads 1
echo "== DXF reader, four threads on four cores: $DRAWING"
"${PIN4[@]}" "$BIN" "$DRAWING" "$RUNS" --threads 4
echo "== DXF reader, four threads, a single load (as zuv-export loads): $DRAWING"
"${PIN4[@]}" "$BIN" "$DRAWING" 1 --threads 4
# The host's load (with view geometry): one thread, then every core (which
# also checks that it gives the one-thread drawing and view geometry).
echo "== DXF reader with view geometry, one thread on one core: $DRAWING"
"${PIN1[@]}" "$BIN" "$DRAWING" "$RUNS" --view --threads 1
echo "== DXF reader with view geometry, all cores: $DRAWING"
"$BIN" "$DRAWING" "$RUNS" --view --threads "$(nproc)"
if [ -f "$DRAWING.stats.json" ]; then
  echo "(expected counts: $DRAWING.stats.json)"
fi

# Many distinct names: a drawing of LAYERS layers (default 1000000), each
# used by one circle, made by gen_layers.py; then the batch export of it.
LAYERS="${ZUV_BENCH_LAYERS:-1000000}"
if [ "$LAYERS" -gt 0 ]; then
  LDRAWING="$DRAWINGS/layers_$LAYERS.dxf"
  if [ ! -f "$LDRAWING" ]; then
    python3 "$ROOT/bench/reader/gen_layers.py" "$LAYERS" "$LDRAWING.part"
    mv "$LDRAWING.part" "$LDRAWING"
  fi
  echo "== DXF reader, $LAYERS layers, one thread on one core: $LDRAWING"
  "${PIN1[@]}" "$BIN" "$LDRAWING" "$RUNS" --threads 1
  echo "== DXF reader, $LAYERS layers, four threads on four cores: $LDRAWING"
  "${PIN4[@]}" "$BIN" "$LDRAWING" "$RUNS" --threads 4
  if [ -x "$BUILD/bin/zuv-export" ]; then
    OUT="$(mktemp)"
    echo "== zuv-export of all circles, four cores: $LDRAWING"
    /usr/bin/time -f "zuv-export: %e s, peak RSS %M KB" "${PIN4[@]}" "$BUILD/bin/zuv-export" \
      "$LDRAWING" --type Kreis --output "$OUT" --force
    rm -f "$OUT"
  fi
fi
