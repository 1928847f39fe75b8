#!/usr/bin/env bash
# Runs every benchmark of the project: the DXF reader, the export run and
# zuv-export beside the comparison programs, zuv-export end to end on 1, 2
# and all cores, zuv-export on a folder of drawings, the dialog's load step
# and zuv-host's drawing view.
#
#   bench/run.sh BUILD-DIR [N]
#
# Generated drawings go to bench/data/ (git-ignored); N is the number of
# model-space entities of the reader's drawing (default 1000000).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:?usage: bench/run.sh BUILD-DIR [N]}" && pwd)"
N="${2:-1000000}"
DATA="$ROOT/bench/data"
mkdir -p "$DATA"

echo "== DXF reader"
"$ROOT/bench/reader/run.sh" "$DATA" "$BUILD" "$N"
echo
echo "== export run (in memory)"
"$BUILD/bin/bench_export" --benchmark_min_time=1
echo
echo "== zuv-export beside dxflib and ezdxf"
"$ROOT/bench/export/run.sh" "$BUILD" "$DATA"
echo
echo "== zuv-export end to end: beside wc -l and dxflib, growth, first run after idle"
"$ROOT/bench/speed/run.sh" "$BUILD" "$DATA"
echo
echo "== zuv-export on 100 drawings against a shell loop"
"$ROOT/bench/batch/run.sh" "$BUILD" "$DATA"
echo
echo "== dialog load step"
QT_QPA_PLATFORM=offscreen "$BUILD/bin/bench_dialog_load"
echo
echo "== drawing view (zuv-host)"
"$ROOT/bench/view/run.sh" "$DATA" "$BUILD" "$N"
