#!/usr/bin/env bash
# Runs the drawing view's benchmark: redraws, pans and memory on the
# generated drawing of N entities, and memory on a small drawing whose
# blocks nest nine levels deep, ten references a level.
#
#   bench/view/run.sh DRAWING-DIR BUILD-DIR [N]
#
# The large drawing is made by bench/reader/run.sh's generator when missing
# (run the reader benchmark first, or see there); the nested one by
# nested_inserts.py (needs /usr/bin/python3 with python3-ezdxf).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 DRAWING-DIR BUILD-DIR [N]" >&2
  exit 2
fi
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
DRAWINGS="$1"
BUILD="$2"
N="${3:-1000000}"
NESTED="$DRAWINGS/nested_9x10.dxf"

source "$ROOT/bench/common.sh"
DRAWING="$(bench_drawing "$N" "$DRAWINGS")"
if [ ! -f "$NESTED" ]; then
  /usr/bin/python3 "$HERE/nested_inserts.py" "$NESTED.part.dxf" 9 10
  mv "$NESTED.part.dxf" "$NESTED"
fi

BIN="$BUILD/bin/zuv-bench-view"
if [ ! -x "$BIN" ]; then
  cmake --build "$BUILD" --target zuv-bench-view >&2
fi
# Offscreen; the view paints on the GUI thread, one worker and two helpers
# for its bands: four cores.
PIN=()
if command -v taskset >/dev/null 2>&1; then PIN=(taskset -c 0-3); fi
export QT_QPA_PLATFORM=offscreen
echo "== drawing view: $DRAWING"
"${PIN[@]}" "$BIN" "$DRAWING"
echo "== drawing view, blocks nested 9 levels deep, 10 references a level ($(stat -c %s "$NESTED") bytes): $NESTED"
"${PIN[@]}" "$BIN" "$NESTED" --runs 5 --at 500 500
