#!/usr/bin/env bash
# Renders the host program with the export dialog open on the sample drawing
# into docs/screenshot-host.png (under a virtual X display), and the dialog on
# its own into docs/screenshot-dialog.png when its renderer is built.
#
#   docs/screenshot.sh BUILD-DIR
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: docs/screenshot.sh BUILD-DIR}"
BUILD="$(cd "$BUILD" && pwd)"
DRAWING="$ROOT/examples/lageplan.dxf"
HOST="$BUILD/bin/zuv-host"

[ -x "$HOST" ] || { echo "screenshot: $HOST is not built" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "screenshot: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }

# Settings and the component registry go to a scratch place, not the user's.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config"
unset QT_QPA_PLATFORM
# The host in German, as the add-in's dialog is.
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=de_DE.UTF-8

cat >"$WORK/script.txt" <<SCRIPT
wait F_MAIN 30
choose COMB_EntityType Kreis
type COMB_EntityLayer "Schä*"
type TXT_FileName "/home/anwender/Vermessung/schächte.txt"
move F_MAIN 610 430
select Kreis "Schä*"
sleep 400
grab "$ROOT/docs/screenshot-host.png"
quit
SCRIPT

rm -f "$ROOT/docs/screenshot-host.png"
if ! ZUV_HOST_TEST_SCRIPT="$WORK/script.txt" ZUV_HOST_TEST_TIMEOUT=60 \
  xvfb-run -a -s "-screen 0 1280x900x24" \
  "$HOST" "$DRAWING" --command "#START_DLG" >"$WORK/host.log" 2>&1 ||
  [ ! -s "$ROOT/docs/screenshot-host.png" ]; then
  cat "$WORK/host.log" >&2
  echo "screenshot: the host screenshot failed" >&2
  exit 1
fi
echo "screenshot: wrote docs/screenshot-host.png"

RENDER="$BUILD/bin/zuv-dialog-screenshot"
if [ -x "$RENDER" ]; then
  QT_QPA_PLATFORM=offscreen "$RENDER" "$DRAWING" "$ROOT/docs/screenshot-dialog.png" Kreis
  echo "screenshot: wrote docs/screenshot-dialog.png"
fi
