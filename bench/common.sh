# Set-up shared by the benchmark scripts (sourced): BUILD-DIR and DATA-DIR
# from the command line, the repository, the comparison programs of
# ../shared/bench and zuv-export; the generated drawings.
#
#   bench_args LAST-USAGE-LINE "$@"
# prints the calling script's usage comment (lines 2 to LAST-USAGE-LINE)
# when an argument is missing, and sets BUILD, DATA, ROOT, SHARED, PY and
# EXPORT.
bench_args() {
  local usage_end="$1"
  shift
  [ $# -ge 2 ] || { sed -n "2,${usage_end}p" "$0" >&2; exit 2; }
  BUILD="$(cd "$1" && pwd)"
  DATA="$(mkdir -p "$2" && cd "$2" && pwd)"
  ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  SHARED="${ZUV_SHARED_BENCH:-$ROOT/../shared/bench}"
  PY=/usr/bin/python3
  EXPORT="$BUILD/bin/zuv-export"
  [ -x "$EXPORT" ] || { echo "$0: $EXPORT is missing; build it first" >&2; exit 2; }
}

#   bench_drawing N DIR
# prints DIR/bench_N.dxf, generated first when it is missing (by
# ../shared/bench/gen_dxf.py, or the file ZUV_GEN_DXF names; it needs
# /usr/bin/python3 with python3-ezdxf). Written under another name and
# renamed when complete, so an interrupted run leaves no partial drawing.
bench_drawing() {
  local n="$1" dir="$2"
  local f="$dir/bench_$n.dxf"
  local shared="${ZUV_SHARED_BENCH:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/../shared/bench}"
  local gen="${ZUV_GEN_DXF:-$shared/gen_dxf.py}"
  mkdir -p "$dir"
  if [ ! -f "$f" ]; then
    [ -f "$gen" ] || { echo "$0: generator $gen not found (set ZUV_GEN_DXF)" >&2; exit 1; }
    echo "$0: generating $f (about a minute per million entities)" >&2
    /usr/bin/python3 "$gen" "$n" "$f.part" >/dev/null
    mv "$f.part" "$f"
    mv "$f.part.stats.json" "$f.stats.json"
  fi
  echo "$f"
}

#   cache_as_read FILE...
# puts each FILE into the page cache the way a stored drawing comes in: its
# pages are written back and dropped, then read again (by readahead, in large
# folios). How the pages came in decides the kernel's part of a run: a file
# still cached as it was written in small writes sits in 4 KiB pages, and
# every program that maps or copies it pays per page (see speed/README.md).
cache_as_read() {
  local f i
  for f in "$@"; do
    sync "$f"
    # Pages just touched can sit in the kernel's per-CPU batches for a moment
    # and are not dropped then: ask again until none is left (fincore, from
    # util-linux, counts them).
    for ((i = 0; i < 20; i++)); do
      "${PY:-/usr/bin/python3}" -c '
import os, sys
os.posix_fadvise(os.open(sys.argv[1], os.O_RDONLY), 0, 0, os.POSIX_FADV_DONTNEED)' "$f"
      [ "$(fincore -bno RES "$f" 2>/dev/null | tr -d " " || echo 0)" = 0 ] && break
      sleep 0.1
    done
    [ "$i" -lt 20 ] ||
      echo "$0: $f stays in the page cache as it was (mapped by a program?)" >&2
    cat "$f" >/dev/null
  done
}
