#!/usr/bin/env bash
# Renders the host program with the export dialog open on the sample drawing
# into docs/screenshot-host.png, and the dialog on its own with its window
# frame into docs/screenshot-dialog.png, both under a virtual X display with
# a window manager (openbox).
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
for tool in openbox xdotool xprop import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (Debian packages openbox, xdotool, x11-utils, imagemagick)" >&2; exit 1; }
done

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
sleep 3000
quit
SCRIPT

# Inside the virtual display: the window manager, the host with its script,
# and the dialog's picture with its frame taken while the host waits.
cat >"$WORK/session.sh" <<'SESSION'
set -eu
openbox --sm-disable >/dev/null 2>&1 &
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
"$HOST" "$DRAWING" --command "#START_DLG" >"$WORK/host.log" 2>&1 &
host=$!
for _ in $(seq 200); do
  [ -s "$ROOT/docs/screenshot-host.png" ] && break
  sleep 0.1
done
dialog="$(xdotool search --onlyvisible --name '^ZUV_Vennrik$' | head -n 1)"
[ -n "$dialog" ] && import -frame -window "$dialog" "$ROOT/docs/screenshot-dialog.png"
wait "$host"
SESSION

rm -f "$ROOT/docs/screenshot-host.png" "$ROOT/docs/screenshot-dialog.png"
export HOST DRAWING WORK ROOT
if ! LANG=de_DE.UTF-8 ZUV_HOST_TEST_SCRIPT="$WORK/script.txt" ZUV_HOST_TEST_TIMEOUT=60 \
  xvfb-run -a -s "-screen 0 1280x900x24" bash "$WORK/session.sh" ||
  [ ! -s "$ROOT/docs/screenshot-host.png" ] || [ ! -s "$ROOT/docs/screenshot-dialog.png" ]; then
  cat "$WORK/host.log" >&2
  echo "screenshot: the screenshots failed" >&2
  exit 1
fi
echo "screenshot: wrote docs/screenshot-host.png and docs/screenshot-dialog.png"
