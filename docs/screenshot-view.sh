#!/usr/bin/env bash
# Renders zuv-host showing a floor plan with hatches, dimensions and
# multi-line texts (bench/ink/drawings/floorplan_r2018.dxf) into
# docs/screenshot-view.png, under a virtual X display.
#
#   docs/screenshot-view.sh BUILD-DIR
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: docs/screenshot-view.sh BUILD-DIR}"
BUILD="$(cd "$BUILD" && pwd)"
DRAWING="$ROOT/bench/ink/drawings/floorplan_r2018.dxf"
HOST="$BUILD/bin/zuv-host"
OUT="$ROOT/docs/screenshot-view.png"

[ -x "$HOST" ] || { echo "screenshot-view: $HOST is not built" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "screenshot-view: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config"
unset QT_QPA_PLATFORM
# The host in German, as the other screenshots show it.
export LANG=de_DE.UTF-8 LC_ALL=

cat >"$WORK/script.txt" <<SCRIPT
wait-drawing 30
sleep 500
grab "$OUT"
quit
SCRIPT

rm -f "$OUT"
if ! ZUV_HOST_TEST_SCRIPT="$WORK/script.txt" ZUV_HOST_TEST_TIMEOUT=60 \
  xvfb-run -a -s "-screen 0 1280x900x24" "$HOST" "$DRAWING" >"$WORK/host.log" 2>&1 ||
  [ ! -s "$OUT" ]; then
  cat "$WORK/host.log" >&2
  echo "screenshot-view: no picture" >&2
  exit 1
fi
echo "screenshot-view: $OUT"
