#!/usr/bin/env bash
# Runs the DXF reader's fuzz target for SECONDS on the committed corpus.
#   fuzz/run.sh BUILD-DIR [SECONDS]
# New interesting inputs go to BUILD-DIR/fuzz-corpus (not to the repository);
# a crashing input is written to fuzz/crashes/. To shrink the committed corpus
# after a run:
#   BUILD-DIR/bin/zuv_fuzz_dxf -merge=1 -max_len=4096 NEW-DIR fuzz/corpus BUILD-DIR/fuzz-corpus
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -lt 1 ]; then
  echo "usage: fuzz/run.sh BUILD-DIR [SECONDS]" >&2
  exit 2
fi
BUILD="$(cd "$1" && pwd)"
SECONDS_TO_RUN="${2:-60}"
BIN="$BUILD/bin/zuv_fuzz_dxf"
if [ ! -x "$BIN" ]; then
  echo "fuzz/run.sh: $BIN is missing; configure with -DZUV_FUZZ=ON and clang (./zuv fuzz)" >&2
  exit 1
fi

WORK="$BUILD/fuzz-corpus"
mkdir -p "$WORK" "$HERE/crashes"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "$BIN" \
  -max_total_time="$SECONDS_TO_RUN" \
  -max_len=4096 \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -print_final_stats=1 \
  -dict="$HERE/dxf.dict" \
  -artifact_prefix="$HERE/crashes/" \
  "$WORK" "$HERE/corpus"
